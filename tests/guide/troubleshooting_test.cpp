// The trace lines that the troubleshooting chapter quotes, held against the
// sources of the plugin and the service program: a line reworded in the code,
// or misquoted in the chapter, fails here.
//
// The chapter marks its quotes in two ways:
//
//   <!-- trace-lines -->     before a table: every text in backticks in the
//                            first column of its rows is a trace line.
//   <!-- trace-example -->   before a fenced code block: a piece of a trace,
//                            indented as the plugin indents it.
//
// A quote may write "…" (or any text) where the code's format has a
// placeholder (%d, %s, %S, %ls, %08X, %zu, ...) or where the code joins a
// value into the text; everything else must stand in the code as quoted.  A
// quote ">>NAME" or "<<NAME" is a function's begin or end line: NAME must be
// a function of the sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/guide/guide_markdown.h"

namespace Orv::Test::Guide {
namespace {

const std::string kRoot = ORV_SOURCE_DIR;
const std::string kChapter = "troubleshooting.md";

// One piece of a format: text as the program writes it, or a hole that any
// text fills.
struct Piece {
    std::string text;
    bool hole = false;
};
using Format = std::vector<Piece>;

bool IsIdentifier(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The text of a string literal's body as the program sees it.
std::string Unescape(const std::string& body) {
    std::string text;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\' || i + 1 == body.size()) {
            text += body[i];
            continue;
        }
        char c = body[++i];
        switch (c) {
            case 'n':
                text += '\n';
                break;
            case 't':
                text += '\t';
                break;
            case '0':
                text += '\0';
                break;
            default:  // \\ \" \' and the rest stand for themselves
                text += c;
                break;
        }
    }
    return text;
}

// A format's pieces from a literal: each printf conversion is a hole, "%%"
// a percent sign.
void AddLiteral(const std::string& literal, Format* format) {
    static const std::regex conversion(
        R"(^%[-+ #0']*(\*|[0-9]+)?(\.(\*|[0-9]+))?(hh|h|ll|l|L|z|j|t|I64|I32|I|w)?[diouxXeEfFgGaAcCsSpn])");
    std::string text;
    for (size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] != '%') {
            text += literal[i];
            continue;
        }
        if (i + 1 < literal.size() && literal[i + 1] == '%') {
            text += '%';
            ++i;
            continue;
        }
        std::smatch match;
        std::string rest = literal.substr(i);
        if (!std::regex_search(rest, match, conversion)) {
            text += '%';
            continue;
        }
        format->push_back({text, false});
        format->push_back({{}, true});
        text.clear();
        i += match.length(0) - 1;
    }
    if (!text.empty())
        format->push_back({text, false});
}

// The formats a C++ source holds: its string literals, with adjacent ones
// joined ("a" "b"), a value joined in with + between two literals, or after
// or before one, taken as a hole ("a " + name + " b").  Comments and
// character literals are skipped; raw strings are not read.
std::vector<Format> FormatsOfSource(const std::string& source) {
    struct Literal {
        size_t begin;  // the prefix (L, u8, u, U) or the opening quote
        size_t end;    // past the closing quote
        std::string text;
    };
    std::vector<Literal> literals;
    for (size_t i = 0; i < source.size();) {
        char c = source[i];
        if (source.compare(i, 2, "//") == 0) {
            i = source.find('\n', i);
            if (i == std::string::npos)
                break;
            continue;
        }
        if (source.compare(i, 2, "/*") == 0) {
            i = source.find("*/", i + 2);
            if (i == std::string::npos)
                break;
            i += 2;
            continue;
        }
        // A quote after a digit separates digits (1'000); any other opens a
        // character literal.
        if (c == '\'' && !(i > 0 && std::isdigit(static_cast<unsigned char>(source[i - 1])))) {
            for (++i; i < source.size() && source[i] != '\''; ++i)
                if (source[i] == '\\')
                    ++i;
            ++i;
            continue;
        }
        if (c != '"') {
            ++i;
            continue;
        }
        size_t begin = i;
        for (const char* prefix : {"u8", "L", "u", "U"}) {
            size_t n = std::char_traits<char>::length(prefix);
            if (begin >= n && source.compare(begin - n, n, prefix) == 0 &&
                (begin == n || !IsIdentifier(source[begin - n - 1]))) {
                begin -= n;
                break;
            }
        }
        size_t j = i + 1;
        for (; j < source.size() && source[j] != '"'; ++j)
            if (source[j] == '\\')
                ++j;
        j = std::min(j, source.size() - 1);
        literals.push_back({begin, j + 1, Unescape(source.substr(i + 1, j - i - 1))});
        i = j + 1;
    }

    auto joinedByPlus = [](const std::string& between) {
        std::string t = Trim(between);
        return t.size() >= 2 && t.front() == '+' && t.back() == '+' &&
               t.find_first_of(";{}") == std::string::npos;
    };
    std::vector<Format> formats;
    Format current;
    for (size_t k = 0; k < literals.size(); ++k) {
        const Literal& literal = literals[k];
        if (current.empty()) {
            size_t from = k == 0 ? 0 : literals[k - 1].end;
            std::string before = Trim(source.substr(from, literal.begin - from));
            if (!before.empty() && before.back() == '+')
                current.push_back({{}, true});
        }
        AddLiteral(literal.text, &current);
        size_t to = k + 1 < literals.size() ? literals[k + 1].begin : source.size();
        std::string after = source.substr(literal.end, to - literal.end);
        if (k + 1 < literals.size() && Trim(after).empty())
            continue;
        if (k + 1 < literals.size() && joinedByPlus(after)) {
            current.push_back({{}, true});
            continue;
        }
        if (!Trim(after).empty() && Trim(after).front() == '+')
            current.push_back({{}, true});
        formats.push_back(current);
        current.clear();
    }
    return formats;
}

// A format made ready for matching quotes against it.
struct Pattern {
    std::string head;  // the text the format begins with, before any hole
    std::regex regex;
    bool usable = false;  // it holds a letter or digit of its own
};

Pattern Compile(const Format& format) {
    Pattern compiled;
    std::string pattern;
    for (const Piece& piece : format) {
        if (piece.hole) {
            pattern += "[\\s\\S]*";
            continue;
        }
        // A line written with a line feed at its end (the debugger stream's)
        // is quoted without it.
        std::string text = piece.text;
        if (&piece == &format.back() && !text.empty() && text.back() == '\n')
            text.pop_back();
        if (&piece == &format.front())
            compiled.head = text;
        for (char c : text) {
            if (std::isalnum(static_cast<unsigned char>(c)))
                compiled.usable = true;
            if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
                pattern += '\\';
            pattern += c;
        }
    }
    if (compiled.usable)
        compiled.regex = std::regex(pattern);
    return compiled;
}

// Whether quote is what the format writes, a hole standing for any text.  A
// format that is nothing but holes (as "%s") stands for no line in
// particular and matches nothing.
bool Matches(const Pattern& pattern, const std::string& quote) {
    return pattern.usable && quote.compare(0, pattern.head.size(), pattern.head) == 0 &&
           std::regex_match(quote, pattern.regex);
}

// The sources whose lines the chapter may quote.
struct Sources {
    std::vector<Pattern> formats;
    std::string text;  // every file, one after the other
};

const Sources& CodeSources() {
    static const Sources sources = [] {
        Sources s;
        for (const char* folder : {"plugin", "service", "common"}) {
            for (const auto& entry :
                 std::filesystem::recursive_directory_iterator(kRoot + "/" + folder)) {
                std::string ext = entry.path().extension().string();
                if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                    continue;
                bool found = false;
                std::string source = ReadWholeFile(entry.path().string(), &found);
                for (const Format& format : FormatsOfSource(source))
                    s.formats.push_back(Compile(format));
                s.text += source + "\n";
            }
        }
        return s;
    }();
    return sources;
}

bool CodeWrites(const std::string& quote) {
    for (const Pattern& format : CodeSources().formats)
        if (Matches(format, quote))
            return true;
    return false;
}

// ">>Orv::CPanel::Initialize" names a function of the sources: its last name
// defined or called in its class ("CPanel::Initialize("), or for a free
// function (of a namespace, or an anonymous one) its name followed by "(".
bool NamesAFunction(const std::string& name, const std::string& code) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t at = name.find("::", start);
        parts.push_back(name.substr(start, at - start));
        if (at == std::string::npos)
            break;
        start = at + 2;
    }
    for (const std::string& part : parts)
        if (part.empty())
            return false;
    const std::string& function = parts.back();
    std::string scope = parts.size() >= 2 ? parts[parts.size() - 2] : std::string();
    bool isClass =
        !scope.empty() && scope != "Orv" && scope != "UTILITY" && scope != "`anonymous-namespace'";
    std::string wanted = (isClass ? scope + "::" : std::string()) + function + "(";
    size_t at = code.find(wanted);
    while (at != std::string::npos && at > 0 && IsIdentifier(code[at - 1]))
        at = code.find(wanted, at + 1);
    return at != std::string::npos;
}

bool IsScopeLine(const std::string& line) {
    return line.rfind(">>", 0) == 0 || line.rfind("<<", 0) == 0;
}

// A quoted line as the sources write it.
::testing::AssertionResult Written(const std::string& where, const std::string& line) {
    if (IsScopeLine(line)) {
        if (NamesAFunction(line.substr(2), CodeSources().text))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << where << ": no function of the sources is named " << line.substr(2);
    }
    if (CodeWrites(line))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << where << ": no trace line of plugin/ or service/ reads \"" << line << "\"";
}

struct Quote {
    std::string where;  // page:line
    std::string text;
};

struct Chapter {
    std::vector<Quote> tableLines;
    std::vector<Quote> exampleLines;  // with their indentation
    int tables = 0;
    int examples = 0;
};

Chapter ReadChapter() {
    Chapter chapter;
    bool found = false;
    std::istringstream in(ReadWholeFile(kRoot + "/docs/guide/" + kChapter, &found));
    EXPECT_TRUE(found) << kChapter;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string mark = Trim(lines[i]);
        if (mark != "<!-- trace-lines -->" && mark != "<!-- trace-example -->")
            continue;
        size_t j = i + 1;
        while (j < lines.size() && Trim(lines[j]).empty())
            ++j;
        if (mark == "<!-- trace-lines -->") {
            ++chapter.tables;
            EXPECT_TRUE(j < lines.size() && Trim(lines[j]).rfind('|', 0) == 0)
                << kChapter << ":" << i + 1 << ": no table after the mark";
            // The header row and the rule under it quote nothing.
            for (j += 2; j < lines.size() && Trim(lines[j]).rfind('|', 0) == 0; ++j) {
                std::vector<std::string> quotes = FirstCellNames(lines[j]);
                EXPECT_FALSE(quotes.empty())
                    << kChapter << ":" << j + 1 << ": a row that quotes no line";
                for (const std::string& quote : quotes)
                    chapter.tableLines.push_back({kChapter + ":" + std::to_string(j + 1), quote});
            }
            continue;
        }
        ++chapter.examples;
        EXPECT_TRUE(j < lines.size() && Trim(lines[j]).rfind("```", 0) == 0)
            << kChapter << ":" << i + 1 << ": no code block after the mark";
        for (++j; j < lines.size() && Trim(lines[j]) != "```"; ++j)
            chapter.exampleLines.push_back({kChapter + ":" + std::to_string(j + 1), lines[j]});
        EXPECT_LT(j, lines.size()) << kChapter << ":" << i + 1 << ": the code block never ends";
    }
    return chapter;
}

TEST(TroubleshootingChapter, QuotesOnlyLinesTheCodeWrites) {
    Chapter chapter = ReadChapter();
    ASSERT_GT(chapter.tables, 0) << "no table of trace lines in " << kChapter;
    for (const Quote& quote : chapter.tableLines)
        EXPECT_TRUE(Written(quote.where, quote.text));
}

// The example is a piece of a real trace: each line is a begin or end line
// of a function of the sources or a line the code writes, indented four
// spaces for each function begun and not yet ended.
TEST(TroubleshootingChapter, ExampleTraceIsIndentedAsThePluginWritesIt) {
    Chapter chapter = ReadChapter();
    ASSERT_GT(chapter.examples, 0) << "no example trace in " << kChapter;
    ASSERT_FALSE(chapter.exampleLines.empty());
    size_t depth = 0;
    for (const Quote& quote : chapter.exampleLines) {
        size_t indent = quote.text.find_first_not_of(' ');
        ASSERT_NE(indent, std::string::npos) << quote.where << ": an empty line";
        std::string line = quote.text.substr(indent);
        if (line.rfind("<<", 0) == 0 && depth > 0)
            --depth;
        EXPECT_EQ(indent, depth * 4) << quote.where << ": indented " << indent
                                     << " spaces where the plugin writes " << depth * 4;
        if (line.rfind(">>", 0) == 0)
            ++depth;
        EXPECT_TRUE(Written(quote.where, line));
    }
    EXPECT_EQ(depth, 0u) << "the example ends inside a function";
}

// The reading of the sources, on a small source: which quotes a rewording
// or a misquote makes fail.
TEST(TroubleshootingChapter, QuotesAreMatchedAgainstFormats) {
    const std::string source = R"cpp(
        // L"Commented out %s" is no format.
        WriteTrace(1, k, 0, L"Failed in loading the XML file %s", path.c_str());
        WriteTrace(1, k, 0, L"Failed in calling HidP_GetCaps due to 0x%x", status);
        WriteTrace(1, k, 0, L"The image has %zu bytes; the device takes %u", n, m);
        WriteTrace(1, k, 0,
                   L"Calling the thread returns with time out, "
                   L"terminate the thread instead");
        *reason = L"The root element " + root.name + L" is neither Gauge nor Simbase.";
        *reason = L"The file cannot be read: " + why;
        if (path.front() == L'"')
            Debug(L"orvservice -install\n");
        std::swprintf(code, 16, L"0x%08X and %ls and %S and 100%%", a, b, c);
        WriteTrace(3, k, 0, L"%s", line);
    )cpp";
    std::vector<Pattern> formats;
    for (const Format& format : FormatsOfSource(source))
        formats.push_back(Compile(format));
    auto written = [&formats](const std::string& quote) {
        for (const Pattern& format : formats)
            if (Matches(format, quote))
                return true;
        return false;
    };
    struct Case {
        const char* quote;
        bool written;
    };
    const Case cases[] = {
        {"Failed in loading the XML file …", true},
        {"Failed in loading the XML file C:\\Users\\Public\\Documents\\x.xml", true},
        {"Failed in loading the XML file %s", true},
        {"Failed to load the XML file …", false},
        {"Failed in loading the XML file", false},
        {"Failed in loading the XML file … due to …", true},  // a hole takes any text
        {"Failed in calling HidP_GetCaps due to 0x…", true},
        {"Failed in calling HidP_GetCaps due to …", false},
        {"The image has … bytes; the device takes …", true},
        {"Calling the thread returns with time out, terminate the thread instead", true},
        {"The root element … is neither Gauge nor Simbase.", true},
        {"The root element … is neither Gauge nor SimBase.", false},
        {"The file cannot be read: …", true},
        {"orvservice -install", true},
        {"0x… and … and … and 100%", true},
        {"Commented out …", false},
        {"…", false},  // "%s" alone stands for no line in particular
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(c.quote), c.written) << c.quote;

    const std::string code =
        "void CPanel::Initialize() {}\nstd::wstring GetProfileFolder() {}\n"
        "float FlightLoopCallback(float a) {}\nvoid CGDPanel::CGauge::Update() {}";
    EXPECT_TRUE(NamesAFunction("Orv::CPanel::Initialize", code));
    EXPECT_TRUE(NamesAFunction("Orv::UTILITY::GetProfileFolder", code));
    EXPECT_TRUE(NamesAFunction("`anonymous-namespace'::FlightLoopCallback", code));
    EXPECT_TRUE(NamesAFunction("Orv::CGDPanel::CGauge::Update", code));
    EXPECT_FALSE(NamesAFunction("Orv::CPanel::Open", code));
    EXPECT_FALSE(NamesAFunction("Orv::CTunerPanel::Initialize", code));
    EXPECT_FALSE(NamesAFunction("Orv::Panel::Initialize", code));
    EXPECT_FALSE(NamesAFunction("Orv::UTILITY::ProfileFolder", code));
}

}  // namespace
}  // namespace Orv::Test::Guide
