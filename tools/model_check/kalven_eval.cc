/*
 * Runs the parsed statements of a KALVEN program over sections, objects and variables, and stops
 * with a line and a message at whatever it does not accept. run() sets up a procedure's local
 * variables and passes its statements to exec(), which hands expressions to eval(); eval() comes
 * back to run() when an expression calls a procedure. The frame holds the arguments, local
 * variables, result and the object whose procedure is running. The stack of current sections
 * belongs to the Runner instead, so a called procedure works on its caller's current section. A
 * stop() throws, so nothing after it runs.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "model_check/kalven_runner.h"

namespace model_check {

// The caller fills in the frame's arguments, slots and self beforehand; the local variables are
// set up here.
Value Runner::run(const Proc& proc, Frame& frame, int line) {
  // The depth counts the calls open at once, not the calls made, as each return takes one off.
  // With 100 open the next one stops, before endless recursion can use up this program's own
  // stack.
  if (++depth_ > 100) stop(line, "procedures call each other without end");
  frame.proc = &proc;
  // The entries must exist before the body runs: a name counts as local only if it is found in
  // these maps, and an assignment to it would otherwise go to the object's or the top-level
  // variables.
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
bool Runner::exec(const Stmt& s, Frame& frame) {
  switch (s.kind) {
    case Stmt::Kind::block:
      for (const Stmt& inner : s.body) {
        // A true result passes up through every enclosing block, loop and section statement to
        // run(), so a return deep inside ends the whole procedure.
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
      // Both bounds are evaluated once, before the first pass.
      const double from = number(*s.a, frame);
      const double to = number(*s.b, frame);
      // The counter is separate from the program's variable, so a body that assigns to the
      // variable does not change the number of passes. From 0 to 2 the body runs with 0, 1 and 2
      // and the variable is left at 2, not 3; from 1 to 0 it never runs and the variable is not
      // touched.
      for (double i = from; i <= to; i += 1) {
        set_number(s.var, i, frame, s.line);
        if (exec(s.body[0], frame)) return true;
      }
      return false;
    }
    case Stmt::Kind::forall:
      for (Section& section : sim_.sections_) {
        if (section.deleted) continue;
        // Inside an object's procedure only the sections that object owns are visited; at top
        // level all that are not deleted.
        if (frame.self != nullptr && section.owner != frame.self->number) continue;
        if (on(&section, s.body[0], frame)) return true;
      }
      return false;
    case Stmt::Kind::forsec: {
      const ObjectPtr list = object(s.var, frame, s.line);
      if (list == nullptr || list->kind != Object::Kind::section_list) {
        stop(s.line, "forsec over " + s.var + ", no section list");
      }
      // The loop runs over a copy of the list, because the body may append to the same list and so
      // invalidate the iterators.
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
      // This count is what the loop check above reads when the parent is itself connected later
      // on.
      ++parent->children;
      child->parent = parent;
      child->parent_x = parent_x;
      child->child_x = child_x;
      return false;
    }
    case Stmt::Kind::give:
      // A return without a value leaves the result as it was but still ends the procedure.
      if (s.a) frame.result = eval(*s.a, frame);
      return true;
  }
  return false;
}

// Makes the section current while the statement runs. Nested uses stack up, and the outer section
// is current again afterwards, also when the statement returned.
bool Runner::on(Section* section, const Stmt& s, Frame& frame) {
  current_.push_back(section);
  const bool returned = exec(s, frame);
  current_.pop_back();
  return returned;
}

// Looks only among the arrays of the running object, or of the top level when there is none. A
// reference without an index means element 0.
Section* Runner::section(const SectionRef& r, Frame& frame) {
  Scope& scope = frame.self != nullptr ? frame.self->scope : sim_.top_;
  const auto found = scope.arrays.find(r.name);
  if (found == scope.arrays.end()) stop(r.line, "no section " + r.name);
  const double index = r.index ? number(*r.index, frame) : 0;
  // The index is tested as a double before the cast: in an array of 3 sections 0, 1 and 2 pass,
  // while -1, 1.5 and 3 stop. The floor test also refuses a NaN, which passes the first two.
  if (index < 0 || index >= static_cast<double>(found->second.size()) ||
      index != std::floor(index)) {
    stop(r.line, r.name + "[" + shown(index) + "] beyond its " +
                     std::to_string(found->second.size()) + " sections");
  }
  return found->second[static_cast<std::size_t>(index)];
}

Section& Runner::current(int line, std::string_view what) {
  if (current_.empty()) stop(line, std::string(what) + " with no section");
  return *current_.back();
}

// The forms are tried in order: an object argument, a member, a range variable of the current
// section, then an object or number by name.
void Runner::assign(const Expr& target, const Value& v, Frame& frame) {
  if (target.kind == Expr::Kind::objarg) {
    const auto n = static_cast<std::size_t>(target.number);
    // Assigning to $o1 writes through the slot into the variable the caller passed. The slot is
    // null when the caller passed something other than a plain object variable, and then there is
    // nothing to assign to.
    if (n < 1 || n > frame.slots.size() || frame.slots[n - 1] == nullptr) {
      stop(target.line, "$o" + std::to_string(n) + " cannot be assigned");
    }
    *frame.slots[n - 1] = v.object;
    return;
  }
  if (!target.steps.empty()) {
    const Step& last = target.steps.back();
    const ObjectPtr o = object(target.text, frame, target.line);
    // The threshold of a NetCon is the one member that can be assigned, and only directly on a
    // named object.
    if (target.steps.size() != 1 || last.kind != Step::Kind::member || o == nullptr ||
        o->kind != Object::Kind::netcon || last.name != "threshold") {
      stop(target.line, "an assignment to " + target.text + "." + last.name);
    }
    o->threshold = v.number;
    return;
  }
  const std::string& name = target.text;
  if (range_variable(name)) {
    // Range variables are tested before the frame's names, so a local variable of the same name is
    // not reached here.
    Section& s = current(target.line, name);
    if (name == "nseg") {
      if (v.number < 1 || v.number != std::floor(v.number)) {
        stop(target.line, "nseg = " + shown(v.number));
      }
      // The simulator's own limit.
      if (v.number > 32767) {
        stop(target.line, "nseg = " + shown(v.number) + ", more than 32767 segments");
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
    // Unlike object(), this does not go on to the top level for external names: an object's
    // procedure can read an external object variable but not assign it.
    Scope& scope = frame.self != nullptr ? frame.self->scope : sim_.top_;
    const auto o = scope.objects.find(name);
    if (o == scope.objects.end()) stop(target.line, name + " is no objref");
    o->second = v.object;
    return;
  }
  set_number(name, v.number, frame, target.line);
}

// A local variable hides one of the same name in the object or at top level.
void Runner::set_number(const std::string& name, double value, Frame& frame, int line) {
  if (auto l = frame.locals.find(name); l != frame.locals.end()) {
    l->second = value;
    return;
  }
  Scope& scope = frame.self != nullptr ? frame.self->scope : sim_.top_;
  if (scope.objects.contains(name) || scope.arrays.contains(name)) {
    stop(line, name + " is no number");
  }
  // The first assignment creates the variable, and only then is the name put to refuse_class().
  const auto [at, made] = scope.numbers.try_emplace(name, value);
  if (made) {
    refuse_class(name, line);
  } else {
    at->second = value;
  }
}

// Searches the local variables, then the running object's, then the top level. The result may be
// null, as a variable can exist without holding an object, so callers that need one must test it.
ObjectPtr Runner::object(const std::string& name, Frame& frame, int line) {
  if (auto l = frame.localobjs.find(name); l != frame.localobjs.end()) return l->second;
  if (frame.self != nullptr) {
    if (auto o = frame.self->scope.objects.find(name); o != frame.self->scope.objects.end()) {
      return o->second;
    }
    // An object's procedure reaches a top-level object only under a name its template declares
    // external.
    if (!frame.self->type->externals.contains(name)) stop(line, "no object " + name);
  }
  const auto o = sim_.top_.objects.find(name);
  if (o == sim_.top_.objects.end()) stop(line, "no object " + name);
  return o->second;
}

// Gives the address of the variable itself, so that a called procedure can change it through $o.
// Anything but a bare name of a local, or of a variable in the running object's or top-level
// scope, gives null.
ObjectPtr* Runner::object_slot(const Expr& e, Frame& frame) {
  if (e.kind != Expr::Kind::name || !e.steps.empty()) return nullptr;
  if (auto l = frame.localobjs.find(e.text); l != frame.localobjs.end()) return &l->second;
  Scope& scope = frame.self != nullptr ? frame.self->scope : sim_.top_;
  if (auto o = scope.objects.find(e.text); o != scope.objects.end()) return &o->second;
  return nullptr;
}

// Evaluates where only a number will do; a section pointer is refused as well as an object.
double Runner::number(const Expr& e, Frame& frame) {
  const Value v = eval(e, frame);
  if (v.is_object || v.pointer != nullptr) stop(e.line, "an object where a number belongs");
  return v.number;
}

Value Runner::eval(const Expr& e, Frame& frame) {
  switch (e.kind) {
    case Expr::Kind::number:
      return of(e.number);
    case Expr::Kind::string:
      // A string has no value of its own here; call() drops string arguments of the built-in
      // functions before they are evaluated.
      return of(0.0);
    case Expr::Kind::arg:
    case Expr::Kind::objarg: {
      const auto n = static_cast<std::size_t>(e.number);
      if (n < 1 || n > frame.args.size()) stop(e.line, "no argument " + std::to_string(n));
      const Value& v = frame.args[n - 1];
      // $1 must have been passed a value that is no object, and $o1 an object.
      if (v.is_object != (e.kind == Expr::Kind::objarg)) stop(e.line, "argument of another kind");
      return v;
    }
    case Expr::Kind::negate:
      return of(-number(*e.args[0], frame));
    case Expr::Kind::binary:
      // Both sides are evaluated whatever the operator; a comparison gives 1 or 0.
      return of(arithmetic(e, number(*e.args[0], frame), number(*e.args[1], frame)));
    case Expr::Kind::pointer: {
      if (e.text != "v") stop(e.line, "a pointer to " + e.text);
      Section& s = current(e.line, "&v()");
      Value v;
      // Keeps the current section and the position on it, which is what a new NetCon takes as its
      // source.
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

double Runner::arithmetic(const Expr& e, double a, double b) {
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

// The built-in classes are matched before the templates, so a template with one of their names is
// never instantiated here.
ObjectPtr Runner::make(const Expr& e, Frame& frame) {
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

// A bare name is looked up as a number first and then as an object. A name with steps must start
// at an object, and each step works on the value the one before it gave.
Value Runner::name(const Expr& e, Frame& frame) {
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
    // Tested before every step, so a chain that goes on after a number or a null object stops
    // here.
    if (!v.is_object || v.object == nullptr) stop(e.line, e.text + ": a step past no object");
    Object& obj = *v.object;
    if (step.kind == Step::Kind::call) {
      v = method(obj, v.object, step, frame, e.line);
    } else if (step.kind == Step::Kind::member && obj.kind == Object::Kind::vector &&
               step.name == "x" && i + 1 < e.steps.size() &&
               e.steps[i + 1].kind == Step::Kind::index) {
      // Takes two steps at once, the member x and its index, hence the extra ++i. For a vector of
      // 3 numbers, x[2] is the last that passes.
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

// The arguments are evaluated in the caller's frame before the method is looked up. A name or
// argument count that does not fit leaves the switch and stops at the end.
Value Runner::method(Object& obj, const ObjectPtr& self, const Step& step, Frame& frame, int line) {
  std::vector<Value> args;
  for (const ExprPtr& a : step.args) args.push_back(eval(*a, frame));
  switch (obj.kind) {
    case Object::Kind::vector:
      if (step.name == "append") {
        for (const Value& a : args) {
          if (a.is_object) stop(line, "Vector.append of an object");
          obj.numbers.push_back(a.number);
        }
        // Returning the vector itself lets calls be chained, as in append(1).append(2).
        return of(self);
      }
      if (step.name == "size" && args.empty()) {
        return of(static_cast<double>(obj.numbers.size()));
      }
      break;
    case Object::Kind::section_list:
      if (step.name == "append" && args.empty()) {
        // Takes the section current at the time of the call, not an argument.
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
      // The slots stay null, so a method called on an object can read its $o arguments but not
      // assign them.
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

// Built-in names are matched first, so a procedure with one of those names is never reached.
Value Runner::call(const Expr& e, Frame& frame) {
  const std::string& f = e.text;
  if (f == "fscan") {
    if (!e.args.empty()) stop(e.line, "fscan() with arguments");
    // fscan() reads from the same text as the statements, so it works only while in_ is set.
    if (in_ == nullptr) stop(e.line, "fscan() long after the file was read");
    ++sim_.numbers_read_;
    return of(in_->scan(sim_.skipped_));
  }
  if (f == "numarg") return of(static_cast<double>(frame.args.size()));
  if (builtin(f)) {
    std::vector<double> args;
    for (const ExprPtr& a : e.args) {
      // Only numbers are passed on: a call with a string and two numbers reaches builtin_call()
      // with two arguments.
      if (a->kind == Expr::Kind::string) continue;
      const Value v = eval(*a, frame);
      if (!v.is_object && v.pointer == nullptr) args.push_back(v.number);
    }
    return of(builtin_call(f, args, e.line));
  }
  const Proc* proc = nullptr;
  // Inside an object only its template's procedures are found; there is no falling back to the
  // top-level ones.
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
    // Arguments and slots must stay in step, as $oN uses the same index into both.
    inner.slots.push_back(object_slot(*a, frame));
  }
  // The called procedure works on the same object as its caller.
  inner.self = frame.self;
  return run(*proc, inner, e.line);
}

double Runner::builtin_call(const std::string& f, const std::vector<double>& a, int line) {
  auto arity = [&](std::size_t n) {
    if (a.size() != n) stop(line, f + "() with " + std::to_string(a.size()) + " arguments");
  };
  // These two are answered before the current section is asked for, so they also work without one.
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
  // The remaining functions take a point number first. A missing one becomes -1 and stops just
  // below. After three pt3dadd() calls on a cleared section, 0 to 2 are accepted.
  const double i = a.empty() ? -1 : a[0];
  if (i < 0 || i >= static_cast<double>(s.points.size()) || i != std::floor(i)) {
    stop(line, f + "(" + shown(i) + ") beyond the points of " + s.name);
  }
  auto& p = s.points[static_cast<std::size_t>(i)];
  if (f == "pt3dchange") {
    arity(5);
    // a[0] is the point number, so the new values start at a[1].
    p = {a[1], a[2], a[3], a[4]};
    return 0;
  }
  arity(1);
  // The columns follow the order in which pt3dadd() stores its arguments; any name not matched
  // here reads the fourth.
  const int column = f == "x3d" ? 0 : f == "y3d" ? 1 : f == "z3d" ? 2 : 3;
  return p[static_cast<std::size_t>(column)];
}

}  // namespace model_check
