/*
 * Loads a model file into a Simulation by parsing one top-level statement at a time and running it
 * before the next is read, so each statement sees the sections, classes and variables made by
 * those before it. Procedures and classes are stored in the Simulation instead of run. A Runner is
 * made for each outside request and works directly on the Simulation's state, which therefore
 * carries over from one load or call to the next. Errors travel as Stop exceptions up to the
 * Simulation methods, which turn them into entries of faults_ and a failing return value.
 */
#include "model_check/kalven_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

#include "model_check/kalven_runner.h"

namespace model_check {

// Sums the straight distances between neighbouring points, using the first three numbers of each.
// Points (0,0,0), (3,4,0) and (3,4,12) give 5 + 12 = 17. Starting at 1 makes the length 0 for no
// points or a single one.
double length_of(const Section& s) {
  double length = 0;
  for (std::size_t p = 1; p < s.points.size(); ++p) {
    const auto& a = s.points[p - 1];
    const auto& b = s.points[p];
    length += std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
  }
  return length;
}

void Runner::load() {
  while (true) {
    in_->skip_newlines();
    if (in_->peek().kind == Tok::end) return;
    const std::size_t first = in_->tokens();
    const int line = in_->peek().line;
    // A class is a run of statements, and a procedure has a bound of its own.
    const bool measured =
        !(in_->at("begintemplate") || in_->at("proc") || in_->at("func") || in_->at("obfunc"));
    top_statement();
    // The size is known only after top_statement() has returned, so a statement that is too big
    // has already run when it is refused. Exactly kMaxTokens still passes.
    if (measured && in_->tokens() - first > kMaxTokens) {
      stop(line, "a statement of " + std::to_string(in_->tokens() - first) +
                     " tokens, too big (at most " + std::to_string(kMaxTokens) + ")");
    }
  }
}

// The order matters: sections and object names must be in the scope before init runs, because its
// code may use them. A class without an init procedure is simply left with its fresh scope.
ObjectPtr Runner::instantiate(const Template& t, int line) {
  auto object = std::make_shared<Object>();
  object->kind = Object::Kind::instance;
  // The object keeps a bare pointer to its class. It stays good while the Simulation lives, since
  // templates_ holds classes by unique_ptr and refuse_class_name() stops a second definition that
  // would replace one.
  object->type = &t;
  // Counted up before use, so the first object is 1 and 0 stays free to mean the simulation itself
  // as a section's owner.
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

void Runner::top_statement() {
  const Token& t = in_->peek();
  if (t.kind == Tok::ident) {
    const std::string_view word = t.text;
    const int line = t.line;
    if (word == "proc" || word == "func" || word == "obfunc") {
      // Parsed with the section names known at this point: a section created further down is not
      // recognised as one in this body.
      auto proc = procedure(sim_.top_.section_names);
      refuse_class(proc->name, line);
      for (const auto* locals : {&proc->locals, &proc->localobjs}) {
        for (const std::string& name : *locals) refuse_class(name, line);
      }
      std::string name = proc->name;
      // A later procedure of the same name replaces the earlier one.
      sim_.procs_[name] = std::move(proc);
      return;
    }
    if (word == "create") {
      in_->next();
      for (const auto& [name, count] : name_list(*in_, true)) {
        refuse_class(name, line);
        create(sim_.top_, name, count, 0);
      }
      // The Parser keeps a reference to the empty set, a temporary that lives only to the end of
      // this expression. It must not be stored in a variable; end_statement() never looks at the
      // set.
      Parser(*in_, {}).end_statement();
      return;
    }
    if (word == "objref") {
      in_->next();
      for (const auto& [name, count] : name_list(*in_, false)) {
        refuse_class(name, line);
        // Declaring a name again sets it back to nil.
        sim_.top_.objects[name] = nullptr;
      }
      Parser(*in_, {}).end_statement();
      return;
    }
    if (word == "begintemplate") return class_definition();
  }
  Parser parser(*in_, sim_.top_.section_names);
  // The statement is parsed whole, with the newline that ends it, before it runs, so anything read
  // from the text during the run starts right behind it.
  const Stmt s = parser.statement();
  Frame frame;
  exec(s, frame);
}

std::unique_ptr<Proc> Runner::procedure(const std::set<std::string, std::less<>>& sections) {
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
  // Counting starts after the "()", so the bound covers the braces and what is in them, not the
  // heading.
  const int line = in_->line();
  const std::size_t first = in_->tokens();
  Parser(*in_, sections).body_of(*proc);
  if (in_->tokens() - first > kMaxTokens) {
    stop(line, "procedure too big: " + proc->name + " of " + std::to_string(in_->tokens() - first) +
                   " tokens (at most " + std::to_string(kMaxTokens) + ")");
  }
  Parser(*in_, sections).end_statement();
  return proc;
}

void Runner::class_definition() {
  in_->next();
  auto t = std::make_unique<Template>();
  const int begin = in_->line();
  t->name = in_->ident();
  refuse_class_name(t->name, begin);
  Parser(*in_, {}).end_statement();
  // Filled by the create lines of this class alone. A procedure in the class recognises only
  // sections created above it, and none of the top level's.
  std::set<std::string, std::less<>> sections;
  // The class's name stands for the class inside it too.
  const auto member = [&t](const std::string& name, int line) {
    if (name == t->name) stop(line, "the class " + name + " has a member of its own name");
  };
  while (true) {
    in_->skip_newlines();
    const Token& w = in_->peek();
    const int line = w.line;
    const std::size_t first = in_->tokens();
    if (w.kind != Tok::ident) stop(line, "syntax error: " + shown(w) + " in a class");
    // Copied out of the peeked token, because the word is compared again after the reading has
    // moved on.
    const std::string word(w.text);
    if (word == "endtemplate") {
      in_->next();
      if (in_->ident() != t->name) stop(line, "endtemplate of another class");
      Parser(*in_, {}).end_statement();
      break;
    }
    if (word == "proc" || word == "func" || word == "obfunc") {
      auto proc = procedure(sections);
      member(proc->name, line);
      for (const auto* locals : {&proc->locals, &proc->localobjs}) {
        for (const std::string& name : *locals) member(name, line);
      }
      std::string name = proc->name;
      t->procs[name] = std::move(proc);
      continue;
    }
    in_->next();
    if (word == "public" || word == "external") {
      for (const auto& [name, count] : name_list(*in_, false)) {
        member(name, line);
        if (word == "public") {
          t->publics.insert(name);
        } else {
          // Only an object name already declared at the top level can be external, so its objref
          // has to come before the class.
          if (!sim_.top_.objects.contains(name)) stop(line, "external " + name + ", undefined");
          t->externals.insert(name);
        }
      }
    } else if (word == "create") {
      for (auto& [name, count] : name_list(*in_, true)) {
        member(name, line);
        // The name goes in twice: sections guides the parsing of later procedures, and creates is
        // what instantiate() replays for each new object.
        sections.insert(name);
        t->creates.emplace_back(name, count);
      }
    } else if (word == "objref") {
      for (auto& [name, count] : name_list(*in_, false)) {
        member(name, line);
        t->objrefs.push_back(name);
      }
    } else {
      stop(line, "syntax error: '" + word + "' in a class");
    }
    Parser(*in_, {}).end_statement();
    // Procedures never get here, as they continue above after being measured in procedure().
    if (in_->tokens() - first > kMaxTokens) stop(line, "a statement too big");
  }
  const std::string name = t->name;
  // The class is registered only once its endtemplate has been read, so a class that stops halfway
  // is never found by name.
  sim_.templates_[name] = std::move(t);
}

// The simulator knows a class by its name everywhere: the name cannot be one it has a meaning
// for already.
void Runner::refuse_class_name(const std::string& name, int line) const {
  if (keyword(name)) stop(line, "a class named " + name + ", a word of the language");
  if (simulator_name(name)) stop(line, "a class named " + name + ", a name the simulator keeps");
  if (sim_.templates_.contains(name)) stop(line, "the class " + name + " again");
  const Scope& top = sim_.top_;
  // The counterpart of refuse_class(), for the case where the other name came first and the class
  // second.
  if (sim_.procs_.contains(name) || top.numbers.contains(name) || top.objects.contains(name) ||
      top.arrays.contains(name)) {
    stop(line, "a class named " + name + ", a name already defined");
  }
}

void Runner::refuse_class(const std::string& name, int line) const {
  if (sim_.templates_.contains(name)) stop(line, name + " is the name of a class");
}

void Runner::create(Scope& scope, const std::string& name, int count, int owner) {
  // Old sections are marked, not removed, because connections and section lists may still point at
  // them. The name keeps its first place in array_order.
  if (auto old = scope.arrays.find(name); old != scope.arrays.end()) {
    for (Section* s : old->second) s->deleted = true;
  } else {
    scope.array_order.push_back(name);
    scope.section_names.insert(name);
  }
  std::vector<Section*>& array = scope.arrays[name];
  array.clear();
  // A count of -1 still makes one section, with the bare name. "dend[3]" makes dend[0], dend[1]
  // and dend[2].
  for (int i = 0; i < std::max(count, 1); ++i) {
    // sections_ is a deque, so adding at its end leaves earlier sections where they are. The
    // pointers kept in arrays depend on that; a vector would move its elements as it grows.
    Section& s = sim_.sections_.emplace_back();
    s.name = count < 0 ? name : name + "[" + shown(i) + "]";
    s.owner = owner;
    array.push_back(&s);
  }
}

// ---------------------------------------------------------------------------------------------

Simulation::Simulation() = default;
// Defined here and not in the header, where Proc and Template are only declared: destroying the
// unique_ptr maps needs the complete types.
Simulation::~Simulation() = default;

bool Simulation::load(std::string_view text) {
  Lexer in(text);
  Runner runner(*this, &in);
  try {
    runner.load();
    return true;
  } catch (const Stop& s) {
    // What ran before the fault stays in the simulation; only the rest of the text is given up.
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
  // The object must be a non-null instance of a class; objects of the other kinds have no type to
  // look the method up in.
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
  // One slot for each argument, object or not, so that indices match. The vector gets its full
  // size before addresses are taken, since growing it would leave frame.slots dangling. The size
  // comes from frame.args because args has been moved from.
  std::vector<ObjectPtr> slots(frame.args.size());
  for (std::size_t i = 0; i < frame.args.size(); ++i) frame.slots.push_back(&slots[i]);
  try {
    const Value v = runner.call(*p->second, frame, 0);
    // Replaced only when the call comes back normally.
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
