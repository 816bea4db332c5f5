// The KALVEN reader's program as parsed, and the parser that makes it.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model_check/kalven_lexer.h"

namespace model_check {

// ---------------------------------------------------------------------------------------------
// The program, as parsed
struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

// One step after a name: ".member", ".method(args)" or "[index]".
struct Step {
  enum class Kind { member, call, index };
  Kind kind = Kind::member;
  std::string name;
  std::vector<ExprPtr> args;
};

struct Expr {
  enum class Kind { number, string, name, arg, objarg, call, binary, negate, make, pointer };
  Kind kind = Kind::number;
  int line{};
  double number{};
  std::string text;  // name, function, operator, class
  std::vector<ExprPtr> args;
  std::vector<Step> steps;  // after a name
};

struct SectionRef {
  std::string name;
  ExprPtr index;  // none: the name alone
  int line{};
};

struct Stmt {
  enum class Kind { block, expr, assign, loop, forall, forsec, when, on_section, connect, give };
  Kind kind = Kind::expr;
  int line{};
  ExprPtr target;  // what an assignment assigns
  ExprPtr a, b;    // value; loop bounds; condition; connect positions; returned value
  std::string var;
  SectionRef section, child;
  std::vector<Stmt> body;
};

struct Proc {
  enum class Kind { proc, func, obfunc };
  Kind kind = Kind::proc;
  std::string name;
  std::set<std::string, std::less<>> locals, localobjs;
  std::vector<Stmt> body;
};

struct Template {
  std::string name;
  std::set<std::string, std::less<>> publics, externals;
  std::vector<std::pair<std::string, int>> creates;  // count -1: a single section
  std::vector<std::string> objrefs;
  std::map<std::string, std::unique_ptr<Proc>, std::less<>> procs;
};

constexpr std::string_view kRangeVariables[] = {"nseg", "Ra", "cm"};

inline bool range_variable(std::string_view name) {
  return std::find(std::begin(kRangeVariables), std::end(kRangeVariables), name) !=
         std::end(kRangeVariables);
}

constexpr std::string_view kBuiltins[] = {"fscan",      "pt3dclear", "pt3dadd",      "n3d",
                                          "x3d",        "y3d",       "z3d",          "diam3d",
                                          "pt3dchange", "printf",    "setSpineArea", "numarg"};

inline bool builtin(std::string_view name) {
  return std::find(std::begin(kBuiltins), std::end(kBuiltins), name) != std::end(kBuiltins);
}

// The words of the language: a statement or a declaration begins with them.
constexpr std::string_view kKeywords[] = {
    "proc",   "func",    "obfunc",        "return",      "local",    "localobj",  "if",
    "else",   "for",     "while",         "break",       "continue", "stop",      "forall",
    "forsec", "ifsec",   "begintemplate", "endtemplate", "public",   "external",  "create",
    "access", "connect", "insert",        "uninsert",    "objref",   "objectvar", "strdef",
    "new",    "this",    "double",        "print",       "read",     "delete"};

inline bool keyword(std::string_view name) {
  return std::find(std::begin(kKeywords), std::end(kKeywords), name) != std::end(kKeywords);
}

// The simulator's own classes, object and variable, besides its functions and range variables.
constexpr std::string_view kSimulatorNames[] = {"Vector", "List", "SectionList",
                                                "NetCon", "nil",  "v"};

// A name with a meaning of the simulator's own, which no class may take.
inline bool simulator_name(std::string_view name) {
  return builtin(name) || range_variable(name) ||
         std::find(std::begin(kSimulatorNames), std::end(kSimulatorNames), name) !=
             std::end(kSimulatorNames);
}

// The names of a name list ("a, b, c[4]"): names and their counts (-1 without brackets).
std::vector<std::pair<std::string, int>> name_list(Lexer& in, bool counts);

// Parses statements; which names are sections decides how a statement begins, as it does for
// the simulator.
class Parser {
 public:
  Parser(Lexer& in, const std::set<std::string, std::less<>>& sections)
      : in_(in), sections_(sections) {}

  Stmt statement();
  std::vector<Stmt> block();
  void body_of(Proc& proc);
  void end_statement();
  ExprPtr expression();

 private:
  Stmt loop();
  SectionRef section_ref();
  Stmt on_section();
  ExprPtr binary(ExprPtr left, std::string op, ExprPtr right);
  ExprPtr sum();
  ExprPtr product();
  ExprPtr unary();
  std::vector<ExprPtr> arguments();
  ExprPtr primary();

  Lexer& in_;
  const std::set<std::string, std::less<>>& sections_;
};

}  // namespace model_check
