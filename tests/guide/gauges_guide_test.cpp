// The chapter on writing a gauge (docs/guide/gauges.md) against the gauge
// engine.  The page marks three kinds of table for these tests, with an
// HTML comment on the line before the table:
//
//   <!-- gauge-test: names -->    the gauge file's elements (first column)
//                                 and their attributes (second column), in
//                                 backticks: together exactly the names the
//                                 reader looks for.
//   <!-- gauge-test: units -->    the units (first column) that convert, and
//                                 what a value of 10 reads as (third).
//   <!-- gauge-test: scripts -->  a script (first column), values NAME=VALUE
//                                 (second) and what the script gives (third).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "plugin/gauges/gauge_script.h"
#include "plugin/gauges/gauge_text.h"
#include "tests/guide/guide_markdown.h"

namespace Orv::Test::Guide {
namespace {

const std::string kRoot = ORV_SOURCE_DIR;
const std::string kPage = "docs/guide/gauges.md";

std::string ReadRepositoryFile(const std::string& path) {
    bool found = false;
    std::string text = ReadWholeFile(kRoot + "/" + path, &found);
    EXPECT_TRUE(found) << "no file " << path;
    return text;
}

// A table row's cells, split at the bars outside backticks.
std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::string t = Trim(row);
    if (t.empty() || t[0] != '|')
        return cells;
    std::string cell;
    bool code = false;
    for (size_t i = 1; i < t.size(); ++i) {
        if (t[i] == '`')
            code = !code;
        if (t[i] == '|' && !code) {
            cells.push_back(Trim(cell));
            cell.clear();
        } else {
            cell += t[i];
        }
    }
    if (!Trim(cell).empty())
        cells.push_back(Trim(cell));
    return cells;
}

// The texts in backticks of a cell.
std::vector<std::string> Quoted(const std::string& cell) {
    std::vector<std::string> names;
    size_t open = cell.find('`');
    while (open != std::string::npos) {
        size_t close = cell.find('`', open + 1);
        if (close == std::string::npos)
            break;
        names.push_back(cell.substr(open + 1, close - open - 1));
        open = cell.find('`', close + 1);
    }
    return names;
}

// The rows (header and rule left out) of every table of the page that
// follows the mark "<!-- gauge-test: kind -->".
std::vector<std::vector<std::string>> MarkedRows(const std::string& kind) {
    std::vector<std::string> lines;
    std::istringstream in(ReadRepositoryFile(kPage));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::vector<std::vector<std::string>> rows;
    const std::string mark = "<!-- gauge-test: " + kind + " -->";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (Trim(lines[i]) != mark)
            continue;
        size_t j = i + 1;
        while (j < lines.size() && Trim(lines[j]).empty())
            ++j;
        for (j += 2; j < lines.size() && Trim(lines[j]).rfind('|', 0) == 0; ++j)
            rows.push_back(Cells(lines[j]));
    }
    EXPECT_FALSE(rows.empty()) << kPage << " has no table marked \"" << mark << "\"";
    return rows;
}

// The first group of every match of the pattern in a file of the code.
std::set<std::string> CodeNames(const std::string& path, const std::string& pattern) {
    std::string text = ReadRepositoryFile(path);
    std::set<std::string> names;
    std::regex re(pattern);
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
        names.insert((*it)[1].str());
    EXPECT_FALSE(names.empty()) << "nothing in " << path << " matches " << pattern
                                << ": the test no longer finds the names it checks";
    return names;
}

std::string Listed(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += " " + name;
    return text;
}

void ExpectSame(const std::set<std::string>& code, const std::set<std::string>& guide,
                const std::string& what) {
    std::set<std::string> missing, unknown;
    std::set_difference(code.begin(), code.end(), guide.begin(), guide.end(),
                        std::inserter(missing, missing.end()));
    std::set_difference(guide.begin(), guide.end(), code.begin(), code.end(),
                        std::inserter(unknown, unknown.end()));
    EXPECT_TRUE(missing.empty()) << kPage << " does not give the " << what
                                 << " the code reads:" << Listed(missing);
    EXPECT_TRUE(unknown.empty()) << kPage << " gives " << what
                                 << " the code does not read:" << Listed(unknown);
}

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// What a script gives with the values set, as gauge-preview --eval runs it:
// every variable of a name takes its value, unconverted.
float Evaluate(const std::string& script,
               const std::vector<std::pair<std::string, float>>& values) {
    std::wstring text = Wide(script);
    GaugeVariableStore store;
    store.RegisterScript(text.c_str());
    for (const auto& [name, value] : values)
        for (size_t i = 0; i < store.names.size(); ++i)
            if (GaugeText::EqualsIgnoringCase(store.names[i], Wide(name)))
                store.working[i] = value;
    GaugeEvaluationContext context{&store, false};
    return EvaluateScript(context, text.c_str());
}

// The page's number ("inf", "nan" too) against what the code gives; the page
// writes at least six significant digits.
void ExpectGives(const std::string& script,
                 const std::vector<std::pair<std::string, float>>& values,
                 const std::string& written) {
    char* end = nullptr;
    double want = std::strtod(written.c_str(), &end);
    ASSERT_TRUE(!written.empty() && *end == '\0') << "not a number: " << written;
    double got = Evaluate(script, values);
    bool same = std::isnan(want)   ? std::isnan(got)
                : std::isinf(want) ? got == want
                                   : std::fabs(got - want) <= 1e-5 * std::max(1.0, std::fabs(want));
    EXPECT_TRUE(same) << kPage << ": the script " << script << " gives " << got << ", not "
                      << written;
}

TEST(GaugesGuide, FileTablesNameWhatTheReaderLooksFor) {
    const std::string reader = "plugin/gauges/gauge_document.cpp";
    std::set<std::string> elements = CodeNames(reader, R"re(\bIs\(L"([^"]+)"\))re");
    std::set<std::string> attributes = CodeNames(reader, R"re(Attribute\([^()]*L"([^"]+)"\))re");
    std::set<std::string> guideElements, guideAttributes;
    for (const auto& cells : MarkedRows("names")) {
        ASSERT_GE(cells.size(), 2u);
        for (const std::string& name : Quoted(cells[0]))
            guideElements.insert(name);
        for (const std::string& name : Quoted(cells[1]))
            guideAttributes.insert(name);
    }
    ExpectSame(elements, guideElements, "elements");
    ExpectSame(attributes, guideAttributes, "attributes");
}

TEST(GaugesGuide, UnitsTableIsWhatTheUnitsConvert) {
    std::set<std::string> units =
        CodeNames("plugin/gauges/gauge_script.cpp", R"re(Equals\(unit, "(\w+)"\))re");
    std::set<std::string> listed;
    for (const auto& cells : MarkedRows("units")) {
        ASSERT_EQ(cells.size(), 3u);
        std::vector<std::string> unit = Quoted(cells[0]);
        std::vector<std::string> value = Quoted(cells[2]);
        ASSERT_EQ(unit.size(), 1u);
        ASSERT_EQ(value.size(), 1u);
        listed.insert(unit[0]);
        ExpectGives("(A:X," + unit[0] + ")", {{"X", 10.0f}}, value[0]);
    }
    ExpectSame(units, listed, "units");
}

TEST(GaugesGuide, ScriptExamplesGiveWhatThePageSays) {
    for (const auto& cells : MarkedRows("scripts")) {
        ASSERT_EQ(cells.size(), 3u) << "a row of the script examples";
        std::vector<std::string> script = Quoted(cells[0]);
        std::vector<std::string> result = Quoted(cells[2]);
        ASSERT_EQ(script.size(), 1u);
        ASSERT_EQ(result.size(), 1u);
        std::vector<std::pair<std::string, float>> values;
        for (const std::string& setting : Quoted(cells[1])) {
            size_t equals = setting.find('=');
            ASSERT_NE(equals, std::string::npos) << setting;
            values.emplace_back(setting.substr(0, equals),
                                std::strtof(setting.c_str() + equals + 1, nullptr));
        }
        ExpectGives(script[0], values, result[0]);
    }
}

}  // namespace
}  // namespace Orv::Test::Guide
