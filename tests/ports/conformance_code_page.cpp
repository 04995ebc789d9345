// What every backend of the code-page port must do.
#include <gtest/gtest.h>

#include <string>

#include "platform/code_page.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace Orv::Platform {
namespace {

TEST(CodePageConformance, AsciiStaysAndTextIsCutToTheLimit) {
    EXPECT_EQ(CodePage().ToSystemCodePage(L"sim/radios/com1_standy_flip", 259),
              "sim/radios/com1_standy_flip");
    EXPECT_EQ(CodePage().ToSystemCodePage(L"", 259), "");
    EXPECT_EQ(CodePage().ToSystemCodePage(L"abcdef", 4), "abcd");
    EXPECT_EQ(CodePage().ToSystemCodePage(L"abcdef", 0), "");
    std::wstring longText(1000, L'x');
    EXPECT_EQ(CodePage().ToSystemCodePage(longText, 259), std::string(259, 'x'));
}

TEST(CodePageConformance, WesternLettersInCodePage1252) {
#ifdef _WIN32
    // The system's code page is the machine's: the Western one is checked
    // where the machine has it.
    if (::GetACP() != 1252)
        GTEST_SKIP() << "the system code page is " << ::GetACP();
#endif
    EXPECT_EQ(CodePage().ToSystemCodePage(L"H\u00f6he \u00c5 \u20ac", 259), "H\xF6he \xC5 \x80");
    // No character of the code page: its default character.
    EXPECT_EQ(CodePage().ToSystemCodePage(L"\u6771", 259), "?");
}

}  // namespace
}  // namespace Orv::Platform
