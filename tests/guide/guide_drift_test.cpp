// The user's guide against the code: every table of the guide that restates a
// table of the code names exactly what the code knows, and every example
// file the guide shows is the repository's file as it stands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "plugin/core/sim_bindings.h"
#include "plugin/gauges/gauge_script.h"
#include "plugin/gauges/gdp_panel.h"
#include "plugin/panels/wap_panel.h"
#include "tests/guide/guide_markdown.h"

namespace Orv::Test::Guide {
namespace {

// Every file the tests read is named by joining a path to this root.
const std::string kRoot = ORV_SOURCE_DIR;

// Each wide character is cut to its low byte: L"abc" comes out as "abc", but a character outside
// ASCII does not come out as its UTF-8 bytes.
std::string Narrow(const wchar_t* text) {
    std::string s;
    for (; *text; ++text)
        s += static_cast<char>(*text);
    return s;
}

// The keys of a table as a set, so order and duplicates play no part when they are compared with
// the guide's set. The key type must convert to std::string.
template <typename Map>
std::set<std::string> Keys(const Map& map) {
    std::set<std::string> keys;
    for (const auto& [key, value] : map)
        keys.insert(key);
    return keys;
}

// The trace keywords as their masks, read from the header that declares
// them, so that a keyword added there shows here without a second list.
std::set<std::string> TraceKeywordMasks() {
    bool found = false;
    std::string header = ReadWholeFile(kRoot + "/plugin/core/trace.h", &found);
    // A missing header fails the test but still gives an empty set, so the comparison then reports
    // every mask the guide lists as unknown.
    EXPECT_TRUE(found);
    std::set<std::string> masks;
    // Only a name TRACE_KEYWORD_... followed by "= 0x" and hex digits is picked up.
    std::regex keyword(R"(TRACE_KEYWORD_\w+\s*=\s*0x([0-9A-Fa-f]+))");
    for (std::sregex_iterator it(header.begin(), header.end(), keyword), end; it != end; ++it)
        masks.insert(std::to_string(std::strtoull((*it)[1].str().c_str(), nullptr, 16)));
    return masks;
}

// The commands and datarefs the plugin binds; an engine or generator number
// 1 to 8 is written N.
std::set<std::string> SimNames(bool commands) {
    std::set<std::string> names;
    auto add = [&names](std::string name) {
        // Only the first "%d" becomes "N", so "a%d/b" gives "aN/b", and a name with two
        // placeholders keeps its second one.
        size_t at = name.find("%d");
        if (at != std::string::npos)
            name.replace(at, 2, "N");
        names.insert(name);
    };
// ORV_NAME turns each entry of a binding list into a call of add with its name and ignores the
// field. ORV_SIM_COMMANDS receives ORV_NAME for both of its parameters, so entries expanded
// through either are added alike.
#define ORV_NAME(field, name) add(name);
    if (commands) {
        ORV_SIM_COMMANDS(ORV_NAME, ORV_NAME)
    } else {
        ORV_SIM_DATAREFS(ORV_NAME)
    }
#undef ORV_NAME
    return names;
}

// What the code knows, by the name of the guide's table.
std::map<std::string, std::set<std::string>> CodeTables() {
    CSimBindings::Initialize();
    const CSimBindings& bindings = *CSimBindings::Instance();
    // Each key is the NAME of a mark "<!-- checked: NAME -->" in the guide. A key here without
    // such a mark, or a mark without its key here, fails TablesNameWhatTheCodeKnows.
    std::map<std::string, std::set<std::string>> tables;
    for (const wchar_t* name : CWAPanel::kTileNames)
        tables["conditions"].insert(Narrow(name));
    for (const wchar_t* type : CGDPanel::kActionTypes)
        tables["action-types"].insert(Narrow(type));
    tables["key-names"] = Keys(bindings.KeyStrokeTable);
    tables["button-names"] = Keys(bindings.JoystickButtonTable);
    tables["vinput-names"] = Keys(bindings.VirtualKeyTable);
    for (std::string_view word : GaugeScriptWords())
        tables["script-words"].insert(std::string(word));
    tables["trace-keywords"] = TraceKeywordMasks();
    tables["commands"] = SimNames(true);
    tables["datarefs"] = SimNames(false);
    return tables;
}

// Each name is preceded by a space, so a message reads "lacks: a b". An empty set gives an empty
// string.
std::string Listed(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += " " + name;
    return text;
}

class GuideTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each TEST_F, so the guide folder is read again for every
    // test.
    Guide guide = ReadGuide(kRoot + "/docs/guide");
};

// Each problem ReadGuide recorded becomes a failure of its own. An empty page list means the
// folder held no .md page.
TEST_F(GuideTest, EveryMarkHasItsTableOrBlock) {
    EXPECT_FALSE(guide.pages.empty());
    for (const std::string& problem : guide.problems)
        ADD_FAILURE() << problem;
}

// The check runs both ways: names the code knows that the guide leaves out, and names the guide
// lists that the code does not know. A table name found on one side only also fails.
TEST_F(GuideTest, TablesNameWhatTheCodeKnows) {
    std::map<std::string, std::set<std::string>> code = CodeTables();
    for (const auto& [name, names] : guide.checkedTables) {
        if (!code.count(name))
            ADD_FAILURE() << "the guide checks a table the code does not have: " << name;
    }
    for (auto& [name, known] : code) {
        auto it = guide.checkedTables.find(name);
        if (it == guide.checkedTables.end()) {
            ADD_FAILURE() << "no table of the guide is marked \"checked: " << name << "\"";
            continue;
        }
        std::set<std::string> listed = it->second;
        if (name == "trace-keywords") {
            // Masks are written in hexadecimal, with or without leading zeros.
            std::set<std::string> values;
            for (const std::string& mask : listed)
                values.insert(std::to_string(std::strtoull(mask.c_str(), nullptr, 16)));
            listed = values;
        }
        std::set<std::string> missing, unknown;
        for (const std::string& n : known)
            if (!listed.count(n))
                missing.insert(n);
        for (const std::string& n : listed)
            if (!known.count(n))
                unknown.insert(n);
        EXPECT_TRUE(missing.empty())
            << "the guide's table \"" << name << "\" lacks:" << Listed(missing);
        EXPECT_TRUE(unknown.empty()) << "the guide's table \"" << name
                                     << "\" names what the code does not know:" << Listed(unknown);
    }
}

// A repository file as a code block shows it: line ends as a checkout on
// Windows may have them do not count, and the last line ends.
std::string AsBlock(const std::string& path, bool* found) {
    // A guide block is stored with "\n" after each of its lines, so the file is brought to that
    // form: "\r\n" becomes "\n", and a last line without a line end gets one.
    std::string file =
        std::regex_replace(ReadWholeFile(kRoot + "/" + path, found), std::regex("\r\n"), "\n");
    if (!file.empty() && file.back() != '\n')
        file += '\n';
    return file;
}

TEST_F(GuideTest, ExampleFilesAreTheRepositorysFiles) {
    for (const MarkedBlock& block : guide.files) {
        bool found = false;
        std::string file = AsBlock(block.path, &found);
        if (!found) {
            ADD_FAILURE() << block.page << ":" << block.line << ": no file " << block.path;
            continue;
        }
        EXPECT_EQ(block.text, file)
            << block.page << ":" << block.line << ": the block is not " << block.path;
    }
    for (const MarkedBlock& block : guide.excerpts) {
        bool found = false;
        std::string file = AsBlock(block.path, &found);
        EXPECT_TRUE(found) << block.page << ":" << block.line << ": no file " << block.path;
        // An empty block would pass the check below, since rfind finds an empty string at position
        // 0 of any file.
        EXPECT_FALSE(block.text.empty()) << block.page << ":" << block.line;
        // The excerpt must begin at the file's start or right after a newline, and since its text
        // ends in "\n" it also ends at a line end. For the file "a\nbc\n", the excerpt "bc\n"
        // passes and "c\n" does not.
        bool whole =
            file.rfind(block.text, 0) == 0 || file.find("\n" + block.text) != std::string::npos;
        EXPECT_TRUE(whole) << block.page << ":" << block.line << ": the lines do not stand in "
                           << block.path << " as shown";
    }
}

// The anchors of a page: one per heading outside code blocks.
std::set<std::string> Anchors(const std::string& text) {
    std::set<std::string> anchors;
    std::istringstream in(text);
    std::string line;
    bool fenced = false;
    while (std::getline(in, line)) {
        // The fence test looks at the untrimmed line, unlike LinkTargets. A "#" line inside a
        // fence, such as a shell comment, makes no anchor.
        if (line.rfind("```", 0) == 0)
            fenced = !fenced;
        else if (!fenced && line.rfind('#', 0) == 0)
            anchors.insert(HeadingAnchor(line.substr(line.find_first_not_of('#'))));
    }
    return anchors;
}

TEST_F(GuideTest, LinksLeadToPagesPicturesAndHeadingsThatExist) {
    namespace fs = std::filesystem;
    const fs::path folder = kRoot + "/docs/guide";
    for (const std::string& page : guide.pages) {
        bool found = false;
        std::string text = ReadWholeFile((folder / page).string(), &found);
        for (const auto& [line, target] : LinkTargets(text)) {
            if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0)
                continue;
            size_t hash = target.find('#');
            std::string file = target.substr(0, hash);
            // A target that is only "#heading" points into the page itself. Any other target is
            // taken relative to the guide folder, so "b.md#c" looks for heading c in
            // docs/guide/b.md.
            fs::path path = file.empty() ? folder / page : folder / file;
            std::string where = page + ":" + std::to_string(line) + ": " + target;
            if (!fs::exists(path)) {
                ADD_FAILURE() << where << ": no such file";
                continue;
            }
            // A picture or a link without a heading only needs its file to exist.
            if (hash == std::string::npos)
                continue;
            std::string linked = ReadWholeFile(path.string(), &found);
            EXPECT_TRUE(Anchors(linked).count(target.substr(hash + 1)))
                << where << ": no such heading";
        }
    }
}

TEST(GuideReader, FirstCellNames) {
    EXPECT_EQ(FirstCellNames("| `a` `b` | `c` |"), (std::vector<std::string>{"a", "b"}));
    // A bar inside backticks does not end the first cell.
    EXPECT_EQ(FirstCellNames("| `a|b` | x |"), (std::vector<std::string>{"a|b"}));
    EXPECT_EQ(FirstCellNames("| plain | `c` |"), (std::vector<std::string>{}));
    EXPECT_EQ(FirstCellNames("not a row `a`"), (std::vector<std::string>{}));
}

TEST(GuideReader, LinksAndAnchors) {
    // The link inside the fenced block is not collected. In the anchors, ":" and "." are dropped
    // and each space becomes a hyphen, so ": " between two words leaves a single hyphen.
    EXPECT_EQ(LinkTargets("see [a](b.md#c) and ![p](x.png)\n```\n[no](d.md)\n```\n"),
              (std::vector<std::pair<int, std::string>>{{1, "b.md#c"}, {1, "x.png"}}));
    EXPECT_EQ(HeadingAnchor(" The gauge list: XValduraAvionex.xml"),
              "the-gauge-list-xvalduraavionexxml");
    EXPECT_EQ(HeadingAnchor("Z7Hotas joystick and its MFD"), "z7hotas-joystick-and-its-mfd");
    EXPECT_EQ(HeadingAnchor("Trying a gauge: gauge-preview"), "trying-a-gauge-gauge-preview");
}

}  // namespace
}  // namespace Orv::Test::Guide
