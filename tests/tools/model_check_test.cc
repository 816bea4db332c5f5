// The model checker against model files with one fault each: it has to find every fault a
// writer could make, as the simulator would meet it.
#include "model_check/model_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_check/kalven_reader.h"
#include "support/test_support.h"

namespace {

// Reads a file that an end-to-end case expects the converter to write, so the checker is tried on
// real output. The mutation tables below search these files for exact text, so a changed golden
// file can leave their search strings without a match.
std::string golden(const std::string& kase, const std::string& file) {
  return arborix::testing::read_file(std::string(ARBORIX_SOURCE_DIR) + "/tests/e2e/cases/" + kase +
                                     "/expected/files/" + file);
}

std::string fixture(const std::string& name) {
  return arborix::testing::read_file(std::string(ARBORIX_TEST_DATA) + "/kalven/" + name);
}

// Puts one fault on each line, so a sound model gives the empty string. Comparing with ""
// therefore prints the unexpected faults on failure, and an exact comparison with a single fault
// needs the closing newline.
std::string all_of(const std::vector<std::string>& faults) {
  std::string text;
  for (const std::string& f : faults) text += f + "\n";
  return text;
}

// One edit that breaks a sound model. Only the first occurrence of the searched text is replaced,
// so the text has to be long enough to hit the intended place first.
struct Mutation {
  const char* what;
  std::string find;
  std::string replace;
  const char* fault;  // a part of the fault the checker reports
};

// Checks the unedited text first: a fault it already had could otherwise pass for the one a
// mutation should cause. The expected fault may be any part of the joined report, so further
// faults that follow from the same edit do no harm.
void expect_each_found(const std::string& sound, const std::vector<Mutation>& mutations) {
  ASSERT_EQ(all_of(model_check::check_kalven(sound)), "");
  for (const Mutation& m : mutations) {
    // Each mutation starts from a fresh copy, so the faults never add up.
    std::string text = sound;
    const std::size_t at = text.find(m.find);
    // Ends the whole table at a search string that no longer matches; replacing at npos would
    // throw.
    ASSERT_NE(at, std::string::npos) << m.what;
    text.replace(at, m.find.size(), m.replace);
    const std::string faults = all_of(model_check::check_kalven(text));
    EXPECT_NE(faults.find(m.fault), std::string::npos) << m.what << ":\n" << faults;
  }
}

// As the simulator reads it, the reading goes on after the last number; a heading there is
// a statement, and a syntax error.
TEST(ModelCheck, AHeadingThatNoNumberFollowsStopsTheReading) {
  // The comparison is exact, so the stopped reading must give this one fault and no others after
  // it.
  EXPECT_EQ(all_of(model_check::check_kalven(fixture("unbranched_heading_as_statement.hoc"))),
            "line 91: syntax error: 'CONNECTIONS' is no statement\n");
  EXPECT_EQ(all_of(model_check::check_kalven(golden("kalven_unbranched", "cell.hoc"))), "");
}

TEST(ModelCheck, ForallReachesTheSectionsOfAnotherCell) {
  const std::string faults = all_of(model_check::check_kalven(fixture("typed_forall.hoc")));
  EXPECT_NE(faults.find("the model changes a section of another cell"), std::string::npos);
  EXPECT_NE(faults.find("the section list all holds a section of another cell"), std::string::npos);
}

TEST(ModelCheck, FindsEachFaultOfAPlainModel) {
  // The number rows are read in order by position, so small edits show up elsewhere. The 2 added
  // to a heading is taken for data and surfaces as nseg = -15; a deleted connection row makes the
  // reader run into the next heading's dashes. Raising one section's nseg from 1 to 2 breaks the
  // sum, which becomes 7, and 32768 is the first value past the limit of 32767.
  expect_each_found(
      golden("swc_convert", "cell.hoc"),
      {
          {"Ra for every section", "soma Ra = 75\n", "forall Ra = 75\n", "another cell"},
          {"all of every section", "soma all.append()\n", "forall all.append()\n", "another cell"},
          {"a byte that stops the reading", "SOMA COORDINATES", "SOMA\x1A COORDINATES", "0x1A"},
          {"a digit in a heading", "NEURITE COORDINATES", "NEURITE COORDINATES 2", "nseg = -15"},
          {"an array without Ra", "for i = 0,2 apical_3[i] Ra = 75\n", "", "apical_3[0] has no Ra"},
          {"a section on itself", "        0    1\n", "        1    1\n", "into a loop"},
          {"a lost connection", "        0    1\n", "", "fscan() cannot read the text '---"},
          {"no call of the procedure", "geometry()\n\n\nSOMA", "\n\n\nSOMA", "syntax error"},
          {"a section on its parent's start", "        0    1\n", "        0    0.5\n",
           "at position 0.5"},
          {"a list without its array", "for i = 0,2 apical_3[i] apical.append()\n", "",
           "apical_3[0] is in 0 of the lists"},
          {"nseg off by one", "\n    1 2\n", "\n    2 2\n", "nseg adds up to 7 segments"},
          {"nseg past the simulator's limit", "\n    1 2\n", "\n    32768 2\n",
           "nseg = 32768, more than 32767 segments"},
      });
}

TEST(ModelCheck, ALoopThroughAnAncestorIsFound) {
  // b hangs on a, c on b, and the last statement hangs a on c, which closes the loop. No section
  // is its own direct parent, so the check has to follow the whole chain of ancestors.
  const std::string loop =
      "create a, b, c\na connect b(0), 1\nb connect c(0), 1\nc connect a(0), 1\n";
  EXPECT_NE(all_of(model_check::check_kalven(loop)).find("a connected into a loop"),
            std::string::npos);
}

// The simulator reads a LORMA file too, and stops at the same bytes.
TEST(ModelCheck, ALormaFileWithAByteThatStopsTheReadingIsRefused) {
  const std::string sound =
      arborix::testing::read_file(std::string(ARBORIX_TEST_DATA) + "/lorma/branched.lorma");
  ASSERT_EQ(all_of(model_check::check_lorma(sound)), "");
  for (const char* stop : {"\x00", "\x04", "\x1A", "\xFF"}) {
    std::string text = sound;
    // The length is given because the first stop byte is a zero: built from the pointer alone,
    // that string would be empty and nothing would be inserted.
    text.insert(text.find("translated"), std::string(stop, 1));
    const std::string faults = all_of(model_check::check_lorma(text));
    EXPECT_NE(faults.find("where the simulator stops reading"), std::string::npos) << faults;
  }
}

// The header comment carries the input's description, whatever it says.
TEST(ModelCheck, ALormaHeaderMayHoldAnyText) {
  std::string text =
      arborix::testing::read_file(std::string(ARBORIX_TEST_DATA) + "/lorma/branched.lorma");
  const std::size_t end = text.find("*/");
  ASSERT_NE(end, std::string::npos);
  // Goes in at the start of the line that closes the comment, so the text stays inside it. It
  // looks like procedures, one malformed and one never closed, which would give faults if the
  // checker read comments as code.
  text.insert(text.rfind('\n', end) + 1,
              "proc init_mto0   0   0   10\nproc init_dx_0() { local i\n");
  EXPECT_EQ(all_of(model_check::check_lorma(text)), "");
}

TEST(ModelCheck, RefusesAProcedureOrAStatementPastTheSizeLimit) {
  std::string big = "proc big() {\n";
  // Each line is three tokens, so the body makes 7000 * 3 = 21000 of the 21002 tokens reported.
  for (int i = 0; i < 7000; ++i) big += "    nspine = 0\n";
  big += "}\n";
  EXPECT_NE(all_of(model_check::check_kalven(big)).find("procedure too big: big of 21002 tokens"),
            std::string::npos);
  std::string create = "create    soma";
  // The backslash before each line break continues the statement, so soma and the 1000 arrays
  // count as one statement of 1001 names.
  for (int i = 1; i <= 1000; ++i) create += ",\\\n          d_" + std::to_string(i) + "[1]";
  EXPECT_NE(all_of(model_check::check_kalven(create + "\n")).find("a statement of 1001 names"),
            std::string::npos);
}

TEST(ModelCheck, FindsEachFaultOfAClass) {
  // Besides the numbers, these edits break what a class owes its user: moving to a position, the
  // public names, and connect2target with its threshold and stored NetCon. Starting a part at k =
  // 12 instead of 13 shifts its reading by one number, which is noticed through a wrong nseg.
  expect_each_found(
      golden("kalven_class", "cell.hoc"),
      {
          {"a relative position", "    x = $1\n", "", "does not move the cell"},
          {"another threshold", "nc.threshold = 10", "nc.threshold = 20", "threshold 10"},
          {"no NetCon stored", "    if (numarg() == 2) { $o2 = nc }\n", "", "does not store"},
          {"a section at load", "begintemplate Pyr", "create soma\nbegintemplate Pyr",
           "creates sections"},
          {"a soma without Ra", "    soma Ra = 75\n", "", "the soma has no Ra"},
          {"position not public", ", position, connect2target", ", connect2target", "position"},
          {"the data not external", "external Pyr_data\n", "", "no object Pyr_data"},
          {"a part reading from the wrong place", "    k = 13\n", "    k = 12\n", "nseg ="},
          {"a list without its array", "    for i = 0,2 apical_3[i] apical.append()\n", "",
           "apical_3[0] is in 0 of the lists"},
          {"an object without a spine count", "    nspine = 0\n", "", "nspine"},
      });
}

// The simulator knows a class by its name everywhere: files that the writer once wrote with
// such a name, and the other ways a name is taken before or after the class.
TEST(ModelCheck, AClassOfANameTakenAlreadyIsRefused) {
  EXPECT_EQ(all_of(model_check::check_kalven(fixture("class_named_keyword.hoc"))),
            "line 89: a class named if, a word of the language\n");
  EXPECT_EQ(all_of(model_check::check_kalven(fixture("class_named_builtin_class.hoc"))),
            "line 89: a class named Vector, a name the simulator keeps\n");
  EXPECT_EQ(all_of(model_check::check_kalven(fixture("class_named_as_member.hoc"))),
            "line 90: the class soma has a member of its own name\n");
  struct Case {
    const char* text;
    const char* fault;
  };
  // The first three take the name before the class, the next two use names the simulator has
  // itself, and the rest reuse it for a second class, for a member or local inside the class, or
  // after the class is defined.
  const Case cases[] = {
      {"objref Cell\nbegintemplate Cell\nendtemplate Cell\n",
       "a class named Cell, a name already defined"},
      {"proc Cell() {\n}\nbegintemplate Cell\nendtemplate Cell\n",
       "a class named Cell, a name already defined"},
      {"create Cell\nbegintemplate Cell\nendtemplate Cell\n",
       "a class named Cell, a name already defined"},
      {"begintemplate fscan\nendtemplate fscan\n",
       "a class named fscan, a name the simulator keeps"},
      {"begintemplate nseg\nendtemplate nseg\n", "a class named nseg, a name the simulator keeps"},
      {"begintemplate Cell\nendtemplate Cell\nbegintemplate Cell\nendtemplate Cell\n",
       "the class Cell again"},
      {"begintemplate Cell\nobjref Cell\nendtemplate Cell\n",
       "the class Cell has a member of its own name"},
      {"begintemplate Cell\nproc init() { local Cell\n}\nendtemplate Cell\n",
       "the class Cell has a member of its own name"},
      {"begintemplate Cell\nendtemplate Cell\ncreate Cell\n", "Cell is the name of a class"},
      {"begintemplate Cell\nendtemplate Cell\nCell = 1\n", "Cell is the name of a class"},
      {"begintemplate Cell\nendtemplate Cell\nproc p() { local Cell\n}\n",
       "Cell is the name of a class"},
  };
  for (const Case& c : cases) {
    // A new simulation for each case, since names defined by one would count as taken in the next.
    model_check::Simulation sim;
    EXPECT_FALSE(sim.load(c.text)) << c.text;
    // Exactly one fault: the refusal must not set off others, and the access to the first element
    // below relies on it. The text there has no line number in front, unlike the strings from
    // check_kalven.
    ASSERT_EQ(sim.faults().size(), 1u) << c.text;
    EXPECT_EQ(sim.faults()[0].what, c.fault) << c.text;
  }
  // A variable that the class's code makes when an object is built.
  model_check::Simulation sim;
  // Loading succeeds because the assignment sits in init, which runs only when an object is built;
  // the clash comes up in instantiate, which then returns null.
  ASSERT_TRUE(sim.load("begintemplate k\nproc init() {\n    k = 1\n}\nendtemplate k\n"));
  EXPECT_EQ(sim.instantiate("k"), nullptr);
  ASSERT_EQ(sim.faults().size(), 1u);
  EXPECT_EQ(sim.faults()[0].what, "new k(): k is the name of a class");
}

// Two objects of one class and objects of two classes, beside a plain model, in one
// simulation: every cell keeps its own sections.
TEST(ModelCheck, ClassesShareOneSimulation) {
  const std::string pyr = golden("kalven_class", "cell.hoc");
  std::string gran = pyr;
  // Renames the class and also names built on it, such as Pyr_data, so the two classes share no
  // data object. The search resumes at the replaced spot, which ends only because "Gran" does not
  // contain "Pyr".
  for (std::size_t at = gran.find("Pyr"); at != std::string::npos; at = gran.find("Pyr", at)) {
    gran.replace(at, 3, "Gran");
  }
  model_check::Simulation sim;
  ASSERT_TRUE(sim.load(pyr));
  ASSERT_TRUE(sim.load(gran));
  ASSERT_TRUE(sim.load(golden("kalven_two_neurites", "cell.hoc")));
  // Taken before any object exists, so that the sections the objects add can be counted apart.
  const std::size_t plain = sim.sections().size();
  const model_check::ObjectPtr cells[] = {sim.instantiate("Pyr"), sim.instantiate("Pyr"),
                                          sim.instantiate("Gran")};
  EXPECT_TRUE(sim.faults().empty());
  // Three objects of six sections each add 18.
  EXPECT_EQ(sim.sections().size(), plain + 3 * 6);
  for (const auto& cell : cells) {
    ASSERT_NE(cell, nullptr);
    const model_check::Section* soma = cell->scope.arrays.at("soma").front();
    EXPECT_EQ(soma->owner, cell->number);
    EXPECT_EQ(soma->points.size(), 3u);
    // Still six for the later objects, although sections of other cells exist by then: the list
    // must not pick those up.
    EXPECT_EQ(cell->scope.objects.at("all")->sections.size(), 6u);
  }
  // The top level has a soma of the same name, so the sections are compared by address to show
  // that no object took over the plain model's.
  const model_check::Section* plain_soma = sim.top().arrays.at("soma").front();
  for (const auto& cell : cells) EXPECT_NE(cell->scope.arrays.at("soma").front(), plain_soma);
}

}  // namespace
