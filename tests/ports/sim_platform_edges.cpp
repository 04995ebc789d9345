// The simulation platform's other edges: named-event and input observers,
// the known folder, module paths of the library, keyboard tables, strings,
// the label-text port's font folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "platform/keyboard.h"
#include "platform/known_folders.h"
#include "platform/module.h"
#include "platform/named_events.h"
#include "platform/sim/sim_platform.h"
#include "platform/sync.h"
#include "platform/text.h"

namespace Orv::Sim {
namespace {

using Platform::Handle;
using Platform::Sync;

// Each test starts and ends from a fresh simulation in virtual time. That way the named events,
// observers, the documents folder and the font folder that one test sets never carry into the
// next.
class SimEdges : public ::testing::Test {
protected:
    void SetUp() override { Reset(TimeMode::Virtual); }
    void TearDown() override { Reset(TimeMode::Virtual); }
};

// The observer gets exactly two calls for the name: first false for the open that fails before the
// event exists, then one with true. Creating the event and signalling the unnamed event add no
// call of their own to the list checked below.
TEST_F(SimEdges, NamedEventObserverSeesFailedOpensAndSignals) {
    std::vector<std::pair<std::wstring, bool>> seen;
    SetNamedEventObserver(
        [&](const std::wstring& name, bool opened) { seen.emplace_back(name, opened); });
    const wchar_t* name = L"Global\\{5B1E07C2-94AD-4F3B-8C61-2E7A90D4B318}";
    EXPECT_EQ(Platform::NamedEvents().OpenEvent(Platform::kEventAllAccess, false, name), nullptr);
    EXPECT_FALSE(NamedEventExists(name));
    Handle created = Platform::NamedEvents().CreateEvent(true, false, name);
    EXPECT_TRUE(NamedEventExists(name));
    EXPECT_FALSE(NamedEventSignalled(name));
    Handle opened = Platform::NamedEvents().OpenEvent(Platform::kEventAllAccess, false, name);
    ASSERT_NE(opened, nullptr);
    // The signal goes through the opened handle, yet it is seen by name: both handles refer to the
    // same named event.
    Sync().SetEvent(opened);
    EXPECT_TRUE(NamedEventSignalled(name));
    Handle unnamed = Sync().CreateEvent(false, false);
    Sync().SetEvent(unnamed);  // not reported
    EXPECT_EQ(seen, (std::vector<std::pair<std::wstring, bool>>{{name, false}, {name, true}}));
    Sync().CloseHandle(opened);
    Sync().CloseHandle(created);
    Sync().CloseHandle(unnamed);
    // Once both handles to the name are closed, the name no longer exists.
    EXPECT_FALSE(NamedEventExists(name));
}

// Reset both removes the named event and drops the observer. So the later open of the old name
// fails and still leaves calls at 0. A null name is refused outright.
TEST_F(SimEdges, ResetForgetsNamedEventsAndObservers) {
    int calls = 0;
    SetNamedEventObserver([&](const std::wstring&, bool) { ++calls; });
    Platform::NamedEvents().CreateEvent(false, false, L"Local\\left-over");
    Reset(TimeMode::Virtual);
    EXPECT_FALSE(NamedEventExists(L"Local\\left-over"));
    // This open fails because the event is gone, and calls staying 0 shows the observer was
    // dropped rather than merely not fired.
    Platform::NamedEvents().OpenEvent(Platform::kEventAllAccess, false, L"Local\\left-over");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Platform::NamedEvents().OpenEvent(Platform::kEventAllAccess, false, nullptr),
              nullptr);
    // The refusal of a null name is also reported through the last error, not only by the null
    // handle.
    EXPECT_EQ(Sync().GetLastError(), Platform::kErrorInvalidParameter);
}

// Each SendInput call that takes events reaches the observer as one batch and is appended to the
// recorded input. Here that gives 2 batches and 3 recorded events. A null array with count 3
// returns 0 and shows up in neither place.
TEST_F(SimEdges, SendInputIsRecordedAndObserved) {
    std::vector<std::vector<Platform::KeyEvent>> observed;
    SetInputObserver(
        [&](const std::vector<Platform::KeyEvent>& batch) { observed.push_back(batch); });
    Platform::KeyEvent keys[] = {
        {0, 0x1E, Platform::kKeyEventScanCode, 0, 0},
        {0, 0x1E, Platform::kKeyEventScanCode | Platform::kKeyEventKeyUp, 0, 0},
    };
    EXPECT_EQ(Platform::Keyboard().SendInput(keys, 2), 2u);
    EXPECT_EQ(Platform::Keyboard().SendInput(keys, 1), 1u);
    EXPECT_EQ(Platform::Keyboard().SendInput(nullptr, 3), 0u);
    ASSERT_EQ(observed.size(), 2u);
    EXPECT_EQ(observed[0].size(), 2u);
    // TakeRecordedInput hands over every event since the last take, in the order sent, and empties
    // the record, as the second take shows.
    std::vector<Platform::KeyEvent> recorded = TakeRecordedInput();
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[1].flags, Platform::kKeyEventScanCode | Platform::kKeyEventKeyUp);
    EXPECT_TRUE(TakeRecordedInput().empty());
}

TEST_F(SimEdges, ScanCodesBeyondTheMainBlock) {
    struct Case {
        uint32_t vk;
        uint32_t scan;
    };
    const Case cases[] = {
        {0x25, 0x4B} /* left */,     {0x28, 0x50} /* down */,     {0x2E, 0x53} /* delete */,
        {0x60, 0x52} /* numpad 0 */, {0x69, 0x49} /* numpad 9 */, {0x6B, 0x4E} /* add */,
        {0x7C, 0x64} /* F13 */,      {0x87, 0x76} /* F24 */,      {0xA1, 0x36} /* rshift */,
        {0xA3, 0x1D} /* rcontrol */, {0xBA, 0x27} /* ; */,        {0xC0, 0x29} /* ` */,
        {0xDE, 0x28} /* ' */,        {0x02, 0} /* rbutton */,     {0x1000, 0},
    };
    // On failure the key is streamed in hex, so the message names the case that failed.
    for (const Case& c : cases)
        EXPECT_EQ(Platform::Keyboard().MapVirtualKey(c.vk, Platform::kMapVkToVsc), c.scan)
            << std::hex << c.vk;
    // The other map types are passed as bare numbers. The same scan code 0x2A gives 0x10 under
    // type 1 and 0xA0 under type 3. A type the port does not know, such as 99, gives 0.
    EXPECT_EQ(Platform::Keyboard().MapVirtualKey(0x1E, 1), uint32_t('A'));
    EXPECT_EQ(Platform::Keyboard().MapVirtualKey(0x2A, 1), 0x10u);
    EXPECT_EQ(Platform::Keyboard().MapVirtualKey(0x2A, 3), 0xA0u);
    EXPECT_EQ(Platform::Keyboard().MapVirtualKey('Q', 2), uint32_t('Q'));
    EXPECT_EQ(Platform::Keyboard().MapVirtualKey('A', 99), 0u);
}

// With no folder set by the host, the lookup fails and clears the out string, which held "junk". A
// folder that is set comes back without its trailing slash, and Reset forgets it again.
TEST_F(SimEdges, PublicDocumentsFolderIsWhatTheHostSet) {
    std::wstring path = L"junk";
    EXPECT_EQ(Platform::KnownFolders().GetPublicDocumentsFolder(&path), Platform::kEFail);
    EXPECT_TRUE(path.empty());
    SetPublicDocumentsFolder(L"/tmp/sandbox/Public Documents/");
    EXPECT_EQ(Platform::KnownFolders().GetPublicDocumentsFolder(&path), Platform::kSOk);
    EXPECT_EQ(path, L"/tmp/sandbox/Public Documents");
    Reset(TimeMode::Virtual);
    EXPECT_EQ(Platform::KnownFolders().GetPublicDocumentsFolder(&path), Platform::kEFail);
}

// The label-text port takes Liberation Sans from the folder set, and from
// no other: without the face it needs it fails with ERROR_FILE_NOT_FOUND, on
// a file that is no font with ERROR_INVALID_DATA (13), and the map is all 0.
TEST_F(SimEdges, TextFontsComeFromTheFolderSet) {
    namespace fs = std::filesystem;
    fs::path installed;
    // Both folders are checked; when both hold the font, the later one in the list wins.
    for (const char* folder :
         {"/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation"})
        if (fs::exists(fs::path(folder) / "LiberationSans-Regular.ttf"))
            installed = folder;
    ASSERT_FALSE(installed.empty()) << "Liberation Sans is not installed (fonts-liberation2)";
    // The process id in the name keeps parallel test programs apart. remove_all first clears a
    // folder left behind by an earlier run with the same id.
    const fs::path folder = fs::temp_directory_path() / ("orv-fonts-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);

    Platform::TextFont regular;
    Platform::TextFont bold;
    bold.weight = 700;
    // render draws "NAV 1" into a 200 by 40 map of one byte per pixel, which is why blank holds
    // 8000 zeros. It returns 0 or an error code.
    auto render = [](const Platform::TextFont& font, std::vector<uint8_t>* map) {
        return Platform::Text().RenderLine(L"NAV 1", font, 200, 40, map);
    };
    std::vector<uint8_t> fromSystem;
    // The map drawn from the system's fonts is the reference that the copied regular face must
    // match byte for byte.
    ASSERT_EQ(render(regular, &fromSystem), 0u);
    const std::vector<uint8_t> blank(200 * 40, 0);

    // With an empty folder set, neither face is found, and the map is left all 0 rather than
    // holding an earlier drawing.
    SetFontFolder(folder.wstring());
    std::vector<uint8_t> map;
    EXPECT_EQ(render(regular, &map), Platform::kErrorFileNotFound);
    EXPECT_EQ(map, blank);
    EXPECT_EQ(render(bold, &map), Platform::kErrorFileNotFound);
    EXPECT_EQ(map, blank);

    fs::copy_file(installed / "LiberationSans-Regular.ttf", folder / "LiberationSans-Regular.ttf");
    { std::ofstream(folder / "LiberationSans-Bold.ttf", std::ios::binary) << "not a font"; }
    SetFontFolder(folder.wstring());
    // The regular face copied into the folder draws exactly what the system's copy drew, while the
    // bold file holding text fails with 13.
    EXPECT_EQ(render(regular, &map), 0u);
    EXPECT_EQ(map, fromSystem);
    EXPECT_EQ(render(bold, &map), 13u);
    EXPECT_EQ(map, blank);
    { std::ofstream(folder / "LiberationSans-Bold.ttf", std::ios::binary | std::ios::trunc); }
    SetFontFolder(folder.wstring());
    EXPECT_EQ(render(bold, &map), 13u);
    EXPECT_EQ(map, blank);

    // Reset goes back to the system's folders.
    Reset(TimeMode::Virtual);
    // After Reset the bold face is found among the system's folders again, so drawing succeeds and
    // the map is no longer blank.
    EXPECT_EQ(render(bold, &map), 0u);
    EXPECT_NE(map, blank);
    fs::remove_all(folder);
}

// The address of Settle, a function of the simulation library, resolves to an absolute path ending
// in the library's file name. A stack address lies in no module, so it gives 126 and an emptied
// string. A null out pointer gives invalid parameter.
TEST_F(SimEdges, ModulePathOfTheSharedLibraryAndOfNoModule) {
    std::wstring path;
    ASSERT_EQ(Platform::Module().GetModuleFileName(reinterpret_cast<const void*>(&Settle), &path),
              0u);
    EXPECT_TRUE(path.ends_with(L"/liborv_platform_sim.so")) << ToUtf8(path);
    EXPECT_EQ(path[0], L'/');
    int onTheStack = 0;
    EXPECT_EQ(Platform::Module().GetModuleFileName(&onTheStack, &path), 126u);
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(Platform::Module().GetModuleFileName(&onTheStack, nullptr),
              Platform::kErrorInvalidParameter);
}

// The round trips cover one- to four-byte sequences, the last outside the basic plane. The
// malformed cases show how many replacement characters each kind of bad input turns into.
TEST(SimStrings, Utf8RoundTripsAndReplacesMalformedInput) {
    const std::pair<std::wstring, std::string> cases[] = {
        {L"", ""},
        {L"plain ASCII", "plain ASCII"},
        {L"caf\u00e9", "caf\xc3\xa9"},
        {L"\u20ac 5", "\xe2\x82\xac 5"},
        {L"\U0001F600", "\xf0\x9f\x98\x80"},
    };
    for (const auto& [wide, utf8] : cases) {
        EXPECT_EQ(ToUtf8(wide), utf8);
        EXPECT_EQ(FromUtf8(utf8), wide);
    }
    // The literal is split so that b is not read as more hex digits of the \xff escape; the same
    // goes for x below.
    EXPECT_EQ(FromUtf8("a\xff"
                       "b"),
              L"a\uFFFDb");
    EXPECT_EQ(FromUtf8("\xc3"), L"\uFFFD");  // cut short
    EXPECT_EQ(FromUtf8("\xe2\x82"
                       "x"),
              L"\uFFFDx");                             // cut short before x
    // Each of the two bytes gets its own replacement here. The cut-short three-byte sequence above
    // gets a single one.
    EXPECT_EQ(FromUtf8("\xc0\xaf"), L"\uFFFD\uFFFD");  // overlong
    EXPECT_EQ(FromUtf8("\xed\xa0\x80"), L"\uFFFD");    // surrogate
    // A lone surrogate in wide input is replaced rather than encoded, so ToUtf8 never writes a
    // surrogate either.
    EXPECT_EQ(ToUtf8(std::wstring(1, wchar_t(0xD800))), "\xef\xbf\xbd");
}

}  // namespace
}  // namespace Orv::Sim
