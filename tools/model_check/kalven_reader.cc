#include "model_check/kalven_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

namespace model_check {

// Whatever stops the reading: a syntax error, a fault while running, a refused size.
struct Stop {
  int line = 0;
  std::string what;
};

namespace {

[[noreturn]] void stop(int line, std::string what) {
  throw Stop{line, std::move(what)};
}

// A number as %g shows it.
std::string shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The simulator stops reading at any of these bytes, silently, even inside a comment.
bool stop_byte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b == 0x00 || b == 0x04 || b == 0x1A || b == 0xFF;
}

bool ident_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool ident_char(char c) {
  return ident_start(c) || (c >= '0' && c <= '9');
}
bool digit(char c) {
  return c >= '0' && c <= '9';
}

// ---------------------------------------------------------------------------------------------
// Tokens

enum class Tok { end, newline, ident, number, string, punct, arg, objarg };

struct Token {
  Tok kind = Tok::end;
  std::string_view text;
  double number = 0;
  int line = 0;
};

std::string shown(const Token& t) {
  switch (t.kind) {
    case Tok::end:
      return "the end of the file";
    case Tok::newline:
      return "the end of the line";
    default:
      return "'" + std::string(t.text) + "'";
  }
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  const Token& peek() {
    if (!cached_) {
      cache_ = lex();
      cached_ = true;
    }
    return cache_;
  }
  Token next() {
    peek();
    cached_ = false;
    if (cache_.kind != Tok::newline && cache_.kind != Tok::end) ++tokens_;
    return cache_;
  }
  bool at(std::string_view punct_or_word) {
    const Token& t = peek();
    return (t.kind == Tok::punct || t.kind == Tok::ident) && t.text == punct_or_word;
  }
  Token expect(std::string_view text) {
    if (!at(text))
      stop(peek().line,
           "syntax error: " + shown(peek()) + " where '" + std::string(text) + "' belongs");
    return next();
  }
  std::string ident() {
    if (peek().kind != Tok::ident)
      stop(peek().line, "syntax error: " + shown(peek()) + " where a name belongs");
    return std::string(next().text);
  }
  void skip_newlines() {
    while (peek().kind == Tok::newline) next();
  }
  std::size_t tokens() const { return tokens_; }
  int line() const { return cached_ ? cache_.line : line_; }

  // fscan(): the next number from where the reading stands, skipping any text before it
  // that cannot begin a number.
  double scan(std::vector<Fault>& skipped) {
    if (cached_) stop(cache_.line, "fscan() while a statement is still being read");
    std::size_t text_start = std::string_view::npos;
    int text_line = line_;
    auto end_text = [&] {
      if (text_start == std::string_view::npos) return;
      skipped.push_back({text_line, std::string(text_.substr(text_start, pos_ - text_start))});
      text_start = std::string_view::npos;
    };
    while (pos_ < text_.size() && !stop_byte(text_[pos_])) {
      const char c = text_[pos_];
      if (digit(c) || c == '-' || c == '+' || c == '.') break;
      if (c == '\n' || c == ' ' || c == '\t' || c == '\r') {
        end_text();
        if (c == '\n') ++line_;
      } else if (text_start == std::string_view::npos) {
        text_start = pos_;
        text_line = line_;
      }
      ++pos_;
    }
    end_text();
    if (pos_ == text_.size() || stop_byte(text_[pos_])) {
      stop(line_, "fscan() finds no number before the end of the file");
    }
    std::size_t end = pos_;
    while (end < text_.size() && end - pos_ < 64 &&
           (digit(text_[end]) ||
            std::string_view("+-.eE").find(text_[end]) != std::string_view::npos)) {
      ++end;
    }
    const std::string copy(text_.substr(pos_, end - pos_));
    char* stop_at = nullptr;
    const double value = std::strtod(copy.c_str(), &stop_at);
    if (stop_at == copy.c_str() || !std::isfinite(value)) {
      stop(line_, "fscan() cannot read the text '" + copy + "'");
    }
    pos_ += static_cast<std::size_t>(stop_at - copy.c_str());
    return value;
  }

 private:
  Token make(Tok kind, std::size_t from, std::size_t to) {
    return Token{kind, text_.substr(from, to - from), 0, line_};
  }

  void skip_blanks_and_comments() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '\\' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') {
        pos_ += 2;
        ++line_;
      } else if (text_.substr(pos_, 2) == "/*") {
        const int start = line_;
        pos_ += 2;
        while (pos_ < text_.size() && text_.substr(pos_, 2) != "*/") {
          if (stop_byte(text_[pos_])) return;
          if (text_[pos_] == '\n') ++line_;
          ++pos_;
        }
        if (pos_ >= text_.size()) stop(start, "a comment that never ends");
        pos_ += 2;
      } else if (text_.substr(pos_, 2) == "//") {
        while (pos_ < text_.size() && text_[pos_] != '\n' && !stop_byte(text_[pos_])) ++pos_;
      } else {
        return;
      }
    }
  }

  Token lex() {
    skip_blanks_and_comments();
    if (pos_ == text_.size() || stop_byte(text_[pos_])) return Token{Tok::end, {}, 0, line_};
    const std::size_t from = pos_;
    const char c = text_[pos_];
    if (c == '\n') {
      Token t = make(Tok::newline, from, ++pos_);
      ++line_;
      return t;
    }
    if (ident_start(c)) {
      while (pos_ < text_.size() && ident_char(text_[pos_])) ++pos_;
      return make(Tok::ident, from, pos_);
    }
    if (digit(c) || (c == '.' && pos_ + 1 < text_.size() && digit(text_[pos_ + 1]))) {
      const std::string copy(text_.substr(pos_, std::min<std::size_t>(64, text_.size() - pos_)));
      char* end = nullptr;
      const double value = std::strtod(copy.c_str(), &end);
      pos_ += static_cast<std::size_t>(end - copy.c_str());
      Token t = make(Tok::number, from, pos_);
      t.number = value;
      return t;
    }
    if (c == '"') {
      ++pos_;
      while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\n') {
        pos_ += text_[pos_] == '\\' ? 2 : 1;
      }
      if (pos_ >= text_.size() || text_[pos_] != '"') stop(line_, "a string that never ends");
      ++pos_;
      return make(Tok::string, from, pos_);
    }
    if (c == '$') {
      ++pos_;
      const bool object = pos_ < text_.size() && text_[pos_] == 'o';
      if (object) ++pos_;
      const std::size_t digits = pos_;
      while (pos_ < text_.size() && digit(text_[pos_])) ++pos_;
      if (digits == pos_) stop(line_, "syntax error: '$' without an argument number");
      Token t = make(object ? Tok::objarg : Tok::arg, from, pos_);
      t.number = std::atoi(std::string(text_.substr(digits, pos_ - digits)).c_str());
      return t;
    }
    for (const std::string_view two : {"<=", ">=", "==", "!=", "&&", "||"}) {
      if (text_.substr(pos_, 2) == two) {
        pos_ += 2;
        return make(Tok::punct, from, pos_);
      }
    }
    ++pos_;
    return make(Tok::punct, from, pos_);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  Token cache_;
  bool cached_ = false;
  std::size_t tokens_ = 0;
};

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
  int line = 0;
  double number = 0;
  std::string text;  // name, function, operator, class
  std::vector<ExprPtr> args;
  std::vector<Step> steps;  // after a name
};

struct SectionRef {
  std::string name;
  ExprPtr index;  // none: the name alone
  int line = 0;
};

struct Stmt {
  enum class Kind { block, expr, assign, loop, forall, forsec, when, on_section, connect, give };
  Kind kind = Kind::expr;
  int line = 0;
  ExprPtr target;  // what an assignment assigns
  ExprPtr a, b;    // value; loop bounds; condition; connect positions; returned value
  std::string var;
  SectionRef section, child;
  std::vector<Stmt> body;
};

}  // namespace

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

namespace {

constexpr std::string_view kRangeVariables[] = {"nseg", "Ra", "cm"};

bool range_variable(std::string_view name) {
  return std::find(std::begin(kRangeVariables), std::end(kRangeVariables), name) !=
         std::end(kRangeVariables);
}

constexpr std::string_view kBuiltins[] = {"fscan",      "pt3dclear", "pt3dadd",      "n3d",
                                          "x3d",        "y3d",       "z3d",          "diam3d",
                                          "pt3dchange", "printf",    "setSpineArea", "numarg"};

bool builtin(std::string_view name) {
  return std::find(std::begin(kBuiltins), std::end(kBuiltins), name) != std::end(kBuiltins);
}

// The names of a name list ("a, b, c[4]"): names and their counts (-1 without brackets).
std::vector<std::pair<std::string, int>> name_list(Lexer& in, bool counts) {
  std::vector<std::pair<std::string, int>> names;
  while (true) {
    std::string name = in.ident();
    int count = -1;
    if (counts && in.at("[")) {
      in.next();
      const Token n = in.next();
      if (n.kind != Tok::number || n.number < 1 || n.number != std::floor(n.number)) {
        stop(n.line, "an array size " + shown(n));
      }
      count = static_cast<int>(n.number);
      in.expect("]");
    }
    names.emplace_back(std::move(name), count);
    if (!in.at(",")) break;
    in.next();
  }
  if (names.size() > kMaxNames) {
    stop(in.line(), "a statement of " + std::to_string(names.size()) + " names (at most " +
                        std::to_string(kMaxNames) + ")");
  }
  return names;
}

// Parses statements; which names are sections decides how a statement begins, as it does for
// the simulator.
class Parser {
 public:
  Parser(Lexer& in, const std::set<std::string, std::less<>>& sections)
      : in_(in), sections_(sections) {}

  Stmt statement() {
    const Token& t = in_.peek();
    Stmt s;
    s.line = t.line;
    if (in_.at("{")) {
      s.kind = Stmt::Kind::block;
      s.body = block();
      end_statement();
      return s;
    }
    if (t.kind == Tok::ident) {
      const std::string_view word = t.text;
      if (word == "for") return loop();
      if (word == "forall") {
        in_.next();
        s.kind = Stmt::Kind::forall;
        s.body.push_back(statement());
        return s;
      }
      if (word == "forsec") {
        in_.next();
        s.kind = Stmt::Kind::forsec;
        s.var = in_.ident();
        s.body.push_back(statement());
        return s;
      }
      if (word == "if") {
        in_.next();
        s.kind = Stmt::Kind::when;
        in_.expect("(");
        s.a = expression();
        in_.expect(")");
        s.body.push_back(statement());
        return s;
      }
      if (word == "return") {
        in_.next();
        s.kind = Stmt::Kind::give;
        if (in_.peek().kind != Tok::newline && !in_.at("}")) s.a = expression();
        end_statement();
        return s;
      }
      if (sections_.contains(word)) return on_section();
    }
    if (t.kind != Tok::ident && t.kind != Tok::objarg) {
      stop(t.line, "syntax error: " + shown(t) + " where a statement belongs");
    }
    ExprPtr e = primary();
    if (in_.at("=")) {
      in_.next();
      if (e->kind != Expr::Kind::name && e->kind != Expr::Kind::objarg) {
        stop(s.line, "syntax error: an assignment to what cannot be assigned");
      }
      s.kind = Stmt::Kind::assign;
      s.target = std::move(e);
      s.a = expression();
    } else {
      const bool call = e->kind == Expr::Kind::call ||
                        (!e->steps.empty() && e->steps.back().kind == Step::Kind::call);
      if (!call) stop(s.line, "syntax error: '" + e->text + "' is no statement");
      s.kind = Stmt::Kind::expr;
      s.a = std::move(e);
    }
    end_statement();
    return s;
  }

  std::vector<Stmt> block() {
    in_.expect("{");
    std::vector<Stmt> body;
    while (true) {
      in_.skip_newlines();
      if (in_.at("}")) break;
      if (in_.peek().kind == Tok::end) stop(in_.line(), "syntax error: a block that never ends");
      body.push_back(statement());
    }
    in_.next();
    return body;
  }

  // A procedure's braces, with its local declarations first.
  void body_of(Proc& proc) {
    in_.expect("{");
    while (true) {
      in_.skip_newlines();
      if (in_.at("local") || in_.at("localobj")) {
        const bool objects = in_.next().text == "localobj";
        for (auto& [name, count] : name_list(in_, false)) {
          (objects ? proc.localobjs : proc.locals).insert(name);
        }
        continue;
      }
      if (in_.at("}")) break;
      if (in_.peek().kind == Tok::end)
        stop(in_.line(), "syntax error: a procedure that never ends");
      proc.body.push_back(statement());
    }
    in_.next();
  }

  void end_statement() {
    const Token& t = in_.peek();
    if (t.kind == Tok::newline) {
      in_.next();
    } else if (t.kind != Tok::end && !in_.at("}")) {
      stop(t.line, "syntax error: " + shown(t) + " after a statement");
    }
  }

  ExprPtr expression() {
    ExprPtr left = sum();
    for (const std::string_view op : {"<", ">", "<=", ">=", "==", "!="}) {
      if (!in_.at(op)) continue;
      in_.next();
      ExprPtr right = sum();
      return binary(std::move(left), std::string(op), std::move(right));
    }
    return left;
  }

 private:
  Stmt loop() {
    Stmt s;
    s.line = in_.next().line;
    s.kind = Stmt::Kind::loop;
    s.var = in_.ident();
    in_.expect("=");
    s.a = expression();
    in_.expect(",");
    s.b = expression();
    s.body.push_back(statement());
    return s;
  }

  SectionRef section_ref() {
    SectionRef r;
    r.line = in_.peek().line;
    r.name = in_.ident();
    if (in_.at("[")) {
      in_.next();
      r.index = expression();
      in_.expect("]");
    }
    return r;
  }

  Stmt on_section() {
    Stmt s;
    s.line = in_.peek().line;
    s.section = section_ref();
    if (in_.at("connect")) {
      in_.next();
      s.kind = Stmt::Kind::connect;
      s.child = section_ref();
      if (!sections_.contains(s.child.name))
        stop(s.line, "connect of '" + s.child.name + "', no section");
      in_.expect("(");
      s.a = expression();
      in_.expect(")");
      in_.expect(",");
      s.b = expression();
      end_statement();
      return s;
    }
    s.kind = Stmt::Kind::on_section;
    s.body.push_back(statement());
    return s;
  }

  ExprPtr binary(ExprPtr left, std::string op, ExprPtr right) {
    auto e = std::make_unique<Expr>();
    e->kind = Expr::Kind::binary;
    e->line = left->line;
    e->text = std::move(op);
    e->args.push_back(std::move(left));
    e->args.push_back(std::move(right));
    return e;
  }

  ExprPtr sum() {
    ExprPtr e = product();
    while (in_.at("+") || in_.at("-")) {
      const std::string op(in_.next().text);
      ExprPtr right = product();
      e = binary(std::move(e), op, std::move(right));
    }
    return e;
  }

  ExprPtr product() {
    ExprPtr e = unary();
    while (in_.at("*") || in_.at("/")) {
      const std::string op(in_.next().text);
      ExprPtr right = unary();
      e = binary(std::move(e), op, std::move(right));
    }
    return e;
  }

  ExprPtr unary() {
    if (in_.at("-")) {
      auto e = std::make_unique<Expr>();
      e->line = in_.next().line;
      e->kind = Expr::Kind::negate;
      e->args.push_back(unary());
      return e;
    }
    return primary();
  }

  std::vector<ExprPtr> arguments() {
    in_.expect("(");
    std::vector<ExprPtr> args;
    if (!in_.at(")")) {
      while (true) {
        args.push_back(expression());
        if (!in_.at(",")) break;
        in_.next();
      }
    }
    in_.expect(")");
    return args;
  }

  ExprPtr primary() {
    const Token t = in_.next();
    auto e = std::make_unique<Expr>();
    e->line = t.line;
    switch (t.kind) {
      case Tok::number:
        e->kind = Expr::Kind::number;
        e->number = t.number;
        return e;
      case Tok::string:
        e->kind = Expr::Kind::string;
        return e;
      case Tok::arg:
      case Tok::objarg:
        e->kind = t.kind == Tok::arg ? Expr::Kind::arg : Expr::Kind::objarg;
        e->number = t.number;
        return e;
      case Tok::ident:
        break;
      default:
        if (t.text == "(") {
          e = expression();
          in_.expect(")");
          return e;
        }
        if (t.text == "&") {
          e->kind = Expr::Kind::pointer;
          e->text = in_.ident();
          e->args = arguments();
          if (e->args.size() != 1) stop(t.line, "a pointer to " + e->text + " needs one position");
          return e;
        }
        stop(t.line, "syntax error: " + shown(t) + " where a value belongs");
    }
    e->text = std::string(t.text);
    if (t.text == "new") {
      e->kind = Expr::Kind::make;
      e->text = in_.ident();
      e->args = arguments();
      return e;
    }
    if (in_.at("(")) {
      e->kind = Expr::Kind::call;
      e->args = arguments();
      return e;
    }
    e->kind = Expr::Kind::name;
    while (in_.at(".") || in_.at("[")) {
      Step step;
      if (in_.next().text == "[") {
        step.kind = Step::Kind::index;
        step.args.push_back(expression());
        in_.expect("]");
      } else {
        step.name = in_.ident();
        if (in_.at("(")) {
          step.kind = Step::Kind::call;
          step.args = arguments();
        }
      }
      e->steps.push_back(std::move(step));
    }
    return e;
  }

  Lexer& in_;
  const std::set<std::string, std::less<>>& sections_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Running

struct Frame {
  const Proc* proc = nullptr;
  std::map<std::string, double, std::less<>> locals;
  std::map<std::string, ObjectPtr, std::less<>> localobjs;
  std::vector<Value> args;
  std::vector<ObjectPtr*> slots;  // where each object argument came from
  Object* self = nullptr;         // whose class's code runs
  Value result;
};

class Runner {
 public:
  Runner(Simulation& sim, Lexer* in) : sim_(sim), in_(in) {}

  void load() {
    while (true) {
      in_->skip_newlines();
      if (in_->peek().kind == Tok::end) return;
      const std::size_t first = in_->tokens();
      const int line = in_->peek().line;
      // A class is a run of statements, and a procedure has a bound of its own.
      const bool measured =
          !(in_->at("begintemplate") || in_->at("proc") || in_->at("func") || in_->at("obfunc"));
      top_statement();
      if (measured && in_->tokens() - first > kMaxTokens) {
        stop(line, "a statement of " + std::to_string(in_->tokens() - first) +
                       " tokens, too big (at most " + std::to_string(kMaxTokens) + ")");
      }
    }
  }

  ObjectPtr instantiate(const Template& t, int line) {
    auto object = std::make_shared<Object>();
    object->kind = Object::Kind::instance;
    object->type = &t;
    object->number = ++sim_.objects_made_;
    for (const auto& [name, count] : t.creates) create(object->scope, name, count, object->number);
    for (const std::string& name : t.objrefs) object->scope.objects[name] = nullptr;
    if (const auto init = t.procs.find("init"); init != t.procs.end()) {
      Frame frame;
      frame.self = object.get();
      run(*init->second, frame, line);
    }
    return object;
  }

  Value call(const Proc& proc, Frame& frame, int line) { return run(proc, frame, line); }

 private:
  // --- top level

  void top_statement() {
    const Token& t = in_->peek();
    if (t.kind == Tok::ident) {
      const std::string_view word = t.text;
      if (word == "proc" || word == "func" || word == "obfunc") {
        auto proc = procedure(sim_.top_.section_names);
        std::string name = proc->name;
        sim_.procs_[name] = std::move(proc);
        return;
      }
      if (word == "create") {
        in_->next();
        for (const auto& [name, count] : name_list(*in_, true)) create(sim_.top_, name, count, 0);
        Parser(*in_, {}).end_statement();
        return;
      }
      if (word == "objref") {
        in_->next();
        for (const auto& [name, count] : name_list(*in_, false)) sim_.top_.objects[name] = nullptr;
        Parser(*in_, {}).end_statement();
        return;
      }
      if (word == "begintemplate") return class_definition();
    }
    Parser parser(*in_, sim_.top_.section_names);
    const Stmt s = parser.statement();
    Frame frame;
    exec(s, frame);
  }

  std::unique_ptr<Proc> procedure(const std::set<std::string, std::less<>>& sections) {
    auto proc = std::make_unique<Proc>();
    const std::string_view word = in_->next().text;
    proc->kind = word == "proc"   ? Proc::Kind::proc
                 : word == "func" ? Proc::Kind::func
                                  : Proc::Kind::obfunc;
    proc->name = in_->ident();
    if (builtin(proc->name) || range_variable(proc->name)) {
      stop(in_->line(), "a procedure named " + proc->name + ", a name the simulator keeps");
    }
    in_->expect("(");
    in_->expect(")");
    const int line = in_->line();
    const std::size_t first = in_->tokens();
    Parser(*in_, sections).body_of(*proc);
    if (in_->tokens() - first > kMaxTokens) {
      stop(line, "procedure too big: " + proc->name + " of " +
                     std::to_string(in_->tokens() - first) + " tokens (at most " +
                     std::to_string(kMaxTokens) + ")");
    }
    Parser(*in_, sections).end_statement();
    return proc;
  }

  void class_definition() {
    in_->next();
    auto t = std::make_unique<Template>();
    t->name = in_->ident();
    if (sim_.templates_.contains(t->name)) stop(in_->line(), "the class " + t->name + " again");
    Parser(*in_, {}).end_statement();
    std::set<std::string, std::less<>> sections;
    while (true) {
      in_->skip_newlines();
      const Token& w = in_->peek();
      const int line = w.line;
      const std::size_t first = in_->tokens();
      if (w.kind != Tok::ident) stop(line, "syntax error: " + shown(w) + " in a class");
      const std::string word(w.text);
      if (word == "endtemplate") {
        in_->next();
        if (in_->ident() != t->name) stop(line, "endtemplate of another class");
        Parser(*in_, {}).end_statement();
        break;
      }
      if (word == "proc" || word == "func" || word == "obfunc") {
        auto proc = procedure(sections);
        std::string name = proc->name;
        t->procs[name] = std::move(proc);
        continue;
      }
      in_->next();
      if (word == "public" || word == "external") {
        for (const auto& [name, count] : name_list(*in_, false)) {
          if (word == "public") {
            t->publics.insert(name);
          } else {
            if (!sim_.top_.objects.contains(name)) stop(line, "external " + name + ", undefined");
            t->externals.insert(name);
          }
        }
      } else if (word == "create") {
        for (auto& [name, count] : name_list(*in_, true)) {
          sections.insert(name);
          t->creates.emplace_back(name, count);
        }
      } else if (word == "objref") {
        for (auto& [name, count] : name_list(*in_, false)) t->objrefs.push_back(name);
      } else {
        stop(line, "syntax error: '" + word + "' in a class");
      }
      Parser(*in_, {}).end_statement();
      if (in_->tokens() - first > kMaxTokens) stop(line, "a statement too big");
    }
    const std::string name = t->name;
    sim_.templates_[name] = std::move(t);
  }

  void create(Scope& scope, const std::string& name, int count, int owner) {
    if (auto old = scope.arrays.find(name); old != scope.arrays.end()) {
      for (Section* s : old->second) s->deleted = true;
    } else {
      scope.array_order.push_back(name);
      scope.section_names.insert(name);
    }
    std::vector<Section*>& array = scope.arrays[name];
    array.clear();
    for (int i = 0; i < std::max(count, 1); ++i) {
      Section& s = sim_.sections_.emplace_back();
      s.name = count < 0 ? name : name + "[" + shown(i) + "]";
      s.owner = owner;
      array.push_back(&s);
    }
  }

  // --- statements

  Value run(const Proc& proc, Frame& frame, int line) {
    if (++depth_ > 100) stop(line, "procedures call each other without end");
    frame.proc = &proc;
    for (const std::string& name : proc.locals) frame.locals[name] = 0;
    for (const std::string& name : proc.localobjs) frame.localobjs[name] = nullptr;
    for (const Stmt& s : proc.body) {
      if (exec(s, frame)) break;
    }
    --depth_;
    if (proc.kind == Proc::Kind::obfunc && !frame.result.is_object) {
      stop(line, proc.name + " returns no object");
    }
    return frame.result;
  }

  // True once a return ran.
  bool exec(const Stmt& s, Frame& frame) {
    switch (s.kind) {
      case Stmt::Kind::block:
        for (const Stmt& inner : s.body) {
          if (exec(inner, frame)) return true;
        }
        return false;
      case Stmt::Kind::expr:
        eval(*s.a, frame);
        return false;
      case Stmt::Kind::assign:
        assign(*s.target, eval(*s.a, frame), frame);
        return false;
      case Stmt::Kind::loop: {
        const double from = number(*s.a, frame);
        const double to = number(*s.b, frame);
        for (double i = from; i <= to; i += 1) {
          set_number(s.var, i, frame, s.line);
          if (exec(s.body[0], frame)) return true;
        }
        return false;
      }
      case Stmt::Kind::forall:
        for (Section& section : sim_.sections_) {
          if (section.deleted) continue;
          if (frame.self != nullptr && section.owner != frame.self->number) continue;
          if (on(&section, s.body[0], frame)) return true;
        }
        return false;
      case Stmt::Kind::forsec: {
        const ObjectPtr list = object(s.var, frame, s.line);
        if (list == nullptr || list->kind != Object::Kind::section_list) {
          stop(s.line, "forsec over " + s.var + ", no section list");
        }
        for (const Section* section : std::vector<const Section*>(list->sections)) {
          if (on(const_cast<Section*>(section), s.body[0], frame)) return true;
        }
        return false;
      }
      case Stmt::Kind::when:
        return number(*s.a, frame) != 0 && exec(s.body[0], frame);
      case Stmt::Kind::on_section:
        return on(section(s.section, frame), s.body[0], frame);
      case Stmt::Kind::connect: {
        Section* parent = section(s.section, frame);
        Section* child = section(s.child, frame);
        const double child_x = number(*s.a, frame);
        const double parent_x = number(*s.b, frame);
        if (child->parent != nullptr) stop(s.line, child->name + " is connected twice");
        // Only a section with children of its own can be an ancestor of the parent: the walk
        // up is skipped for the usual leaf, or a deep tree would take quadratic time.
        for (const Section* p = parent; p != nullptr && (p == child || child->children > 0);
             p = p->parent) {
          if (p == child) stop(s.line, child->name + " connected into a loop");
        }
        ++parent->children;
        child->parent = parent;
        child->parent_x = parent_x;
        child->child_x = child_x;
        return false;
      }
      case Stmt::Kind::give:
        if (s.a) frame.result = eval(*s.a, frame);
        return true;
    }
    return false;
  }

  bool on(Section* section, const Stmt& s, Frame& frame) {
    current_.push_back(section);
    const bool returned = exec(s, frame);
    current_.pop_back();
    return returned;
  }

  Section* section(const SectionRef& r, Frame& frame) {
    Scope& scope = frame.self != nullptr ? frame.self->scope : sim_.top_;
    const auto found = scope.arrays.find(r.name);
    if (found == scope.arrays.end()) stop(r.line, "no section " + r.name);
    const double index = r.index ? number(*r.index, frame) : 0;
    if (index < 0 || index >= static_cast<double>(found->second.size()) ||
        index != std::floor(index)) {
      stop(r.line, r.name + "[" + shown(index) + "] beyond its " +
                       std::to_string(found->second.size()) + " sections");
    }
    return found->second[static_cast<std::size_t>(index)];
  }

  Section& current(int line, std::string_view what) {
    if (current_.empty()) stop(line, std::string(what) + " with no section");
    return *current_.back();
  }

  // --- names

  void assign(const Expr& target, const Value& v, Frame& frame) {
    if (target.kind == Expr::Kind::objarg) {
      const auto n = static_cast<std::size_t>(target.number);
      if (n < 1 || n > frame.slots.size() || frame.slots[n - 1] == nullptr) {
        stop(target.line, "$o" + std::to_string(n) + " cannot be assigned");
      }
      *frame.slots[n - 1] = v.object;
      return;
    }
    if (!target.steps.empty()) {
      const Step& last = target.steps.back();
      const ObjectPtr o = object(target.text, frame, target.line);
      if (target.steps.size() != 1 || last.kind != Step::Kind::member || o == nullptr ||
          o->kind != Object::Kind::netcon || last.name != "threshold") {
        stop(target.line, "an assignment to " + target.text + "." + last.name);
      }
      o->threshold = v.number;
      return;
    }
    const std::string& name = target.text;
    if (range_variable(name)) {
      Section& s = current(target.line, name);
      if (name == "nseg") {
        if (v.number < 1 || v.number != std::floor(v.number) || v.number > 1e9) {
          stop(target.line, "nseg = " + shown(v.number));
        }
        s.nseg = static_cast<int>(v.number);
      } else if (v.number <= 0) {
        stop(target.line, name + " = " + shown(v.number));
      } else {
        (name == "Ra" ? s.ra : s.cm) = v.number;
      }
      return;
    }
    if (v.is_object) {
      if (auto l = frame.localobjs.find(name); l != frame.localobjs.end()) {
        l->second = v.object;
        return;
      }
      Scope& scope = frame.self != nullptr ? frame.self->scope : sim_.top_;
      const auto o = scope.objects.find(name);
      if (o == scope.objects.end()) stop(target.line, name + " is no objref");
      o->second = v.object;
      return;
    }
    set_number(name, v.number, frame, target.line);
  }

  void set_number(const std::string& name, double value, Frame& frame, int line) {
    if (auto l = frame.locals.find(name); l != frame.locals.end()) {
      l->second = value;
      return;
    }
    Scope& scope = frame.self != nullptr ? frame.self->scope : sim_.top_;
    if (scope.objects.contains(name) || scope.arrays.contains(name)) {
      stop(line, name + " is no number");
    }
    scope.numbers[name] = value;
  }

  ObjectPtr object(const std::string& name, Frame& frame, int line) {
    if (auto l = frame.localobjs.find(name); l != frame.localobjs.end()) return l->second;
    if (frame.self != nullptr) {
      if (auto o = frame.self->scope.objects.find(name); o != frame.self->scope.objects.end()) {
        return o->second;
      }
      if (!frame.self->type->externals.contains(name)) stop(line, "no object " + name);
    }
    const auto o = sim_.top_.objects.find(name);
    if (o == sim_.top_.objects.end()) stop(line, "no object " + name);
    return o->second;
  }

  ObjectPtr* object_slot(const Expr& e, Frame& frame) {
    if (e.kind != Expr::Kind::name || !e.steps.empty()) return nullptr;
    if (auto l = frame.localobjs.find(e.text); l != frame.localobjs.end()) return &l->second;
    Scope& scope = frame.self != nullptr ? frame.self->scope : sim_.top_;
    if (auto o = scope.objects.find(e.text); o != scope.objects.end()) return &o->second;
    return nullptr;
  }

  // --- values

  double number(const Expr& e, Frame& frame) {
    const Value v = eval(e, frame);
    if (v.is_object || v.pointer != nullptr) stop(e.line, "an object where a number belongs");
    return v.number;
  }

  static Value of(double v) { return Value{v, nullptr, false, nullptr, 0}; }
  static Value of(ObjectPtr o) { return Value{0, std::move(o), true, nullptr, 0}; }

  Value eval(const Expr& e, Frame& frame) {
    switch (e.kind) {
      case Expr::Kind::number:
        return of(e.number);
      case Expr::Kind::string:
        return of(0.0);
      case Expr::Kind::arg:
      case Expr::Kind::objarg: {
        const auto n = static_cast<std::size_t>(e.number);
        if (n < 1 || n > frame.args.size()) stop(e.line, "no argument " + std::to_string(n));
        const Value& v = frame.args[n - 1];
        if (v.is_object != (e.kind == Expr::Kind::objarg)) stop(e.line, "argument of another kind");
        return v;
      }
      case Expr::Kind::negate:
        return of(-number(*e.args[0], frame));
      case Expr::Kind::binary:
        return of(arithmetic(e, number(*e.args[0], frame), number(*e.args[1], frame)));
      case Expr::Kind::pointer: {
        if (e.text != "v") stop(e.line, "a pointer to " + e.text);
        Section& s = current(e.line, "&v()");
        Value v;
        v.pointer = &s;
        v.pointer_x = number(*e.args[0], frame);
        return v;
      }
      case Expr::Kind::make:
        return of(make(e, frame));
      case Expr::Kind::call:
        return call(e, frame);
      case Expr::Kind::name:
        return name(e, frame);
    }
    return of(0.0);
  }

  static double arithmetic(const Expr& e, double a, double b) {
    const std::string& op = e.text;
    if (op == "+") return a + b;
    if (op == "-") return a - b;
    if (op == "*") return a * b;
    if (op == "/") {
      if (b == 0) stop(e.line, "division by zero");
      return a / b;
    }
    if (op == "<") return a < b;
    if (op == ">") return a > b;
    if (op == "<=") return a <= b;
    if (op == ">=") return a >= b;
    if (op == "==") return a == b;
    return a != b;
  }

  ObjectPtr make(const Expr& e, Frame& frame) {
    auto o = std::make_shared<Object>();
    if (e.text == "Vector" || e.text == "SectionList" || e.text == "List") {
      if (!e.args.empty()) stop(e.line, "new " + e.text + " with arguments");
      o->kind = e.text == "Vector"        ? Object::Kind::vector
                : e.text == "SectionList" ? Object::Kind::section_list
                                          : Object::Kind::list;
      return o;
    }
    if (e.text == "NetCon") {
      if (e.args.size() != 2) stop(e.line, "new NetCon needs a source and a target");
      const Value source = eval(*e.args[0], frame);
      const Value target = eval(*e.args[1], frame);
      if (source.pointer == nullptr || !target.is_object) stop(e.line, "new NetCon of other kinds");
      o->kind = Object::Kind::netcon;
      o->source = source.pointer;
      o->source_x = source.pointer_x;
      o->target = target.object;
      return o;
    }
    const Template* t = sim_.find_template(e.text);
    if (t == nullptr) stop(e.line, "new " + e.text + ", no such class");
    if (!e.args.empty()) stop(e.line, "new " + e.text + " with arguments");
    return instantiate(*t, e.line);
  }

  Value name(const Expr& e, Frame& frame) {
    if (e.steps.empty()) {
      if (auto l = frame.locals.find(e.text); l != frame.locals.end()) return of(l->second);
      Scope& scope = frame.self != nullptr ? frame.self->scope : sim_.top_;
      if (auto n = scope.numbers.find(e.text); n != scope.numbers.end()) return of(n->second);
      if (frame.localobjs.contains(e.text) || scope.objects.contains(e.text) ||
          (frame.self != nullptr && frame.self->type->externals.contains(e.text))) {
        return of(object(e.text, frame, e.line));
      }
      stop(e.line, "no variable " + e.text);
    }
    ObjectPtr o = object(e.text, frame, e.line);
    Value v = of(o);
    for (std::size_t i = 0; i < e.steps.size(); ++i) {
      const Step& step = e.steps[i];
      if (!v.is_object || v.object == nullptr) stop(e.line, e.text + ": a step past no object");
      Object& obj = *v.object;
      if (step.kind == Step::Kind::call) {
        v = method(obj, v.object, step, frame, e.line);
      } else if (step.kind == Step::Kind::member && obj.kind == Object::Kind::vector &&
                 step.name == "x" && i + 1 < e.steps.size() &&
                 e.steps[i + 1].kind == Step::Kind::index) {
        const double at = number(*e.steps[++i].args[0], frame);
        if (at < 0 || at >= static_cast<double>(obj.numbers.size()) || at != std::floor(at)) {
          stop(e.line, e.text + ".x[" + shown(at) + "] beyond its " +
                           std::to_string(obj.numbers.size()) + " numbers");
        }
        v = of(obj.numbers[static_cast<std::size_t>(at)]);
      } else if (step.kind == Step::Kind::member && obj.kind == Object::Kind::netcon &&
                 step.name == "threshold") {
        v = of(obj.threshold);
      } else {
        stop(e.line, e.text + ": no member " + step.name);
      }
    }
    return v;
  }

  Value method(Object& obj, const ObjectPtr& self, const Step& step, Frame& frame, int line) {
    std::vector<Value> args;
    for (const ExprPtr& a : step.args) args.push_back(eval(*a, frame));
    switch (obj.kind) {
      case Object::Kind::vector:
        if (step.name == "append") {
          for (const Value& a : args) {
            if (a.is_object) stop(line, "Vector.append of an object");
            obj.numbers.push_back(a.number);
          }
          return of(self);
        }
        if (step.name == "size" && args.empty()) {
          return of(static_cast<double>(obj.numbers.size()));
        }
        break;
      case Object::Kind::section_list:
        if (step.name == "append" && args.empty()) {
          obj.sections.push_back(&current(line, "SectionList.append()"));
          return of(1.0);
        }
        break;
      case Object::Kind::list:
        if (step.name == "count" && args.empty()) return of(static_cast<double>(obj.items.size()));
        break;
      case Object::Kind::instance: {
        Frame inner;
        inner.args = std::move(args);
        inner.slots.assign(inner.args.size(), nullptr);
        inner.self = &obj;
        const auto p = obj.type->procs.find(step.name);
        if (p == obj.type->procs.end() || !obj.type->publics.contains(step.name)) break;
        return run(*p->second, inner, line);
      }
      case Object::Kind::netcon:
        break;
    }
    stop(line, "no method " + step.name);
  }

  Value call(const Expr& e, Frame& frame) {
    const std::string& f = e.text;
    if (f == "fscan") {
      if (!e.args.empty()) stop(e.line, "fscan() with arguments");
      if (in_ == nullptr) stop(e.line, "fscan() long after the file was read");
      ++sim_.numbers_read_;
      return of(in_->scan(sim_.skipped_));
    }
    if (f == "numarg") return of(static_cast<double>(frame.args.size()));
    if (builtin(f)) {
      std::vector<double> args;
      for (const ExprPtr& a : e.args) {
        if (a->kind == Expr::Kind::string) continue;
        const Value v = eval(*a, frame);
        if (!v.is_object && v.pointer == nullptr) args.push_back(v.number);
      }
      return of(builtin_call(f, args, e.line));
    }
    const Proc* proc = nullptr;
    if (frame.self != nullptr) {
      const auto p = frame.self->type->procs.find(f);
      if (p != frame.self->type->procs.end()) proc = p->second.get();
    } else if (const auto p = sim_.procs_.find(f); p != sim_.procs_.end()) {
      proc = p->second.get();
    }
    if (proc == nullptr) stop(e.line, "no procedure " + f);
    Frame inner;
    for (const ExprPtr& a : e.args) {
      inner.args.push_back(eval(*a, frame));
      inner.slots.push_back(object_slot(*a, frame));
    }
    inner.self = frame.self;
    return run(*proc, inner, e.line);
  }

  double builtin_call(const std::string& f, const std::vector<double>& a, int line) {
    auto arity = [&](std::size_t n) {
      if (a.size() != n) stop(line, f + "() with " + std::to_string(a.size()) + " arguments");
    };
    if (f == "printf") return 0;
    if (f == "setSpineArea") {
      arity(1);
      return 0;
    }
    Section& s = current(line, f + "()");
    if (f == "pt3dclear") {
      arity(0);
      s.points.clear();
      return 0;
    }
    if (f == "pt3dadd") {
      arity(4);
      s.points.push_back({a[0], a[1], a[2], a[3]});
      return 0;
    }
    if (f == "n3d") {
      arity(0);
      return static_cast<double>(s.points.size());
    }
    const double i = a.empty() ? -1 : a[0];
    if (i < 0 || i >= static_cast<double>(s.points.size()) || i != std::floor(i)) {
      stop(line, f + "(" + shown(i) + ") beyond the points of " + s.name);
    }
    auto& p = s.points[static_cast<std::size_t>(i)];
    if (f == "pt3dchange") {
      arity(5);
      p = {a[1], a[2], a[3], a[4]};
      return 0;
    }
    arity(1);
    const int column = f == "x3d" ? 0 : f == "y3d" ? 1 : f == "z3d" ? 2 : 3;
    return p[static_cast<std::size_t>(column)];
  }

  Simulation& sim_;
  Lexer* in_;
  std::vector<Section*> current_;
  int depth_ = 0;
};

// ---------------------------------------------------------------------------------------------

Simulation::Simulation() = default;
Simulation::~Simulation() = default;

bool Simulation::load(std::string_view text) {
  Lexer in(text);
  Runner runner(*this, &in);
  try {
    runner.load();
    return true;
  } catch (const Stop& s) {
    faults_.push_back({s.line, s.what});
    return false;
  }
}

const Section& Simulation::add_foreign_section(std::string name) {
  Section& s = sections_.emplace_back();
  s.name = name;
  top_.arrays[name] = {&s};
  top_.section_names.insert(name);
  top_.array_order.push_back(std::move(name));
  return s;
}

ObjectPtr Simulation::instantiate(std::string_view name) {
  const Template* t = find_template(name);
  if (t == nullptr) {
    faults_.push_back({0, "no class " + std::string(name)});
    return nullptr;
  }
  Runner runner(*this, nullptr);
  try {
    return runner.instantiate(*t, 0);
  } catch (const Stop& s) {
    faults_.push_back({s.line, "new " + std::string(name) + "(): " + s.what});
    return nullptr;
  }
}

std::optional<Value> Simulation::call_method(const ObjectPtr& object, std::string_view name,
                                             std::vector<Value> args) {
  const Template& t = *object->type;
  const auto p = t.procs.find(name);
  if (p == t.procs.end() || !t.publics.contains(name)) {
    faults_.push_back({0, "the class " + t.name + " has no public " + std::string(name) + "()"});
    return std::nullopt;
  }
  Runner runner(*this, nullptr);
  Frame frame;
  frame.self = object.get();
  frame.args = std::move(args);
  std::vector<ObjectPtr> slots(frame.args.size());
  for (std::size_t i = 0; i < frame.args.size(); ++i) frame.slots.push_back(&slots[i]);
  try {
    const Value v = runner.call(*p->second, frame, 0);
    last_slots_ = std::move(slots);
    return v;
  } catch (const Stop& s) {
    faults_.push_back({s.line, std::string(name) + "(): " + s.what});
    return std::nullopt;
  }
}

const Template* Simulation::find_template(std::string_view name) const {
  const auto t = templates_.find(name);
  return t == templates_.end() ? nullptr : t->second.get();
}

bool Simulation::is_public(const Template& t, std::string_view name) const {
  return t.publics.contains(name);
}

}  // namespace model_check
