/*
 * Reads the guide's Markdown pages line by line and turns their HTML-comment marks into the tables
 * and code blocks that the guide tests compare with the code. ReadGuide lists the folder's .md
 * pages, splits each into lines, and after each checked, file or excerpt mark skips blank lines to
 * the table or fenced block that must follow. It records a problem when that table or block is
 * absent or never closed. FirstCellNames, LinkTargets and HeadingAnchor are small line parsers
 * used by ReadGuide and directly by the tests, and Trim and ReadWholeFile are helpers shared by
 * all of them.
 */
#include "tests/guide/guide_markdown.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace Orv::Test::Guide {
namespace {

// "<!-- KEY: VALUE -->" gives VALUE; anything else false.
bool Mark(const std::string& line, const std::string& key, std::string* value) {
    // The mark must start the trimmed line and end it with "-->", with at least four characters
    // after the head. "<!-- file: a.cpp -->" gives "a.cpp". "<!-- file: -->" passes the size check
    // but gives false, because its value trims to empty. "<!-- files: x -->" fails because the
    // head needs the colon right after the key.
    std::string t = Trim(line);
    std::string head = "<!-- " + key + ":";
    if (t.rfind(head, 0) != 0 || t.size() < head.size() + 4 ||
        t.compare(t.size() - 3, 3, "-->") != 0)
        return false;
    *value = Trim(t.substr(head.size(), t.size() - head.size() - 3));
    return !value->empty();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

}  // namespace

// An empty or all-blank string gives an empty string.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Binary mode keeps "\r\n" bytes as they are in the file. A file that cannot be opened reads as an
// empty string.
std::string ReadWholeFile(const std::string& path, bool* found) {
    std::ifstream in(path, std::ios::binary);
    *found = static_cast<bool>(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Text outside backticks is skipped. Each closing backtick adds the text since the opening one, so
// "| `a` `b` | `c` |" gives a and b. The text after a backtick that never closes is dropped.
std::vector<std::string> FirstCellNames(const std::string& row) {
    std::vector<std::string> names;
    std::string t = Trim(row);
    if (t.empty() || t[0] != '|')
        return names;
    // The first cell ends at the next bar outside backticks.
    bool code = false;
    std::string current;
    for (size_t i = 1; i < t.size(); ++i) {
        char c = t[i];
        if (c == '`') {
            if (code)
                names.push_back(current);
            current.clear();
            code = !code;
        } else if (code) {
            current += c;
        } else if (c == '|') {
            break;
        }
    }
    return names;
}

// The fence test looks at the trimmed line, so an indented fence counts. Only the opening fence
// line is skipped. Each "](" yields the text up to the first ")" after it. Lines are counted from
// 1.
std::vector<std::pair<int, std::string>> LinkTargets(const std::string& page) {
    std::vector<std::pair<int, std::string>> targets;
    std::vector<std::string> lines = Lines(page);
    bool fenced = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (Trim(lines[i]).rfind("```", 0) == 0)
            fenced = !fenced;
        if (fenced)
            continue;
        const std::string& line = lines[i];
        for (size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
            size_t end = line.find(')', at + 2);
            if (end != std::string::npos)
                targets.emplace_back(static_cast<int>(i + 1), line.substr(at + 2, end - at - 2));
        }
    }
    return targets;
}

// Only ASCII capitals are lowered. Bytes from 0x80 up are kept as they are, and every other
// character except a space is dropped, so "A: b.c" gives "a-bc".
std::string HeadingAnchor(const std::string& heading) {
    std::string anchor;
    for (unsigned char c : Trim(heading)) {
        if (c >= 'A' && c <= 'Z')
            anchor += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                 c >= 0x80)
            anchor += static_cast<char>(c);
        else if (c == ' ')
            anchor += '-';
    }
    return anchor;
}

Guide ReadGuide(const std::string& folder) {
    Guide guide;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".md")
            guide.pages.push_back(entry.path().filename().string());
    // The directory order is unspecified; sorting gives the same page order, and so the same order
    // of problems and blocks, on every run.
    std::sort(guide.pages.begin(), guide.pages.end());
    for (const std::string& page : guide.pages) {
        bool found = false;
        std::vector<std::string> lines = Lines(ReadWholeFile(folder + "/" + page, &found));
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string value;
            std::string where = page + ":" + std::to_string(i + 1);
            if (Mark(lines[i], "checked", &value)) {
                size_t j = i + 1;
                while (j < lines.size() && Trim(lines[j]).empty())
                    ++j;
                if (j >= lines.size() || Trim(lines[j]).rfind('|', 0) != 0) {
                    guide.problems.push_back(where + ": no table after the mark");
                    continue;
                }
                // operator[] creates the set or adds to it, so the parts of a table marked with
                // the same NAME merge into one set. A table with only a header still creates an
                // empty set.
                auto& names = guide.checkedTables[value];
                // The header row and the rule under it name no entries.
                for (j += 2; j < lines.size() && Trim(lines[j]).rfind('|', 0) == 0; ++j)
                    for (const std::string& name : FirstCellNames(lines[j]))
                        names.insert(name);
                continue;
            }
            bool isFile = Mark(lines[i], "file", &value);
            if (!isFile && !Mark(lines[i], "excerpt", &value))
                continue;
            MarkedBlock block{page, static_cast<int>(i + 1), value, {}, false};
            size_t j = i + 1;
            while (j < lines.size() && Trim(lines[j]).empty())
                ++j;
            // An opening fence may carry a language after the backticks, as "```cpp".
            if (j >= lines.size() || Trim(lines[j]).rfind("```", 0) != 0) {
                guide.problems.push_back(where + ": no code block after the mark");
                continue;
            }
            for (++j; j < lines.size(); ++j) {
                // Only a line that trims to exactly ``` closes the block, so a fence with a
                // language inside the block does not end it.
                if (Trim(lines[j]) == "```") {
                    block.complete = true;
                    break;
                }
                block.text += lines[j] + "\n";
            }
            // A block that never closes is still stored, holding every line to the end of the
            // page.
            if (!block.complete)
                guide.problems.push_back(where + ": the code block never ends");
            (isFile ? guide.files : guide.excerpts).push_back(block);
        }
    }
    return guide;
}

}  // namespace Orv::Test::Guide
