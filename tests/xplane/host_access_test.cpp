// The host's side of the simulated X-Plane: scenario assignments, created
// datarefs, reset.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/xplane/world_fixture.h"

namespace Orv::Test {
namespace {

struct AssignCase {
    const char* text;
    const char* dataref;
    std::vector<double> expected;  // the first elements afterwards
};

// Each case gets a fresh Reset, so the expected values can count on start values. For example,
// deploy_ratio[9] 0.25 keeps elements 0 to 2 at their start value of 1, leaves 3 to 8 at 0, and
// sets element 9. The heading_mag value is compared against double(45.9f), so that dataref stores
// a float and the text is rounded to single precision. A three-value list writes only elements 0
// to 2, and engine_fires 1 with no index writes element 0 only.
TEST_F(WorldTest, AssignmentsSetScalarsElementsAndLists) {
    const AssignCase cases[] = {
        {"sim/cockpit/radios/com1_freq_hz 12150", "sim/cockpit/radios/com1_freq_hz", {12150}},
        {"  sim/cockpit/radios/transponder_code\t7700  ",
         "sim/cockpit/radios/transponder_code",
         {7700}},
        {"sim/cockpit/radios/com1_freq_hz -3", "sim/cockpit/radios/com1_freq_hz", {-3}},
        {"sim/cockpit/radios/com1_freq_hz +4", "sim/cockpit/radios/com1_freq_hz", {4}},
        {"sim/cockpit/autopilot/altitude 1.25e3", "sim/cockpit/autopilot/altitude", {1250}},
        {"sim/cockpit/autopilot/heading_mag 45.9",
         "sim/cockpit/autopilot/heading_mag",
         {double(45.9f)}},
        {"sim/flightmodel2/gear/deploy_ratio[1] 0.5",
         "sim/flightmodel2/gear/deploy_ratio",
         {1, 0.5, 1}},
        {"sim/flightmodel2/gear/deploy_ratio[9] 0.25",
         "sim/flightmodel2/gear/deploy_ratio",
         {1, 1, 1, 0, 0, 0, 0, 0, 0, 0.25}},
        {"sim/flightmodel2/gear/deploy_ratio 1.0, 0.5 ,0.0",
         "sim/flightmodel2/gear/deploy_ratio",
         {1, 0.5, 0, 0}},
        {"sim/cockpit/warnings/annunciators/engine_fires 0,1",
         "sim/cockpit/warnings/annunciators/engine_fires",
         {0, 1, 0}},
        {"sim/cockpit/warnings/annunciators/engine_fires 1",
         "sim/cockpit/warnings/annunciators/engine_fires",
         {1, 0}},
    };
    for (const AssignCase& c : cases) {
        XSim::Reset();
        std::string error;
        ASSERT_TRUE(XSim::SetDataFromText(c.text, &error)) << c.text << ": " << error;
        std::vector<double> values;
        ASSERT_TRUE(XSim::GetDataValues(c.dataref, &values));
        // Trimming to the expected length means only the leading values the case lists are
        // compared. Any trailing elements are ignored.
        values.resize(c.expected.size());
        EXPECT_EQ(values, c.expected) << c.text;
    }
    // The fixture's recorder collects the plugin's writes, so host assignments through
    // SetDataFromText must leave it empty.
    EXPECT_TRUE(recorder.writes.empty()) << "host writes are not the plugin's";
}

struct ErrorCase {
    const char* text;
    const char* message;  // part of the error message
};

// No Reset runs between these cases, so the checks after the loop prove that every failure wrote
// nothing. This includes lists whose leading items were valid, such as 0,,0. The message only has
// to appear somewhere inside the returned error.
TEST_F(WorldTest, BadAssignmentsFailWithAClearMessageAndChangeNothing) {
    // Integer datarefs refuse fractions, trailing letters and values that do not fit an int. Float
    // datarefs refuse nan and 1e39. Indexes must be whole numbers inside the array, and an empty
    // list item is a bad value rather than a zero.
    const ErrorCase cases[] = {
        {"", "missing dataref name"},
        {"   ", "missing dataref name"},
        {"sim/no/such_ref 1", "unknown dataref 'sim/no/such_ref'"},
        {"sim/cockpit/radios/com1_freq_hz", "missing value for 'sim/cockpit/radios/com1_freq_hz'"},
        {"sim/cockpit/radios/com1_freq_hz abc", "bad value 'abc'"},
        {"sim/cockpit/radios/com1_freq_hz 118.5", "bad value '118.5'"},
        {"sim/cockpit/radios/com1_freq_hz 12a", "bad value '12a'"},
        {"sim/cockpit/radios/com1_freq_hz 99999999999", "bad value"},
        {"sim/cockpit/autopilot/altitude nan", "bad value 'nan'"},
        {"sim/cockpit/autopilot/altitude 1e39", "bad value '1e39'"},
        {"sim/cockpit/autopilot/altitude 1,2", "takes one value"},
        {"sim/cockpit/autopilot/altitude[0] 1", "is not an array"},
        {"sim/flightmodel2/gear/deploy_ratio[10] 1", "index 10 out of range"},
        {"sim/flightmodel2/gear/deploy_ratio[-1] 1", "index -1 out of range"},
        {"sim/flightmodel2/gear/deploy_ratio[x] 1", "bad element index"},
        {"sim/flightmodel2/gear/deploy_ratio[2 1", "bad element index"},
        {"sim/flightmodel2/gear/deploy_ratio[] 1", "bad element index"},
        {"sim/flightmodel2/gear/deploy_ratio[1] 1,2", "takes one value"},
        {"sim/flightmodel2/gear/deploy_ratio 0,0,0,0,0,0,0,0,0,0,0", "too many values"},
        {"sim/flightmodel2/gear/deploy_ratio 0,,0", "bad value ''"},
        {"sim/flightmodel2/gear/deploy_ratio 0,0,", "bad value ''"},
    };
    for (const ErrorCase& c : cases) {
        std::string error;
        EXPECT_FALSE(XSim::SetDataFromText(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
    // 11800 is the start value of com1_freq_hz, and it stays unchanged although several refused
    // assignments targeted it.
    EXPECT_EQ(Value("sim/cockpit/radios/com1_freq_hz"), 11800);
    // Several refused list cases would have written 0 here, so a 1 shows no partial write
    // happened.
    EXPECT_EQ(Value("sim/flightmodel2/gear/deploy_ratio", 0), 1);
    EXPECT_EQ(Value("sim/flightmodel2/gear/deploy_ratio", 1), 1);
    // A null error pointer is accepted; the call still fails and simply reports no text.
    EXPECT_FALSE(XSim::SetDataFromText("sim/no/such_ref 1", nullptr)) << "no error text wanted";
}

// Created datarefs must have a new, non-empty name and a size of zero or more. A name already used
// by a created or built-in dataref is refused.
TEST_F(WorldTest, CreatedDatarefsBehaveLikeBuiltInOnesUntilReset) {
    EXPECT_TRUE(XSim::CreateDataRef("test/ints", XSim::DataType::IntArray, 3));
    EXPECT_TRUE(XSim::CreateDataRef("test/none", XSim::DataType::IntArray, 0));
    EXPECT_TRUE(XSim::CreateDataRef("test/bytes", XSim::DataType::Bytes, 4));
    EXPECT_FALSE(XSim::CreateDataRef("test/ints", XSim::DataType::Int, 1)) << "exists";
    EXPECT_FALSE(XSim::CreateDataRef("sim/cockpit/radios/com1_freq_hz", XSim::DataType::Int, 1));
    EXPECT_FALSE(XSim::CreateDataRef("", XSim::DataType::Int, 1));
    EXPECT_FALSE(XSim::CreateDataRef("test/negative", XSim::DataType::FloatArray, -1));

    XPLMDataRef ints = XPLMFindDataRef("test/ints");
    ASSERT_NE(ints, nullptr);
    // A Bytes dataref shows up to the plugin API as xplmType_Data.
    EXPECT_EQ(XPLMGetDataRefTypes(XPLMFindDataRef("test/bytes")), xplmType_Data);
    // With a null buffer, XPLMGetDatavi returns the element count, so a zero-sized array reports
    // 0.
    EXPECT_EQ(XPLMGetDatavi(XPLMFindDataRef("test/none"), nullptr, 0, 0), 0);
    Set("test/ints 4,5,6");
    // Byte datarefs take the same comma list as other arrays, and the refused 256 below shows each
    // element is limited to 0 to 255.
    Set("test/bytes 255,0,7");
    std::string error;
    EXPECT_FALSE(XSim::SetDataFromText("test/bytes 256", &error));
    int read[3] = {};
    // The return value is the number of elements copied into the buffer.
    EXPECT_EQ(XPLMGetDatavi(ints, read, 0, 3), 3);
    EXPECT_EQ(read[2], 6);
    XSim::DataType type{};
    int size = 0;
    EXPECT_TRUE(XSim::GetDataType("test/ints", &type, &size));
    EXPECT_EQ(type, XSim::DataType::IntArray);
    EXPECT_EQ(size, 3);

    // Reset removes created datarefs entirely, not just their values.
    XSim::Reset();
    EXPECT_FALSE(XSim::HasDataRef("test/ints"));
    EXPECT_EQ(XPLMFindDataRef("test/ints"), nullptr);
    // The handle taken before Reset now reads zero elements, the same as a null dataref.
    EXPECT_EQ(XPLMGetDatavi(ints, nullptr, 0, 0), 0) << "a stale handle reads as null";
    // Once removed, the name can be created again with a different type.
    EXPECT_TRUE(XSim::CreateDataRef("test/ints", XSim::DataType::Float, 1)) << "free again";
}

// The type is given as text, either int, float or an array such as int[4]. An empty value leaves
// zeros, and a short list fills from element 0, so 10, 20.5 into float[3] gives 10, 20.5, 0.
TEST_F(WorldTest, ScenarioDatarefsAreCreatedWithTheirTypeAndValue) {
    struct Case {
        const char* name;
        const char* type;
        const char* value;
        XPLMDataTypeID xplmType;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"test/count", "int", "", xplmType_Int, {0}},
        {"test/needle", "float", "1.5", xplmType_Float, {1.5}},
        {"test/temperatures", "float[3]", "10, 20.5", xplmType_FloatArray, {10, 20.5, 0}},
        {"test/switches", "int[4]", "1,0,1,1", xplmType_IntArray, {1, 0, 1, 1}},
        {"test/empty", "int[0]", "", xplmType_IntArray, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        ASSERT_TRUE(XSim::CreateDataRefFromText(c.name, c.type, c.value, &error)) << error;
        EXPECT_EQ(XPLMGetDataRefTypes(XPLMFindDataRef(c.name)), c.xplmType);
        std::vector<double> values;
        ASSERT_TRUE(XSim::GetDataValues(c.name, &values));
        EXPECT_EQ(values, c.values);
    }
    // Read through the plugin API, the created float returns exactly 1.5f.
    EXPECT_FLOAT_EQ(XPLMGetDataf(XPLMFindDataRef("test/needle")), 1.5f);
    EXPECT_TRUE(recorder.writes.empty()) << "the scenario's values are not the plugin's writes";
}

// A command name such as com1_standy_flip counts as existing, and a name with brackets is refused.
// Since no test/a remains even when only the value was wrong, the value is checked before anything
// is created.
TEST_F(WorldTest, BadScenarioDatarefsAreRefusedAndNothingIsCreated) {
    const struct {
        const char* name;
        const char* type;
        const char* value;
        const char* message;
    } cases[] = {
        {"sim/cockpit/radios/com1_freq_hz", "int", "", "exists already"},
        {"sim/radios/com1_standy_flip", "int", "", "exists already"},
        {"", "int", "", "bad dataref name"},
        {"test/a[1]", "int", "", "bad dataref name"},
        {"test/a", "double", "", "bad dataref type 'double'"},
        {"test/a", "int[]", "", "bad dataref type"},
        {"test/a", "float[1048577]", "", "bad dataref type"},
        {"test/a", "float[-1]", "", "bad dataref type"},
        {"test/a", "int", "1.5", "bad value '1.5'"},
        {"test/a", "int", "1,2", "takes one value"},
        {"test/a", "float[2]", "1,2,3", "too many values"},
        {"test/a", "float", "x", "bad value 'x'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.type + " " + c.value);
        std::string error;
        EXPECT_FALSE(XSim::CreateDataRefFromText(c.name, c.type, c.value, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    EXPECT_FALSE(XSim::HasDataRef("test/a"));
}

// StartRamp takes a target, the end value, a duration and a start time, and values move only when
// StepRamps(now) runs. The needle goes from 10 to 20 over 100 starting at 1000, so at 1020 it
// reads 10 + 10 * 20 / 100 = 12. The count reads 0.6, shown as 1, at 1020 and 1.5, shown as 2, at
// 1050. The row element goes from 2 to -2 over 40, so it reads 0 at 1020 and holds -2 from 1040
// onward.
TEST_F(WorldTest, ARampMovesOneNumberInAStraightLineAtEachStep) {
    ASSERT_TRUE(XSim::CreateDataRefFromText("test/needle", "float", "10", nullptr));
    ASSERT_TRUE(XSim::CreateDataRefFromText("test/count", "int", "0", nullptr));
    ASSERT_TRUE(XSim::CreateDataRefFromText("test/row", "float[3]", "1,2,3", nullptr));
    std::string error;
    ASSERT_TRUE(XSim::StartRamp("test/needle", "20", 100, 1000, &error)) << error;
    ASSERT_TRUE(XSim::StartRamp("test/count", "3", 100, 1000, &error)) << error;
    ASSERT_TRUE(XSim::StartRamp("test/row[1]", "-2", 40, 1000, &error)) << error;
    EXPECT_EQ(Value("test/needle"), 10) << "nothing moves before a step";
    struct Step {
        uint64_t now;
        double needle;
        double count;  // rounded to the nearest whole number
        double row1;
    };
    const Step steps[] = {
        {1000, 10, 0, 2},  {1020, 12, 1, 0},  {1050, 15, 2, -2},
        {1090, 19, 3, -2}, {1100, 20, 3, -2}, {1200, 20, 3, -2},
    };
    // Each step sets values from the absolute time given, and once a ramp's end is reached it
    // holds the end value.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.now);
        XSim::StepRamps(step.now);
        EXPECT_FLOAT_EQ(Value("test/needle"), step.needle);
        EXPECT_EQ(Value("test/count"), step.count);
        EXPECT_EQ(Value("test/row", 1), step.row1);
        EXPECT_EQ(Value("test/row", 0), 1) << "the other elements stay";
    }
    // Ended: setting by hand is not undone by a later step.
    Set("test/needle 5");
    // The needle's ramp ended at 1100, so this step no longer touches the needle.
    XSim::StepRamps(1300);
    EXPECT_EQ(Value("test/needle"), 5);
    EXPECT_TRUE(recorder.writes.empty()) << "ramps are the world's own changes";
}

// A manual Set cancels the ramp on that dataref, and a second StartRamp on the same target drops
// the first.
TEST_F(WorldTest, ASetEndsTheRampAndANewRampReplacesTheOld) {
    ASSERT_TRUE(XSim::CreateDataRefFromText("test/needle", "float", "0", nullptr));
    ASSERT_TRUE(XSim::StartRamp("test/needle", "100", 1000, 0, nullptr));
    // Halfway through a 1000-long ramp from 0 to 100 gives 50.
    XSim::StepRamps(500);
    EXPECT_EQ(Value("test/needle"), 50);
    Set("test/needle 7");
    XSim::StepRamps(600);
    EXPECT_EQ(Value("test/needle"), 7) << "the set ends the ramp";

    ASSERT_TRUE(XSim::StartRamp("test/needle", "100", 1000, 600, nullptr));
    // The replacement ramp starts from the value at that moment, and its zero duration reaches the
    // end value at the first step at or after 700.
    ASSERT_TRUE(XSim::StartRamp("test/needle", "-3", 0, 700, nullptr));  // from 7 at once
    XSim::StepRamps(700);
    EXPECT_EQ(Value("test/needle"), -3);
    // At 1600 the first ramp would have reached 100, so -3 shows that ramp was dropped.
    XSim::StepRamps(1600);
    EXPECT_EQ(Value("test/needle"), -3) << "the first ramp was replaced";

    // A built-in dataref ramps the same way, and Reset ends every ramp.
    const double start = Value("sim/cockpit/autopilot/altitude");
    ASSERT_TRUE(XSim::StartRamp("sim/cockpit/autopilot/altitude", "20000", 100, 0, nullptr));
    XSim::StepRamps(50);
    // A step at 50 of a 100-long ramp lands on the midpoint between the start value and 20000.
    EXPECT_EQ(Value("sim/cockpit/autopilot/altitude"), (start + 20000) / 2);
    XSim::Reset();
    // After Reset, the value is back at its start and this later step does not resume the ramp.
    XSim::StepRamps(100);
    EXPECT_EQ(Value("sim/cockpit/autopilot/altitude"), start);
}

// A ramp needs one numeric value: either a scalar or a single element written as name[i]. A whole
// array is refused, even one of size zero, and so are bytes, out-of-range indexes, lists and
// values that do not suit the type.
TEST_F(WorldTest, BadRampsAreRefusedAndChangeNothing) {
    ASSERT_TRUE(XSim::CreateDataRefFromText("test/row", "float[2]", "1,2", nullptr));
    ASSERT_TRUE(XSim::CreateDataRef("test/bytes", XSim::DataType::Bytes, 2));
    ASSERT_TRUE(XSim::CreateDataRefFromText("test/none", "float[0]", "", nullptr));
    const struct {
        const char* target;
        const char* value;
        const char* message;
    } cases[] = {
        {"test/nothing", "1", "unknown dataref 'test/nothing'"},
        {"test/row", "1", "is an array: ramp one element, 'test/row[i]'"},
        {"test/row[2]", "1", "index 2 out of range"},
        {"test/bytes[0]", "1", "holds bytes"},
        {"test/none", "1", "is an array"},
        {"sim/cockpit/radios/com1_freq_hz", "118.5", "bad value '118.5'"},
        {"test/row[0]", "1,2", "takes one value"},
        {"test/row[0]", "up", "bad value 'up'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        std::string error;
        EXPECT_FALSE(XSim::StartRamp(c.target, c.value, 100, 0, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // A step far past every case's duration shows that no refused ramp was registered.
    XSim::StepRamps(1000);
    EXPECT_EQ(Value("test/row", 0), 1);
    EXPECT_EQ(Value("test/row", 1), 2);
}

// Reset restores built-in values after a command, a list assignment, an aircraft change and a
// frame. It keeps the handles returned by XPLMFindDataRef and XPLMFindCommand, so handles taken
// before Reset stay valid.
TEST_F(WorldTest, ResetRestoresStartValuesAndKeepsHandles) {
    XPLMDataRef com1 = XPLMFindDataRef("sim/cockpit/radios/com1_freq_hz");
    XPLMCommandRef flip = XPLMFindCommand("sim/radios/com1_standy_flip");
    XPLMCommandOnce(flip);
    Set("sim/flightmodel2/gear/deploy_ratio 0,0,0");
    XSim::SetUserAircraft("a.acf", "Aircraft/a.acf");
    XSim::RunFrame(0.02f);
    XSim::Reset();
    EXPECT_EQ(XPLMFindDataRef("sim/cockpit/radios/com1_freq_hz"), com1);
    EXPECT_EQ(XPLMFindCommand("sim/radios/com1_standy_flip"), flip);
    // Whatever the flip command and the frame changed, com1 is back at its start value of 11800.
    EXPECT_EQ(XPLMGetDatai(com1), 11800);
    EXPECT_EQ(Value("sim/flightmodel2/gear/deploy_ratio", 2), 1);
    // The buffer starts as "x" so that a call which left it untouched would fail. After Reset, the
    // user aircraft's file name reads empty, and a null path pointer is accepted.
    char name[256] = "x";
    XPLMGetNthAircraftModel(0, name, nullptr);
    EXPECT_STREQ(name, "");
}

// Commands and datarefs are looked up separately, so a name of one kind is unknown as the other.
TEST_F(WorldTest, HostQueriesAnswerForKnownNamesOnly) {
    EXPECT_TRUE(XSim::HasCommand("sim/radios/com1_standy_flip"));
    EXPECT_FALSE(XSim::HasCommand("sim/cockpit/radios/com1_freq_hz"));
    EXPECT_TRUE(XSim::HasDataRef("sim/cockpit/radios/com1_freq_hz"));
    EXPECT_FALSE(XSim::HasDataRef("sim/radios/com1_standy_flip"));
    std::vector<double> values = {42};
    // A failed lookup leaves the output untouched and accepts null output pointers.
    EXPECT_FALSE(XSim::GetDataValues("sim/nothing", &values));
    EXPECT_EQ(values, std::vector<double>{42});
    EXPECT_FALSE(XSim::GetDataType("sim/nothing", nullptr, nullptr));
    // DataRefNames lists the built-in datarefs in sorted order.
    std::vector<std::string> names = XSim::DataRefNames();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_NE(std::find(names.begin(), names.end(), "sim/cockpit/radios/transponder_code"),
              names.end());
}

}  // namespace
}  // namespace Orv::Test
