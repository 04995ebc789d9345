/*
 * Tests of the core utilities. The integer and decimal text formats are compared against the C
 * library's bounded print, and float-to-integer truncation against its range ends. They also cover
 * ASCII-only lower-casing, the profile folder lookup and its trace, key-name strings turned into
 * recorded input events, and the pause and resume signals sent through named events.
 */
#include "plugin/core/digit_format.h"
#include "plugin/core/folders.h"
#include "plugin/core/handover.h"
#include "plugin/core/key_input.h"
#include "plugin/core/lower_case.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <limits>

#include "common/handover_events.h"
#include "platform/keyboard.h"
#include "platform/named_events.h"
#include "platform/sync.h"
#include "plugin/core/sim_bindings.h"
#include "tests/unit/trace_fixture.h"
#include "tests/unit/xplane_recorder.h"

namespace Orv::Test {
namespace {

// One row of the EveryFormat table: the value, the numeric format code passed as it stands, and
// the exact text expected back.
struct IntCase {
    int32_t value;
    int32_t format;
    std::string text;
};

// The integer formats give what the C library's bounded print gives, for
// every value around the digit counts and at the ends of the range.
TEST(ConvertIntValueToStringTest, IntegerFormatsAsTheBoundedPrint) {
    // Pairs each named format with the print pattern it must match; dark is how many leading
    // characters are then overwritten with 0x7F.
    struct Format {
        int32_t format;
        const char* print;
        int dark;  // leading characters left dark
    };
    const Format formats[] = {{UTILITY::DigitFormat::kPlain, "%d", 0},
                              {UTILITY::DigitFormat::kRightAligned5, "%5d", 0},
                              {UTILITY::DigitFormat::kTwoDarkThreeDigits, "%05d", 2},
                              {UTILITY::DigitFormat::kZeroPadded3, "%03d", 0},
                              {UTILITY::DigitFormat::kOneDarkFourDigits, "%05d", 1},
                              {UTILITY::DigitFormat::kZeroPadded4, "%04d", 0}};
    // Both range ends and their neighbours, a stride-7 sweep over ±120000 that crosses every
    // digit-count boundary, and every value from -10 to 10.
    std::vector<int32_t> values = {INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 1};
    for (int32_t v = -120000; v <= 120000; v += 7)
        values.push_back(v);
    for (int32_t v = -10; v <= 10; ++v)
        values.push_back(v);
    for (const Format& f : formats) {
        for (int32_t v : values) {
            char expected[7] = {};
            // A buffer size of 6 keeps at most five characters, so "%d" of 1234567 gives "12345",
            // the truncation the format must reproduce.
            std::snprintf(expected, 6, f.print, v);
            // For example kTwoDarkThreeDigits of 118: "%05d" gives "00118", and the first two
            // characters become 0x7F, so the result is "\x7f\x7f118".
            for (int i = 0; i < f.dark; ++i)
                expected[i] = 0x7F;
            ASSERT_EQ(UTILITY::ConvertIntValueToString(v, f.format), std::string(expected))
                << f.print << " " << v;
        }
    }
}

// The formats with a decimal point give what the C library's bounded print
// of the float gives, rounding included.
TEST(ConvertIntValueToStringTest, DecimalFormatsAsTheBoundedPrint) {
    std::vector<int32_t> values = {INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 1, 0, -1, 1};
    for (int32_t v = -300000; v <= 300000; v += 3)
        values.push_back(v);
    for (int32_t v = 11800; v <= 13700; ++v)  // every radio frequency
        values.push_back(v);
    // Values 1, 4, 13, 40 and so on, each three times the last plus one, reach every order of
    // magnitude. The counter is 64-bit so the step past INT32_MAX cannot overflow.
    for (int64_t v = 1; v < INT32_MAX; v = v * 3 + 1)
        values.push_back(static_cast<int32_t>(v));
    for (int32_t v : values) {
        char hundredths[7] = {};
        // The value is divided as a float before widening, so float rounding shows up as it would
        // in the code under test. The size of 7 keeps six characters: 123456 prints "1234.56" and
        // is cut to "1234.5".
        std::snprintf(hundredths, 7, "%.2f", static_cast<double>(static_cast<float>(v) / 100.0f));
        ASSERT_EQ(UTILITY::ConvertIntValueToString(v, UTILITY::DigitFormat::kHundredths),
                  std::string(hundredths))
            << v;
        char tenths[7] = {};
        // Zero-padded to width 6 with one decimal: 118 gives "0011.8" and -5 gives "-000.5".
        std::snprintf(tenths, 7, "%0*.1f", 6, static_cast<double>(static_cast<float>(v) / 10.0f));
        ASSERT_EQ(UTILITY::ConvertIntValueToString(v, UTILITY::DigitFormat::kTenthsZeroPadded6),
                  std::string(tenths))
            << v;
    }
}

// The codes are passed as raw numbers; 8 and -1 are outside the known formats and must give an
// empty string.
TEST(ConvertIntValueToStringTest, EveryFormat) {
    const std::string dark2 = "\x7f\x7f";
    const IntCase cases[] = {
        {118, 0, "118"},
        {-5, 0, "-5"},
        {1234567, 0, "12345"},
        {118, 1, "  118"},
        {-5, 1, "   -5"},
        {7, 1, "    7"},
        {118, 2, dark2 + "118"},
        {-5, 2, dark2 + "005"},
        {12345, 2, dark2 + "345"},
        {118, 3, "118"},
        {-5, 3, "-05"},
        {12345, 3, "12345"},
        {118, 4,
         "\x7f"
         "0118"},
        {-5, 4,
         "\x7f"
         "0005"},
        {123456, 4,
         "\x7f"
         "2345"},
        {118, 5, "0118"},
        {-5, 5, "-005"},
        {118, 6, "1.18"},
        {-5, 6, "-0.05"},
        {11805, 6, "118.05"},
        {123456, 6, "1234.5"},
        {118, 7, "0011.8"},
        {-5, 7, "-000.5"},
        {1234, 7, "0123.4"},
        {118, 8, ""},
        {118, -1, ""},
    };
    for (const IntCase& c : cases)
        EXPECT_EQ(UTILITY::ConvertIntValueToString(c.value, c.format), c.text)
            << c.value << " format " << c.format;
}

// Truncation goes toward zero and saturates at the int32 ends. Infinity maps to INT32_MAX and NaN
// to 0; -2^31 is exactly representable, so it lands on INT32_MIN.
TEST(TruncateToIntTest, TowardZeroAndWithinRange) {
    const struct {
        float value;
        int32_t result;
    } cases[] = {
        {45.9f, 45},
        {-0.9f, 0},
        {-5.7f, -5},
        {2147483520.0f, 2147483520},  // the largest float below 2^31
        {2147483648.0f, INT32_MAX},
        {1e20f, INT32_MAX},
        {-2147483648.0f, INT32_MIN},
        {-1e20f, INT32_MIN},
        {std::numeric_limits<float>::infinity(), INT32_MAX},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UTILITY::TruncateToInt(c.value), c.result) << c.value;
}

TEST(ConvertStringToLowerTest, OnlyAsciiLettersChange) {
    EXPECT_EQ(UTILITY::ConvertStringToLower(std::string("Aircraft/HELICOPTERS/Bell 206.acf")),
              "aircraft/helicopters/bell 206.acf");
    // Only ASCII capitals change: the accented wide character at the end stays as it is.
    EXPECT_EQ(UTILITY::ConvertStringToLower(std::wstring(L"\\\\?\\HID#VID_1234&PID_ABCD\u00C9")),
              L"\\\\?\\hid#vid_1234&pid_abcd\u00C9");
    EXPECT_EQ(UTILITY::ConvertStringToLower(std::string()), "");
}

class UtilityTraceTest : public TraceFixture {};

TEST_F(UtilityTraceTest, ProfileFolderIsBesideThePublicDocuments) {
    Attach(3, 0x400);
    Sim::SetPublicDocumentsFolder(L"C:\\Users\\Public\\Documents");
    EXPECT_EQ(UTILITY::GetProfileFolder(), L"C:\\Users\\Public\\Documents\\Trimwise Profiles");
    // With the public documents folder unset, the lookup fails and returns an empty path. Clear()
    // drops the first call's trace, so only the failing call's entry, failure and exit lines are
    // compared.
    Sim::SetPublicDocumentsFolder(L"");
    Clear();
    EXPECT_EQ(UTILITY::GetProfileFolder(), L"");
    EXPECT_EQ(
        TextsAfterAttach(),
        (std::vector<std::wstring>{L">>Orv::UTILITY::GetProfileFolder",
                                   L"    Failed in calling SHGetKnownFolderPath due to 0x80004005",
                                   L"<<Orv::UTILITY::GetProfileFolder"}));
}

class SimulateInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Drains any input recorded before this test, so each case sees only its own events.
        CSimBindings::Initialize();
        Sim::TakeRecordedInput();
    }
    static uint16_t Scan(uint32_t vk) {
        // Maps a virtual key to its scan code through the platform keyboard, as the code under
        // test must.
        return static_cast<uint16_t>(Platform::Keyboard().MapVirtualKey(vk, 0));
    }
    XPlaneRecorder xplane;
};

TEST_F(SimulateInputTest, KeysGoOutInListOrder) {
    struct Case {
        const char* keys;
        std::vector<uint32_t> codes;
    };
    // Names are matched without regard to case and with spaces ignored. Each name that is no key,
    // including an empty one after a trailing "+", yields one event with code 0.
    const Case cases[] = {
        {"control + shift + f1", {0x11, 0x10, 0x70}},
        {" Shift ", {0x10}},
        {"f 1", {0x70}},
        {"ctrl", {0}},  // VK_CTRL is no key name
        {"", {0}},
        {"a+", {0x41, 0}},
        {"w", {0x57}},
    };
    for (const Case& c : cases) {
        for (bool pressed : {true, false}) {
            UTILITY::SimulateInput(c.keys, pressed);
            auto events = Sim::TakeRecordedInput();
            ASSERT_EQ(events.size(), c.codes.size()) << c.keys;
            for (size_t i = 0; i < events.size(); ++i) {
                // Each event carries only a scan code; the flags differ between press and release,
                // and time and extra info stay zero.
                EXPECT_EQ(events[i].virtualKey, 0);
                EXPECT_EQ(events[i].scanCode, Scan(c.codes[i])) << c.keys << " #" << i;
                EXPECT_EQ(events[i].flags, pressed ? 0x8u : 0xAu);
                EXPECT_EQ(events[i].time, 0u);
                EXPECT_EQ(events[i].extraInfo, 0u);
            }
        }
    }
    // Checks that the mapping itself works and maps 0 to 0, so the entries with code 0 expect scan
    // code 0.
    EXPECT_NE(Scan(0x11), 0);
    EXPECT_EQ(Scan(0), 0);
}

class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override { Sim::Reset(Sim::TimeMode::Virtual); }
};

TEST_F(HandOverTest, SignalsTheServiceEventsWhenTheyExist) {
    std::vector<std::pair<std::wstring, bool>> seen;
    // Records each attempt to open a named event and whether it succeeded.
    Sim::SetNamedEventObserver(
        [&](const std::wstring& name, bool opened) { seen.emplace_back(name, opened); });
    UTILITY::PauseResumeGlassLinkService(true);  // no service program: nothing happens
    // Creating the two events stands in for the running service program.
    Platform::Handle pause = Platform::NamedEvents().CreateEvent(false, false, kPauseEventName);
    Platform::Handle resume = Platform::NamedEvents().CreateEvent(false, false, kResumeEventName);
    UTILITY::PauseResumeGlassLinkService(true);
    EXPECT_TRUE(Sim::NamedEventSignalled(kPauseEventName));
    EXPECT_FALSE(Sim::NamedEventSignalled(kResumeEventName));
    UTILITY::PauseResumeGlassLinkService(false);
    EXPECT_TRUE(Sim::NamedEventSignalled(kResumeEventName));
    Sim::SetNamedEventObserver(nullptr);
    Platform::Sync().CloseHandle(pause);
    Platform::Sync().CloseHandle(resume);
    ASSERT_FALSE(seen.empty());
    // The first open, made before the events existed, failed; the last, the resume event,
    // succeeded.
    EXPECT_EQ(seen.front(), std::make_pair(std::wstring(kPauseEventName), false));
    EXPECT_EQ(seen.back(), std::make_pair(std::wstring(kResumeEventName), true));
}

}  // namespace
}  // namespace Orv::Test
