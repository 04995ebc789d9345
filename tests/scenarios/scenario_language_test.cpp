// The scenario language's parser: the forms of the commands that create and
// move datarefs, checked before anything runs.
#include <gtest/gtest.h>

#include <string>

#include "sim/host/scenario.h"

namespace Orv::Host {
namespace {

TEST(ScenarioLanguage, DatarefAndRampArgumentsAreReadWhenParsed) {
    Scenario scenario;
    std::string error;
    // The value text after the type is kept with its inner spacing ("1, 2 ,3"); the spaces around
    // it and the # comment are dropped.
    ASSERT_TRUE(
        ParseScenario("dataref test/a float[3]  1, 2 ,3  # three\n"
                      "dataref test/b int\n"
                      "ramp test/a[1] -4.5 250\n",
                      "s.scn", &scenario, &error))
        << error;
    ASSERT_EQ(scenario.commands.size(), 3u);
    EXPECT_EQ(scenario.commands[0].value, "1, 2 ,3");
    // A dataref given without a value gets an empty value string.
    EXPECT_EQ(scenario.commands[1].value, "");
    // For ramp, only the milliseconds are held in numbers; the value -4.5 is not among them.
    EXPECT_EQ(scenario.commands[2].numbers, (std::vector<int64_t>{250}));
}

TEST(ScenarioLanguage, BadDatarefAndRampFormsAreRefusedWithTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"dataref test/a", "s.scn:1: dataref takes a name, a type and an optional value"},
        {"dataref test/a double",
         "s.scn:1: bad dataref type 'double': it is int, float, int[N] "
         "or float[N]"},
        {"dataref test/a int[]", "s.scn:1: bad dataref type 'int[]'"},
        {"dataref test/a float[x]", "s.scn:1: bad dataref type 'float[x]'"},
        {"dataref test/a float[1048577]", "s.scn:1: bad dataref type 'float[1048577]'"},
        {"dataref test/a float[2", "s.scn:1: bad dataref type 'float[2'"},
        {"\nramp test/a 1", "s.scn:2: ramp takes a name, a value and milliseconds"},
        {"ramp test/a 1 2 3", "s.scn:1: ramp takes a name, a value and milliseconds"},
        {"ramp test/a 1 -5", "s.scn:1: bad milliseconds '-5'"},
        {"ramp test/a 1 4294967296", "s.scn:1: bad milliseconds '4294967296'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Scenario scenario;
        std::string error;
        EXPECT_FALSE(ParseScenario(c.text, "s.scn", &scenario, &error));
        // Only the expected prefix is compared, so the parser may add more text after it.
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << error;
    }
}

}  // namespace
}  // namespace Orv::Host
