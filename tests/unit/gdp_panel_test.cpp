// The gauge display panel's gauge list, read from configuration documents.
#include "plugin/gauges/gdp_panel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/xml.h"

namespace Orv::Test {
namespace {

// Builds an XML document from the text and hands it to ReadGaugeList; a failed create or load
// shows as a failed EXPECT_EQ, but the reading still goes on.
std::vector<CGDPanel::GaugeListEntry> Read(const std::wstring& xml) {
    std::unique_ptr<Platform::IXmlDocument> document;
    EXPECT_EQ(Platform::Xml().CreateDocument(&document), Platform::kSOk);
    bool loaded = false;
    EXPECT_EQ(document->LoadXml(xml, &loaded), Platform::kSOk);
    return CGDPanel::ReadGaugeList(*document);
}

TEST(GdpGaugeList, GaugesInOrderWithTheirBindings) {
    Platform::ComScope com;
    // Only Gauge elements directly under a GaugeList are read, across every GaugeList, so the one
    // inside Z7Hotas is left out.
    auto entries = Read(
        L"<Avionex><GaugeList>"
        L"<Gauge File='gauges\\a.xml'>"
        L"  <Button Id='1' Name='NAV' Event='sim/radios/nav1_standy_flip' Type='Command' "
        L"          Visible='yes'/>"
        L"  <Any Id='4x' Name='four' Event='xplm_key_gear' Type='Key'/>"
        L"  <Button Id='4' Name='FOUR' Visible='Yes'/>"
        L"  <Button Id='0' Name='zero' Type='Key'/><Button Id='13' Name='thirteen'/>"
        L"  <Button Id='99999999999999' Name='huge'/><Button Name='none'/>"
        L"  <Button Id=' 12' Name='twelve' Type='command'/>"
        L"  <!-- a comment -->text"
        L"</Gauge>"
        L"<Gauge/>"
        L"<Z7Hotas><Gauge File='not.xml'/></Z7Hotas>"
        L"</GaugeList><GaugeList><Gauge File='b.xml'/></GaugeList></Avionex>");
    // Three entries in document order: a.xml, the Gauge with no File (empty text), then b.xml from
    // the second GaugeList.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].file, L"gauges\\a.xml");
    EXPECT_EQ(entries[1].file, L"");
    EXPECT_EQ(entries[2].file, L"b.xml");

    // Slots are indexed by id minus one: Id 1 lands in slots[0] and Id 12 in slots[11].
    const auto& slots = entries[0].slots;
    EXPECT_EQ(slots[0].id, 1);
    EXPECT_EQ(slots[0].name, L"NAV");
    EXPECT_EQ(slots[0].action, L"sim/radios/nav1_standy_flip");
    EXPECT_EQ(slots[0].kind, 3);
    EXPECT_EQ(slots[0].flag, 1);
    // "4x" reads as 4; the later child with id 4 overwrites what it gives.
    EXPECT_EQ(slots[3].id, 4);
    EXPECT_EQ(slots[3].name, L"FOUR");
    // The element's own name is not checked: the Any child gives slot 4 its action and kind, and
    // the later Button leaves them.
    EXPECT_EQ(slots[3].action, L"xplm_key_gear");
    EXPECT_EQ(slots[3].kind, 1);
    EXPECT_EQ(slots[3].flag, 0);  // only "yes" exactly
    // Ids outside 1 to 12 and none at all are skipped; a Type in another
    // case is no kind.
    EXPECT_EQ(slots[11].id, 12);
    // The leading blank in ' 12' still reads as 12, but the lower-case 'command' gives kind 0.
    EXPECT_EQ(slots[11].kind, 0);
    // Only ids 1, 4 and 12 were given, so every other slot keeps id 0.
    for (int i : {1, 2, 4, 5, 6, 7, 8, 9, 10})
        EXPECT_EQ(slots[i].id, 0) << i;
}

// Each type word must match exactly, letter case and trailing blanks included, or the kind is 0.
TEST(GdpGaugeList, KindsByTheirTypeWords) {
    struct Case {
        const wchar_t* type;
        int32_t kind;
    };
    const Case cases[] = {{L"Key", 1},    {L"Button", 2}, {L"Command", 3},
                          {L"VInput", 4}, {L"String", 5}, {L"command", 0},
                          {L"KEY", 0},    {L"", 0},       {L"Key ", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CGDPanel::KindOfType(c.type), c.kind) << static_cast<int>(c.kind);
}

}  // namespace
}  // namespace Orv::Test
