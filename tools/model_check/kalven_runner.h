// The KALVEN reader's running of the parsed program, statement by statement.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model_check/kalven_parser.h"

namespace model_check {

// ---------------------------------------------------------------------------------------------
// Running
struct Frame {
  const Proc* proc{};
  std::map<std::string, double, std::less<>> locals;
  std::map<std::string, ObjectPtr, std::less<>> localobjs;
  std::vector<Value> args;
  // These point at storage outside the frame, which must outlive the run. In call_method() that is
  // a local vector in which slots[i] belongs to args[i].
  std::vector<ObjectPtr*> slots;  // where each object argument came from
  // Not owned: whoever fills the frame holds the ObjectPtr during the run, as instantiate() and
  // call_method() do. Null while a top-level statement runs.
  Object* self{};                 // whose class's code runs
  Value result;
};

// Works on a Simulation it only borrows, reading and changing its private state as a friend. The
// lexer is needed just for reading program text; a Runner made to create an object or call a
// method runs procedures that are already parsed and gets a null one.
class Runner {
 public:
  Runner(Simulation& sim, Lexer* in) : sim_(sim), in_(in) {}

  void load();
  ObjectPtr instantiate(const Template& t, int line);

  // Lets Simulation run a procedure with a frame it has filled itself, so arguments, slots and
  // self must be set beforehand.
  Value call(const Proc& proc, Frame& frame, int line) { return run(proc, frame, line); }

 private:
  // --- top level

  void top_statement();
  std::unique_ptr<Proc> procedure(const std::set<std::string, std::less<>>& sections);
  void class_definition();
  void create(Scope& scope, const std::string& name, int count, int owner);
  void refuse_class_name(const std::string& name, int line) const;
  // Stops when a new variable, procedure or section takes a class's name.
  void refuse_class(const std::string& name, int line) const;

  // --- statements

  Value run(const Proc& proc, Frame& frame, int line);
  bool exec(const Stmt& s, Frame& frame);
  bool on(Section* section, const Stmt& s, Frame& frame);
  Section* section(const SectionRef& r, Frame& frame);
  Section& current(int line, std::string_view what);

  // --- names

  void assign(const Expr& target, const Value& v, Frame& frame);
  void set_number(const std::string& name, double value, Frame& frame, int line);
  ObjectPtr object(const std::string& name, Frame& frame, int line);
  ObjectPtr* object_slot(const Expr& e, Frame& frame);

  // --- values

  double number(const Expr& e, Frame& frame);

  static Value of(double v) { return Value{v, nullptr, false, nullptr, 0}; }
  // is_object is set even when the pointer is null, so nil remains an object value and can be told
  // from the number 0.
  static Value of(ObjectPtr o) { return Value{0, std::move(o), true, nullptr, 0}; }

  Value eval(const Expr& e, Frame& frame);
  static double arithmetic(const Expr& e, double a, double b);
  ObjectPtr make(const Expr& e, Frame& frame);
  Value name(const Expr& e, Frame& frame);
  Value method(Object& obj, const ObjectPtr& self, const Step& step, Frame& frame, int line);
  Value call(const Expr& e, Frame& frame);
  double builtin_call(const std::string& f, const std::vector<double>& a, int line);

  Simulation& sim_;
  Lexer* in_;
  std::vector<Section*> current_;
  int depth_{};
};

}  // namespace model_check
