/*
 * Checks the validation of a state machine written as JSON and the list of clips it refers to. One
 * well-formed sample is the base for everything: it must pass as it stands, and each row of a
 * table damages a fresh copy in one place and expects a refusal. The rows address states,
 * transitions and parameters by their position in the sample, so reordering or inserting entries
 * there means adjusting the rows.
 */
#include "StateMachineSource.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <functional>
#include <ostream>
#include <string>

#include "BuildError.h"
#include "support/RowName.h"

namespace {

namespace json = boost::json;
using bundle::BuildError;
using bundle::StateMachineSource;

// Rest, a speaking state on an int and a one-shot action on a trigger that returns by exit time.
json::object Sample() {
  // The text is parsed anew on each call, so damage done by one row cannot reach another. The
  // sample also covers what may be left out: "Hold" has nothing but a name, "Speak" has no speed
  // or behaviours, and two transitions have neither an exit time nor a duration.
  return json::parse(R"({
    "parameters": [{"name": "idle", "kind": "bool"}, {"name": "speak", "kind": "int"}, {"name": "hello", "kind": "trigger"}],
    "defaultState": "Idle",
    "states": [{"name": "Idle", "clip": "idle", "speed": 1, "loop": true, "behaviours": []},
               {"name": "Speak", "clip": "speak1", "loop": true},
               {"name": "Hello", "clip": "hello", "loop": false, "behaviours": ["HelloBehaviour"]},
               {"name": "Hold"}],
    "transitions": [{"from": "Any", "to": "Hello", "conditions": [{"parameter": "hello", "mode": "if"}], "exitTime": null, "duration": 0.2},
                    {"from": "Idle", "to": "Speak", "conditions": [{"parameter": "speak", "mode": "equals", "value": 1}]},
                    {"from": "Speak", "to": "Idle", "conditions": [{"parameter": "idle", "mode": "if"}, {"parameter": "speak", "mode": "less", "value": 1}]},
                    {"from": "Hello", "to": "Idle", "conditions": [], "exitTime": 0.9, "duration": 0.25}]
  })").as_object();
}

TEST(StateMachineSource, AcceptsAWellFormedMachineAndNamesTheClipsItPlays) {
  const json::object machine = Sample();
  EXPECT_NO_THROW(StateMachineSource::Check(machine, "vessa_ani.json"));
  const auto refs = StateMachineSource::References(machine);
  ASSERT_EQ(refs.size(), 3u);  // "Hold" has no clip: it holds the pose
  EXPECT_EQ(refs[0].kind, "animation");
  EXPECT_EQ(refs[0].name, "idle");
  // References follow the order of the states, so index 2 is the clip of "Hello", the third state.
  EXPECT_EQ(refs[2].name, "hello");
  EXPECT_EQ(refs[2].where, "state \"Hello\"");
}

// One way to spoil the sample. The change is made in place on the machine passed in, and the
// message is a fragment that the error must contain, not its whole text.
struct Damage {
  const char* name;
  std::function<void(json::object&)> apply;
  const char* message;
};

// GoogleTest finds this overload by its name and prints the row's name with a failure; without it
// the parameter would appear as raw bytes.
void PrintTo(const Damage& row, std::ostream* os) { *os << row.name; }

// Reaches one entry of a top-level list for editing. The index is not range checked, so it must
// exist in the sample; the returned reference points into m and lasts only as long as that list is
// not replaced.
json::object& At(json::object& m, const char* list, size_t i) { return m[list].as_array()[i].as_object(); }

class StateMachineSourceDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(StateMachineSourceDamage, IsRefusedWithItsFault) {
  json::object machine = Sample();
  // Works on the local copy, so the shared parameter row stays unchanged.
  GetParam().apply(machine);
  try {
    StateMachineSource::Check(machine, "vessa_ani.json");
    FAIL() << "accepted a damaged machine";
  } catch (const BuildError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    // The name handed to Check must open the message, so that whoever reads the error knows which
    // source to mend.
    EXPECT_EQ(std::string(e.what()).rfind("vessa_ani.json: ", 0), 0u) << e.what();
  }
}

// Positions in the sample: states are 0 Idle, 1 Speak, 2 Hello, 3 Hold; transitions are 0 Any to
// Hello, 1 Idle to Speak, 2 Speak to Idle, 3 Hello to Idle. Some rows break a second rule as a
// side effect, which fixes the order of the checks. Renaming parameter 1 to "idle" also leaves
// "speak" undeclared for the transitions, yet the duplicate must be reported. Likewise an empty
// state list makes the default state unknown, but "has no states" has to come first. Transition 3
// has no conditions, so clearing its exit time leaves nothing that could trigger it.
INSTANTIATE_TEST_SUITE_P(
    Faults, StateMachineSourceDamage,
    ::testing::Values(
        Damage{"UnknownMember", [](json::object& m) { m["layers"] = json::array{}; }, "unknown member \"layers\""},
        Damage{"NoParameters", [](json::object& m) { m.erase("parameters"); }, "has no \"parameters\" array"},
        Damage{"ParameterTwice", [](json::object& m) { At(m, "parameters", 1)["name"] = "idle"; }, "declares parameter \"idle\" twice"},
        Damage{"FloatParameter", [](json::object& m) { At(m, "parameters", 1)["kind"] = "float"; },
               "parameter \"speak\" is of kind \"float\"; kinds are bool, int and trigger"},
        Damage{"StateTwice", [](json::object& m) { At(m, "states", 1)["name"] = "Idle"; }, "declares state \"Idle\" twice"},
        Damage{"StateNamedAny", [](json::object& m) { At(m, "states", 3)["name"] = "Any"; }, "names a state \"Any\""},
        Damage{"ClipNotAText", [](json::object& m) { At(m, "states", 0)["clip"] = 3; }, "state \"Idle\": \"clip\" is not a text"},
        Damage{"NegativeSpeed", [](json::object& m) { At(m, "states", 0)["speed"] = -1; }, "state \"Idle\" has a negative speed"},
        Damage{"BehaviourNotAName", [](json::object& m) { At(m, "states", 2)["behaviours"] = json::array{json::array{}}; },
               "state \"Hello\": a behaviour is not a name"},
        Damage{"MissingDefault", [](json::object& m) { m["defaultState"] = "Rest"; }, "\"defaultState\" names \"Rest\", which is not a state"},
        Damage{"NoStates", [](json::object& m) { m["states"] = json::array{}; }, "has no states"},
        Damage{"FromMissingState", [](json::object& m) { At(m, "transitions", 1)["from"] = "Rest"; },
               "transition 1 comes from \"Rest\", which is not a state"},
        Damage{"ToMissingState", [](json::object& m) { At(m, "transitions", 1)["to"] = "Speak9"; },
               "transition 1 goes to \"Speak9\", which is not a state"},
        Damage{"UnknownParameter", [](json::object& m) { At(m, "transitions", 0)["conditions"].as_array()[0].as_object()["parameter"] = "wave"; },
               "tests \"wave\", which is not a parameter"},
        Damage{"IntTestedAsBool", [](json::object& m) { At(m, "transitions", 1)["conditions"].as_array()[0].as_object()["mode"] = "if"; },
               "tests int \"speak\" with mode \"if\""},
        Damage{"TriggerTestedIfNot", [](json::object& m) { At(m, "transitions", 0)["conditions"].as_array()[0].as_object()["mode"] = "ifNot"; },
               "tests trigger \"hello\" with mode \"ifNot\""},
        Damage{"BoolComparedToANumber", [](json::object& m) { At(m, "transitions", 2)["conditions"].as_array()[0].as_object()["mode"] = "greater"; },
               "tests bool \"idle\" with mode \"greater\""},
        Damage{"IntWithoutValue", [](json::object& m) { At(m, "transitions", 1)["conditions"].as_array()[0].as_object().erase("value"); },
               "compares int \"speak\" without a whole \"value\""},
        Damage{"IntAgainstAFraction", [](json::object& m) { At(m, "transitions", 1)["conditions"].as_array()[0].as_object()["value"] = 1.5; },
               "compares int \"speak\" without a whole \"value\""},
        Damage{"NeitherConditionsNorExitTime", [](json::object& m) { At(m, "transitions", 3)["exitTime"] = nullptr; },
               "transition 3 (Hello to Idle) has neither conditions nor an exit time"},
        Damage{"ExitTimePastTheClip", [](json::object& m) { At(m, "transitions", 3)["exitTime"] = 1.5; }, "has an exit time outside 0 to 1"},
        Damage{"NegativeDuration", [](json::object& m) { At(m, "transitions", 3)["duration"] = -0.1; }, "has a negative duration"},
        Damage{"ExitTimeNotANumber", [](json::object& m) { At(m, "transitions", 3)["exitTime"] = "end"; }, "\"exitTime\" is not a number"}),
    test::RowName());

}  // namespace
