// A reader of KALVEN model files that loads them the way the simulator does: program text read
// and run statement by statement from the top, fscan() taking the next number of the file from
// where the reading stands, the reading going on right after the last number consumed.
//
// Only the language the model writers use is understood (procedures, classes, sections and
// their 3-D points, loops, section lists, Vectors, Lists, NetCons); any other text where a
// statement is due is a syntax error, which stops the file as it would stop the simulator.
// Procedures and statements past the size the simulator accepts are refused in the same way.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace model_check {

// The reader's bounds: well below the sizes the simulator refuses (about 50,000 tokens of a
// procedure or statement; measured as 540 geometry blocks or a create of 10,000 names).
constexpr std::size_t kMaxTokens = 20000;
constexpr std::size_t kMaxNames = 1000;

struct Section {
  std::string name;  // "soma", "dendrite_1[3]"
  int owner{};       // 0: the simulation itself, else the number of the object it belongs to
  std::vector<std::array<double, 4>> points;
  int nseg = 1;
  std::optional<double> ra;
  std::optional<double> cm;
  const Section* parent{};
  int children{};     // sections connected to it
  double parent_x{};  // where on the parent
  double child_x{};   // which end of this section
  bool deleted{};     // replaced by a later create of the same name
};

// The length of the path through a section's 3-D points.
double length_of(const Section& s);

struct Object;
using ObjectPtr = std::shared_ptr<Object>;

struct Value {
  double number{};
  ObjectPtr object;
  bool is_object{};
  const Section* pointer{};  // &v(x) of a section
  double pointer_x{};
};

struct Template;
struct Proc;

// The names a scope holds: the simulation's top level, or one object of a class.
struct Scope {
  std::map<std::string, double, std::less<>> numbers;
  std::map<std::string, ObjectPtr, std::less<>> objects;  // objref names; nullptr is nil
  std::map<std::string, std::vector<Section*>, std::less<>> arrays;
  std::vector<std::string> array_order;  // in creation order
  std::set<std::string, std::less<>> section_names;
};

struct Object {
  enum class Kind { vector, section_list, list, netcon, instance };
  Kind kind = Kind::vector;
  std::vector<double> numbers;           // a Vector
  std::vector<const Section*> sections;  // a SectionList
  std::vector<ObjectPtr> items;          // a List
  const Section* source{};               // a NetCon: the section of its source variable
  double source_x{};
  ObjectPtr target;
  double threshold = -1e300;  // unset
  const Template* type{};     // an object of a class
  int number{};
  Scope scope;
};

// The reader's own record of something the file does wrong, with its line.
struct Fault {
  int line{};
  std::string what;
};

class Simulation {
 public:
  Simulation();
  ~Simulation();
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  // Reads and runs a file; false when the reading stopped at a fault (added to faults()).
  bool load(std::string_view text);

  // A section that another model would have made: what a model may not touch.
  const Section& add_foreign_section(std::string name);

  // new NAME(): nullptr after a fault.
  ObjectPtr instantiate(std::string_view name);
  // obj.NAME(args) of a public procedure or function; nullopt after a fault.
  std::optional<Value> call_method(const ObjectPtr& object, std::string_view name,
                                   std::vector<Value> args);

  // What the last call_method() stored in each of its object arguments.
  const std::vector<ObjectPtr>& last_slots() const { return last_slots_; }

  const Template* find_template(std::string_view name) const;
  // Whether the class makes NAME public.
  bool is_public(const Template& t, std::string_view name) const;

  const Scope& top() const { return top_; }
  const std::deque<Section>& sections() const { return sections_; }
  const std::vector<Fault>& faults() const { return faults_; }
  // The texts between the numbers that fscan() skipped, with their lines (headings).
  const std::vector<Fault>& skipped_text() const { return skipped_; }
  std::size_t numbers_read() const { return numbers_read_; }

 private:
  friend class Runner;
  Scope top_;
  std::deque<Section> sections_;
  std::map<std::string, std::unique_ptr<Proc>, std::less<>> procs_;
  std::map<std::string, std::unique_ptr<Template>, std::less<>> templates_;
  std::vector<Fault> faults_;
  std::vector<Fault> skipped_;
  std::size_t numbers_read_{};
  std::vector<ObjectPtr> last_slots_;
  int objects_made_{};
};

}  // namespace model_check
