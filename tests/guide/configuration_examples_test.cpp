// The example configuration files of the guide (docs/guide/examples), read by
// the plugin's own readers: each gives what docs/guide/configuration.md says
// it gives, and none of them makes a reader complain.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/device_ids.h"
#include "platform/com.h"
#include "platform/keyboard.h"
#include "platform/sim/sim_devices.h"
#include "platform/sim/sim_platform.h"
#include "platform/xml.h"
#include "plugin/core/lower_case.h"
#include "plugin/core/sim_bindings.h"
#include "plugin/gauges/gauge.h"
#include "plugin/gauges/gdp_panel.h"
#include "plugin/glasslink/z7hotas_panel.h"
#include "plugin/panels/wap_panel.h"
#include "tests/guide/guide_markdown.h"
#include "tests/ports/port_test_support.h"
#include "tests/unit/trace_fixture.h"
#include "tests/unit/xplane_recorder.h"

namespace Orv::Test::Guide {
namespace {

namespace fs = std::filesystem;

const fs::path kRoot = ORV_SOURCE_DIR;
const fs::path kExamples = kRoot / "docs/guide/examples";

std::unique_ptr<Platform::IXmlDocument> LoadDocument(const fs::path& file) {
    std::unique_ptr<Platform::IXmlDocument> document;
    EXPECT_EQ(Platform::Xml().CreateDocument(&document), Platform::kSOk);
    if (!document)
        return nullptr;
    bool loaded = false;
    document->Load(file.wstring(), &loaded);
    EXPECT_TRUE(loaded) << file;
    return document;
}

class ConfigurationExampleTest : public TraceFixture {
protected:
    void SetUp() override {
        TraceFixture::SetUp();
        Sim::ResetDevices();
        Attach(1, 0xFFF);  // every keyword of the plugin
    }
    void TearDown() override {
        TraceFixture::TearDown();
        Sim::ResetDevices();
    }
    // What a reader reports about a file is at level 1; an example has none.
    void ExpectNoComplaint() {
        for (const Sim::TraceRecord& r : records_)
            if (r.level == TRACE_LEVEL_FAILURE)
                ADD_FAILURE() << Sim::ToUtf8(r.text);
    }
};

// ---- WapProgramming.xml ---------------------------------------------------------

using Lenses = std::map<std::wstring, std::pair<LensColour, int32_t>>;

// A public Documents folder whose "Trimwise Profiles" holds the text as
// WapProgramming.xml, made the one the plugin reads.
class ProfileFolder {
public:
    explicit ProfileFolder(const std::string& text) : documents_("orv-guide-wap") {
        fs::create_directories(Profiles());
        std::ofstream(Profiles() / "WapProgramming.xml", std::ios::binary) << text;
        Sim::SetPublicDocumentsFolder(documents_.Path().wstring());
    }
    fs::path Profiles() const { return documents_.Path() / "Trimwise Profiles"; }

private:
    PortTest::TempFolder documents_;
};

std::string ReadText(const fs::path& file) {
    bool found = false;
    return ReadWholeFile(file.string(), &found);
}

// The lens programming an annunciator with this serial number takes from the
// programming file in the profile folder.
Lenses ProgramAnnunciator(const std::wstring& serial) {
    Sim::VirtualHidDevice device;
    device.vendorId = VENDOR_ID_PANELS;
    device.productId = PRODUCT_ID_WAP;
    device.serial = serial;
    device.reportDescriptor = Sim::PanelReportDescriptor(0, 7);
    Sim::DeviceId id = Sim::PlugDevice(device);
    CWAPanel panel(UTILITY::ConvertStringToLower(Sim::HidInterfacePath(id)));
    EXPECT_TRUE(panel.Initialize());
    Lenses lenses;
    for (const auto& [name, tile] : panel.Tiles())
        if (tile->lense != -1 || tile->colour != LensColour::None)
            lenses[name] = {tile->colour, tile->lense};
    panel.Uninitialize();
    Sim::UnplugDevice(id);
    return lenses;
}

TEST_F(ConfigurationExampleTest, WapProgrammingLightsEachPanelAsTheGuideSays) {
    ProfileFolder profile(ReadText(kExamples / "WapProgramming.xml"));

    constexpr LensColour G = LensColour::Green, R = LensColour::Red, A = LensColour::Amber;
    // Every lens used once; the Lense elements without a Colour are green,
    // the colour of the Lense before them.
    const Lenses single = {
        {L"MasterWarning", {R, 0}}, {L"MasterCaution", {A, 1}}, {L"EngineFire", {R, 2}},
        {L"OilPressure", {R, 3}},   {L"StallWarning", {R, 4}},  {L"DoorWarning", {R, 5}},
        {L"GearUnsafe", {R, 6}},    {L"EngineOilTemp", {A, 7}}, {L"LowPressure", {A, 8}},
        {L"FuelLow", {A, 9}},       {L"LeftFuelLow", {A, 10}},  {L"RightFuelLow", {A, 11}},
        {L"VacLow", {A, 12}},       {L"GearDown", {G, 13}},     {L"ParkingBrakes", {G, 14}},
        {L"PitotHeat", {G, 15}},    {L"BeaconLight", {G, 16}},  {L"LandingLights", {G, 17}},
        {L"StrobeLight", {G, 18}},  {L"AutoPilot", {G, 19}},    {L"NAV", {G, 20}},
        {L"GPS", {G, 21}},          {L"COM1", {G, 22}},         {L"COM2", {G, 23}},
    };
    const Lenses twin = {
        {L"MasterWarning", {R, 0}},      {L"LeftEngineFire", {R, 1}},
        {L"RightEngineFire", {R, 2}},    {L"Engine1OilPressure", {R, 3}},
        {L"Engine2OilPressure", {R, 4}}, {L"MasterCaution", {A, 8}},
        {L"Engine1OilTemp", {A, 9}},     {L"Engine2OilTemp", {A, 10}},
        {L"FuelCrossFeed", {G, 16}},     {L"GearDown", {G, 17}},
    };
    EXPECT_EQ(ProgramAnnunciator(L"OV000004"), single);
    EXPECT_EQ(ProgramAnnunciator(L"OV000001"), twin);
    // A panel the file has no section for: every lens dark.
    EXPECT_EQ(ProgramAnnunciator(L"OV000009"), Lenses{});
    ExpectNoComplaint();
}

// What the guide says of misspelt element names: a misspelt Wap,
// WapProgramming or Lense is passed over without a line, a misspelt child
// of Lense is named in one.
TEST_F(ConfigurationExampleTest, MisspeltElementsOfTheProgrammingFile) {
    const auto file = [](const std::string& root, const std::string& section,
                         const std::string& lense, const std::string& id,
                         const std::string& colour) {
        return "<" + root + "><" + section + " Id=\"W1\"><" + lense + "><" + id + ">BeaconLight</" +
               id + "><" + colour + ">Green</" + colour + "><Assignment>3</Assignment></" + lense +
               "></" + section + "></" + root + ">";
    };
    struct Case {
        std::string file;
        Lenses lenses;
        std::vector<std::wstring> lines;
    };
    const Case cases[] = {
        {file("Wap", "WapProgramming", "Lense", "Id", "Colour"),
         {{L"BeaconLight", {LensColour::Green, 3}}},
         {}},
        {file("Wap", "WapProgramming", "Lens", "Id", "Colour"), {}, {}},
        {file("Wap", "WapProgramming", "lense", "Id", "Colour"), {}, {}},
        {file("WAP", "WapProgramming", "Lense", "Id", "Colour"), {}, {}},
        {file("Wap", "Wapprogramming", "Lense", "Id", "Colour"), {}, {}},
        // The first Lense without a colour: on lens 3, but it never lights.
        {file("Wap", "WapProgramming", "Lense", "Id", "Color"),
         {{L"BeaconLight", {LensColour::None, 3}}},
         {L"It's an invalid tag Color"}},
        {file("Wap", "WapProgramming", "Lense", "ID", "Colour"), {}, {L"It's an invalid tag ID"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ProfileFolder profile(c.file);
        Clear();
        EXPECT_EQ(ProgramAnnunciator(L"W1"), c.lenses);
        std::vector<std::wstring> lines;
        for (const Sim::TraceRecord& r : records_)
            if (r.level == TRACE_LEVEL_FAILURE)
                lines.push_back(r.text);
        EXPECT_EQ(lines, c.lines);
    }
}

// The host program of the simulation platform, of this build.
fs::path HostProgram() {
    return ORV_AVIONEX_SIM;
}

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// The lens finder: eight lenses, and in the simulated aircraft on the ground
// lenses 0, 1 and 2 light at once in green, red and amber, and each of 3 to
// 7 follows its switch.
TEST_F(ConfigurationExampleTest, LensFinderShowsEightLensesAsTheGuideSays) {
    ProfileFolder profile(ReadText(kExamples / "WapLensFinder.xml"));
    constexpr LensColour G = LensColour::Green, R = LensColour::Red, A = LensColour::Amber;
    EXPECT_EQ(ProgramAnnunciator(L"OV000001"), (Lenses{{L"GearDown", {G, 0}},
                                                       {L"Down", {R, 1}},
                                                       {L"NAV", {A, 2}},
                                                       {L"BeaconLight", {G, 3}},
                                                       {L"LandingLights", {G, 4}},
                                                       {L"StrobeLight", {G, 5}},
                                                       {L"PitotHeat", {G, 6}},
                                                       {L"ParkingBrakes", {G, 7}}}));
    ExpectNoComplaint();

    const fs::path host = HostProgram();
    ASSERT_TRUE(fs::exists(host)) << host;
    PortTest::TempFolder work("orv-guide-finder");
    // The simulated aircraft stands with the beacon on and the parking brake
    // set: both off first, then each switch on and off again.
    const char* switches[] = {
        "sim/cockpit/electrical/beacon_lights_on", "sim/cockpit/electrical/landing_lights_on",
        "sim/cockpit/electrical/strobe_lights_on", "sim/cockpit2/ice/ice_pitot_heat_on_pilot",
        "sim/flightmodel/controls/parkbrake",
    };
    {
        std::ofstream scenario(work.Path() / "run.scn");
        scenario << "plug wap\nstart\nframe 2\n"
                    "set sim/cockpit/electrical/beacon_lights_on 0\n"
                    "set sim/flightmodel/controls/parkbrake 0\nframe 2\n";
        for (const char* name : switches)
            scenario << "set " << name << " 1\nframe 2\nset " << name << " 0\nframe 2\n";
    }
    const fs::path view = work.Path() / "view.txt";
    const std::string command = Quoted(host) + " --profile " + Quoted(profile.Profiles()) +
                                " --view " + Quoted(work.Path() / "run.scn") + " > " + Quoted(view);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> shown;
    std::istringstream lines(ReadText(view));
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("wap-1        lenses ");
        if (at != std::string::npos)
            shown.push_back(line.substr(line.find("lenses ") + 7));
    }
    const std::string atOnce = "0:green  1:red  2:amber";
    EXPECT_EQ(shown, (std::vector<std::string>{
                         atOnce + "  3:green  7:green", atOnce, atOnce + "  3:green", atOnce,
                         atOnce + "  4:green", atOnce, atOnce + "  5:green", atOnce,
                         atOnce + "  6:green", atOnce, atOnce + "  7:green", atOnce}));
}

// ---- XValduraAvionex.xml: the gauge list ----------------------------------------

struct Binding {
    int id;
    const wchar_t* label;
    const wchar_t* action;
    const wchar_t* type;
};
struct ListedGauge {
    const wchar_t* file;
    const wchar_t* name;  // the gauge file's name, which XValduraGdp.xml keeps
    std::vector<Binding> bindings;
};

// The gauge list of the example, which is the installed one with comments.
const std::vector<ListedGauge>& ExampleGaugeList() {
    static const std::vector<ListedGauge> list = {
        {L"gauges\\airspeed\\airspeed.xml",
         L"Airspeed",
         {{1, L"COM FLIP", L"sim/radios/com1_standy_flip", L"Command"},
          {2, L"NAV FLIP", L"sim/radios/nav1_standy_flip", L"Command"},
          {3, L"GEAR", L"xplm_key_gear", L"Key"},
          {4, L"SPEED", L"Airspeed check", L"String"}}},
        {L"gauges\\attitude\\attitude.xml",
         L"Attitude",
         {{1, L"AP", L"sim/autopilot/fdir_servos_up_one", L"Command"},
          {2, L"AP OFF", L"sim/autopilot/fdir_servos_down_one", L"Command"},
          {6, L"PAUSE", L"xplm_key_pause", L"Key"}}},
        {L"gauges\\altimeter\\altimeter.xml",
         L"Altimeter",
         {{1, L"ALT ARM", L"sim/autopilot/altitude_arm", L"Command"},
          {2, L"BARO STD", L"CONTROL+B", L"VInput"}}},
        {L"gauges\\heading\\heading.xml",
         L"Heading",
         {{1, L"HDG", L"sim/autopilot/heading", L"Command"},
          {2, L"HDG UP", L"sim/autopilot/heading_up", L"Command"},
          {3, L"HDG DN", L"sim/autopilot/heading_down", L"Command"}}},
        {L"gauges\\vertical_speed\\vertical_speed.xml",
         L"Vertical speed",
         {{1, L"VS", L"sim/autopilot/vertical_speed", L"Command"}}},
        {L"gauges\\engine\\engine.xml",
         L"Engine",
         {{1, L"START", L"xplm_joy_start_0", L"Button"},
          {2, L"CARB", L"xplm_joy_carb_tog", L"Button"},
          {3, L"MIXTURE", L"xplm_joy_mixt_up", L"Button"}}},
        {L"gauges\\clock\\clock.xml",
         L"",  // the newer file format: no name
         {{1, L"TIME", L"The time is shown", L"String"}}},
    };
    return list;
}

std::string Narrow(const std::wstring& text) {
    return Sim::ToUtf8(text);
}

TEST_F(ConfigurationExampleTest, GaugeListGivesItsGaugesAndBindings) {
    Platform::ComScope com;
    std::unique_ptr<Platform::IXmlDocument> document =
        LoadDocument(kExamples / "XValduraAvionex.xml");
    ASSERT_TRUE(document);
    std::vector<CGDPanel::GaugeListEntry> entries = CGDPanel::ReadGaugeList(*document);

    // The guide calls it the installed file with comments added: it binds
    // what the installed file binds, Visible included.
    std::unique_ptr<Platform::IXmlDocument> installed =
        LoadDocument(kRoot / "data/XValduraAvionex.xml");
    ASSERT_TRUE(installed);
    const std::vector<CGDPanel::GaugeListEntry> shipped = CGDPanel::ReadGaugeList(*installed);
    ASSERT_EQ(entries.size(), shipped.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].file, shipped[i].file);
        for (size_t b = 0; b < 12; ++b) {
            const CGDPanel::ButtonSlot& mine = entries[i].slots[b];
            const CGDPanel::ButtonSlot& theirs = shipped[i].slots[b];
            EXPECT_TRUE(mine.id == theirs.id && mine.name == theirs.name &&
                        mine.action == theirs.action && mine.kind == theirs.kind &&
                        mine.flag == theirs.flag)
                << Narrow(entries[i].file) << " button " << b + 1;
        }
    }

    const std::vector<ListedGauge>& expected = ExampleGaugeList();
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(Narrow(expected[i].file));
        const CGDPanel::GaugeListEntry& entry = entries[i];
        EXPECT_EQ(entry.file, expected[i].file);
        std::map<int, Binding> wanted;
        for (const Binding& b : expected[i].bindings)
            wanted[b.id] = b;
        for (int id = 1; id <= 12; ++id) {
            const CGDPanel::ButtonSlot& slot = entry.slots[id - 1];
            auto it = wanted.find(id);
            if (it == wanted.end()) {
                EXPECT_EQ(slot.id, 0) << "button " << id;
                continue;
            }
            EXPECT_EQ(slot.id, id);
            EXPECT_EQ(slot.name, it->second.label);
            EXPECT_EQ(slot.action, it->second.action);
            EXPECT_EQ(slot.kind, CGDPanel::KindOfType(it->second.type));
            EXPECT_NE(slot.kind, 0) << "button " << id;
        }
        // The gauge loads from the data folder, with the sample gauges.
        CGDPanel::CGauge gauge;
        ASSERT_EQ(gauge.Initialize((kRoot / "data").wstring() + L"\\" + entry.file, entry.slots),
                  1);
        EXPECT_EQ(gauge.Document()->name, expected[i].name);
    }
    ExpectNoComplaint();
}

// Every soft button of the example does what its kind says, on press and on
// release, with a name the plugin knows (an unknown key name would pause the
// simulator, an unknown input name would type nothing).
TEST_F(ConfigurationExampleTest, GaugeListActionsDoWhatTheirKindSays) {
    CSimBindings::Initialize();
    const CSimBindings& names = *CSimBindings::Instance();
    XPlaneRecorder recorder;
    Sim::TakeRecordedInput();
    for (const ListedGauge& gauge : ExampleGaugeList()) {
        for (const Binding& b : gauge.bindings) {
            const std::string action = Narrow(b.action);
            SCOPED_TRACE(action);
            recorder.commands.clear();
            recorder.keys.clear();
            recorder.buttons.clear();
            recorder.spoken.clear();
            const int32_t kind = CGDPanel::KindOfType(b.type);
            RunButtonAction(action.c_str(), kind, 1);
            const std::vector<Platform::KeyEvent> pressed = Sim::TakeRecordedInput();
            RunButtonAction(action.c_str(), kind, 0);
            const std::vector<Platform::KeyEvent> released = Sim::TakeRecordedInput();
            const std::wstring type = b.type;
            if (type == L"Command") {
                EXPECT_NE(XPLMFindCommand(action.c_str()), nullptr);
                EXPECT_EQ(recorder.commands, std::vector<std::string>{action});
            } else if (type == L"Key") {
                ASSERT_EQ(names.KeyStrokeTable.count(action), 1u);
                EXPECT_EQ(recorder.keys, std::vector<int>{names.KeyStrokeTable.at(action)});
            } else if (type == L"Button") {
                ASSERT_EQ(names.JoystickButtonTable.count(action), 1u);
                const int button = names.JoystickButtonTable.at(action);
                EXPECT_EQ(recorder.buttons,
                          (std::vector<std::pair<int, int>>{{button, 1}, {button, 0}}));
            } else if (type == L"VInput") {
                // CONTROL+B: Control, then B, down on press and up on release.
                ASSERT_EQ(pressed.size(), 2u);
                ASSERT_EQ(released.size(), 2u);
                const uint8_t keys[] = {names.GetVirtualKeyCodeByName("VK_CONTROL"),
                                        names.GetVirtualKeyCodeByName("VK_B")};
                for (size_t k = 0; k < 2; ++k) {
                    const uint16_t scan = static_cast<uint16_t>(
                        Platform::Keyboard().MapVirtualKey(keys[k], Platform::kMapVkToVsc));
                    EXPECT_NE(scan, 0);
                    EXPECT_EQ(pressed[k].scanCode, scan);
                    EXPECT_EQ(released[k].scanCode, scan);
                    EXPECT_EQ(pressed[k].flags, Platform::kKeyEventScanCode);
                    EXPECT_EQ(released[k].flags,
                              Platform::kKeyEventScanCode | Platform::kKeyEventKeyUp);
                }
            } else if (type == L"String") {
                EXPECT_EQ(recorder.spoken, std::vector<std::string>{action});
            } else {
                ADD_FAILURE() << "a kind the guide does not show";
            }
        }
    }
}

// ---- XValduraAvionex.xml: the joystick's pages ---------------------------------

TEST_F(ConfigurationExampleTest, Z7HotasSectionGivesEveryPageThenTheDefaultPage) {
    Platform::ComScope com;
    std::unique_ptr<Platform::IXmlDocument> document =
        LoadDocument(kExamples / "XValduraAvionex.xml");
    ASSERT_TRUE(document);
    using Kind = CZ7HotasPanel::PageKind;
    const std::vector<Kind> pages = CZ7HotasPanel::ReadPageList(*document);
    EXPECT_EQ(pages, (std::vector<Kind>{Kind::ComNav1, Kind::ComNav2, Kind::Adf, Kind::Dme,
                                        Kind::Xpndr, Kind::Autopilot, Kind::VorHdg}));
    CZ7HotasPanel panel(L"z7", L"key", nullptr);
    panel.BuildPages(pages);
    EXPECT_EQ(panel.PageCount(), pages.size() + 1);
    panel.OnUninitialize();
    ExpectNoComplaint();
}

// ---- XValduraGdp.xml ----------------------------------------------------------------

// The gauge display panel reads and writes the remembered gauges in the data
// folder beside the module that holds it, which in this program would be a
// folder the unit tests share.  So the plugin runs in the simulator, with the
// example gauge list and the example XValduraGdp.xml in a data folder of its
// own: the action of soft button 1 tells which gauge each panel shows, and
// the file the plugin leaves at its stop what it remembered.
TEST_F(ConfigurationExampleTest, XValduraGdpBringsBackEachPanelsGauge) {
    const fs::path host = HostProgram();
    ASSERT_TRUE(fs::exists(host)) << host;
    PortTest::TempFolder work("orv-guide-gdp");
    const fs::path data = work.Path() / "data";
    fs::create_directories(data);
    fs::copy(kRoot / "data/gauges", data / "gauges", fs::copy_options::recursive);
    fs::copy_file(kExamples / "XValduraAvionex.xml", data / "XValduraAvionex.xml");
    fs::copy_file(kExamples / "XValduraGdp.xml", data / "XValduraGdp.xml");
    {
        std::ofstream scenario(work.Path() / "run.scn");
        scenario << "plug gdp a serial=GDP-DEMO\n"  // Name="Altimeter"
                    "plug gdp b serial=OV000002\n"  // Name="": the clock
                    "plug gdp c serial=GDP-NEW\n"   // not in the file
                    "start\nframe 2\n"
                    "press a 1\nframe 2\nrelease a 1\nframe 2\n"
                    "press b 1\nframe 2\nrelease b 1\nframe 2\n"
                    "press c 1\nframe 2\nrelease c 1\nframe 2\n"
                    "press a 10\nframe 2\n"  // a: the next gauge, the heading
                    "stop\n";
    }
    const fs::path root = work.Path() / "root";
    const fs::path log = work.Path() / "log.jsonl";
    const std::string command = Quoted(host) + " --root " + Quoted(root) + " --data " +
                                Quoted(data) + " --log " + Quoted(log) + " " +
                                Quoted(work.Path() / "run.scn");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    // What the soft buttons did, in order.
    std::vector<std::string> done;
    std::ifstream events(log);
    for (std::string line; std::getline(events, line);) {
        if (line.find("\"ev\":\"command\"") != std::string::npos ||
            line.find("\"ev\":\"speak\"") != std::string::npos)
            done.push_back(line.substr(line.find("\"ev\"")));
    }
    EXPECT_EQ(done, (std::vector<std::string>{
                        R"("ev":"command","op":"once","name":"sim/autopilot/altitude_arm"})",
                        R"("ev":"speak","text":"The time is shown"})",
                        R"("ev":"command","op":"once","name":"sim/radios/com1_standy_flip"})",
                    }));

    // At the stop: a's entry names its new gauge, b's stays, c's is added;
    // the comment is kept.
    const fs::path saved =
        root / "X-Plane 10/Resources/plugins/XValduraAvionex/data/XValduraGdp.xml";
    EXPECT_NE(ReadText(saved).find("<!-- The gauge each gauge display panel showed"),
              std::string::npos);
    Platform::ComScope com;
    std::unique_ptr<Platform::IXmlDocument> document = LoadDocument(saved);
    ASSERT_TRUE(document);
    Platform::XmlNodeList list;
    ASSERT_EQ(document->SelectNodes(L"/GdpList/Gdp", &list), Platform::kSOk);
    std::vector<std::pair<std::wstring, std::wstring>> remembered;
    for (size_t i = 0; i < list.Length(); ++i) {
        std::wstring serial, name;
        list.Item(i)->GetAttribute(L"Serial", &serial);
        list.Item(i)->GetAttribute(L"Name", &name);
        remembered.emplace_back(serial, name);
    }
    EXPECT_EQ(remembered,
              (std::vector<std::pair<std::wstring, std::wstring>>{
                  {L"GDP-DEMO", L"Heading"}, {L"OV000002", L""}, {L"GDP-NEW", L"Airspeed"}}));
}

}  // namespace
}  // namespace Orv::Test::Guide
