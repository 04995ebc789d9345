// Reading the user's guide (docs/guide/*.md) the way its tests need it.
//
// The guide marks, with HTML comments that a reader never sees, what a test
// holds against the code or the repository:
//
//   <!-- checked: NAME -->     before a table: the names in backticks in the
//                              first column of its rows (a cell may hold
//                              several) are the table NAME of the code.  A
//                              table may be split in several parts, each
//                              marked with the same NAME.
//   <!-- file: PATH -->        before a fenced code block: the block is the
//                              whole file PATH (from the repository root).
//   <!-- excerpt: PATH -->     before a fenced code block: the block's lines
//                              stand in PATH as they are, one after another.
//   <!-- capture: NAME -->     a block kept up to date by scripts/guide-pictures,
//   <!-- end capture -->       ended by this line.
//
// A chapter may carry marks of its own, read by its own test (the trace lines
// of the troubleshooting chapter, the name tables of the gauge chapter).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Orv::Test::Guide {

// A marked code block: where its mark stands and what the block holds.
struct MarkedBlock {
    std::string page;  // the page's file name, for messages
    int line = 0;      // the mark's line, from 1
    std::string path;
    std::string text;       // the block's lines, each ended by '\n'
    bool complete = false;  // a closing fence was found
};

struct Guide {
    std::vector<std::string> pages;  // file names, sorted
    std::map<std::string, std::set<std::string>> checkedTables;
    std::vector<MarkedBlock> files;
    std::vector<MarkedBlock> excerpts;
    std::vector<std::string> problems;  // marks without their table or block
};

// Reads every page of the guide folder.
Guide ReadGuide(const std::string& folder);

// The names in backticks of a table row's first cell.
std::vector<std::string> FirstCellNames(const std::string& row);

// The targets of the page's links and pictures, "](TARGET)" in Markdown,
// with the line of each.
std::vector<std::pair<int, std::string>> LinkTargets(const std::string& page);

// The anchor a heading gets: lower case, punctuation dropped, spaces as
// hyphens.
std::string HeadingAnchor(const std::string& heading);

// s without the spaces, tabs and line ends around it.
std::string Trim(const std::string& s);

// The whole file, or empty with *found false.
std::string ReadWholeFile(const std::string& path, bool* found);

}  // namespace Orv::Test::Guide
