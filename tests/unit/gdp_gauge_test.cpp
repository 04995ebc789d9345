// A gauge of the gauge display panel: its variables read from datarefs by
// their name forms, the threshold that marks it changed, and the actions of
// its soft buttons.
#include "plugin/gauges/gauge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/keyboard.h"
#include "platform/sim/sim_platform.h"
#include "plugin/core/sim_bindings.h"
#include "sim/xplane/world.h"
#include "tests/ports/port_test_support.h"
#include "tests/unit/xplane_recorder.h"

namespace Orv::Test {
namespace {

namespace fs = std::filesystem;

class GdpGaugeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(com_.succeeded());
        CSimBindings::Initialize();
    }

    // A gauge whose one element's rotation reads these variables.
    std::wstring GaugeFile(const std::string& script) {
        std::ofstream(folder_.Native("g.xml")) << "<Gauge Name='G'><Element><Rotate><Value>"
                                               << script << "</Value></Rotate></Element></Gauge>";
        return folder_.File(L"g.xml");
    }
    void Set(const std::string& assignment) {
        std::string error;
        ASSERT_TRUE(XSim::SetDataFromText(assignment, &error)) << error;
    }

    Platform::ComScope com_;
    XPlaneRecorder recorder_;  // resets the world
    PortTest::TempFolder folder_{"orv-gdp-gauge"};
    CGDPanel::ButtonSlot slots_[12];
};

TEST_F(GdpGaugeTest, VariablesReadTheirDatarefsByTheNameForms) {
    ASSERT_TRUE(XSim::CreateDataRef("test/float", XSim::DataType::Float, 1));
    ASSERT_TRUE(XSim::CreateDataRef("test/farr", XSim::DataType::FloatArray, 4));
    ASSERT_TRUE(XSim::CreateDataRef("test/int", XSim::DataType::Int, 1));
    ASSERT_TRUE(XSim::CreateDataRef("test/iarr", XSim::DataType::IntArray, 4));
    Set("test/float 2.5");
    Set("test/farr 10,11,12,13");
    Set("test/int 7");
    Set("test/iarr 20,21,22,23");
    CGDPanel::CGauge gauge;
    ASSERT_EQ(gauge.Initialize(GaugeFile("(A:test/float,number) (A:test/farr:1,number) "
                                         "(A:test/int:n,number) (A:test/iarr:n2,number) "
                                         "(A:test/farr:x,number) (A:test/farr,number) "
                                         "(A:no/such/ref,number) (A:test/farr:9,number) "
                                         "(A:test/iarr:n 3,number)"),
                               slots_),
              1);
    EXPECT_EQ(gauge.Update(), 1);
    const std::vector<float> expected = {
        2.5f,   // path: the float
        11.0f,  // path:index: element 1 of the float array
        7.0f,   // path:n: the int
        22.0f,  // path:nindex: element 2 of the int array
        10.0f,  // path:x: atoi gives 0, element 0
        10.0f,  // a float array by its path: the float reads 0, then element 0
        0.0f,   // no dataref
        0.0f,   // past the array's end
        23.0f,  // atoi skips the blank
    };
    EXPECT_EQ(gauge.Store().current, expected);
    EXPECT_EQ(gauge.Store().working, expected);
    // A float that reads exactly 0 is read again as element 0 of a float
    // array of the same name, which gives 0 again.
    Set("test/float 0");
    EXPECT_EQ(gauge.Update(), 1);
    EXPECT_EQ(gauge.Store().current[0], 0.0f);
}

TEST_F(GdpGaugeTest, OnlyMovesBeyondTheThresholdMarkAChange) {
    ASSERT_TRUE(XSim::CreateDataRef("test/v", XSim::DataType::Float, 1));
    CGDPanel::CGauge gauge;
    ASSERT_EQ(gauge.Initialize(GaugeFile("(A:test/v,number)"), slots_), 1);
    Set("test/v 1");
    EXPECT_EQ(gauge.Update(), 1);
    EXPECT_EQ(gauge.Update(), 0);      // nothing moved
    gauge.Store().working[0] = 99.0f;  // a script's write
    Set("test/v 1.004");
    EXPECT_EQ(gauge.Update(), 0);
    EXPECT_EQ(gauge.Store().current[0], 1.0f);
    EXPECT_EQ(gauge.Store().working[0], 99.0f);  // kept: nothing changed
    Set("test/v 1.006");
    EXPECT_EQ(gauge.Update(), 1);
    EXPECT_FLOAT_EQ(gauge.Store().current[0], 1.006f);
    EXPECT_FLOAT_EQ(gauge.Store().working[0], 1.006f);  // overwritten by the change
    Set("test/v 1.002");
    EXPECT_EQ(gauge.Update(), 0);
}

TEST_F(GdpGaugeTest, AGaugeThatDoesNotLoadHasNoDocument) {
    CGDPanel::CGauge gauge;
    std::ofstream(folder_.Native("bad.xml")) << "<Panel/>";
    EXPECT_EQ(gauge.Initialize(folder_.File(L"bad.xml"), slots_), 0);
    EXPECT_EQ(gauge.Document(), nullptr);
    EXPECT_EQ(gauge.Initialize(folder_.File(L"missing.xml"), slots_), 0);
    EXPECT_EQ(gauge.Document(), nullptr);
}

TEST_F(GdpGaugeTest, SoftButtonsRunTheirActionKindOnPressAndRelease) {
    auto slot = [this](int id, const wchar_t* action, int kind) {
        CGDPanel::ButtonSlot& s = slots_[id - 1];
        s.id = static_cast<uint8_t>(id);
        s.name = L"L" + std::to_wstring(id);
        s.action = action;
        s.kind = kind;
    };
    slot(1, L"xplm_key_gear", 1);
    slot(2, L"xplm_joy_start_0", 2);
    slot(3, L"sim/radios/com1_standy_flip", 3);
    slot(4, L"CONTROL+A", 4);
    slot(5, L"gear down", 5);
    slot(6, L"sim/radios/com1_standy_flip", 0);  // an unknown Type
    slot(7, L"sim/no/such/command", 3);
    slot(12, L"xplm_key_pause", 1);
    CGDPanel::CGauge gauge;
    ASSERT_EQ(gauge.Initialize(GaugeFile("1"), slots_), 1);
    const GaugeDocument& document = *gauge.Document();
    EXPECT_EQ(document.buttonEvents.size(), 8u);
    Sim::TakeRecordedInput();

    for (int id : {1, 2, 3, 4, 5, 6, 7, 12, 8}) {
        document.FireButtonEvent(id, 1);
        document.FireButtonEvent(id, 0);
    }
    const auto& names = CSimBindings::Instance()->KeyStrokeTable;
    EXPECT_EQ(recorder_.keys,
              (std::vector<int>{names.at("xplm_key_gear"), names.at("xplm_key_pause")}));
    const int start0 = CSimBindings::Instance()->JoystickButtonTable.at("xplm_joy_start_0");
    EXPECT_EQ(recorder_.buttons, (std::vector<std::pair<int, int>>{{start0, 1}, {start0, 0}}));
    EXPECT_EQ(recorder_.commands, std::vector<std::string>{"sim/radios/com1_standy_flip"});
    EXPECT_EQ(recorder_.spoken, std::vector<std::string>{"gear down"});
    std::vector<Platform::KeyEvent> input = Sim::TakeRecordedInput();
    ASSERT_EQ(input.size(), 4u);  // control and A down, then up, by scan codes
    EXPECT_EQ(input[0].scanCode, 0x1D);
    EXPECT_EQ(input[1].scanCode, 0x1E);
    EXPECT_EQ(input[0].flags & Platform::kKeyEventKeyUp, 0u);
    EXPECT_EQ(input[2].flags & Platform::kKeyEventKeyUp, Platform::kKeyEventKeyUp);
}

TEST_F(GdpGaugeTest, ActionTextsGoInTheSystemCodePageCutAt259Bytes) {
    CGDPanel::ButtonSlot& s = slots_[0];
    s.id = 1;
    s.kind = 5;
    s.action = L"H\u00f6he " + std::wstring(300, L'x');
    CGDPanel::CGauge gauge;
    ASSERT_EQ(gauge.Initialize(GaugeFile("1"), slots_), 1);
    gauge.Document()->FireButtonEvent(1, 1);
    ASSERT_EQ(recorder_.spoken.size(), 1u);
    EXPECT_EQ(recorder_.spoken[0], "H\xF6he " + std::string(254, 'x'));
}

}  // namespace
}  // namespace Orv::Test
