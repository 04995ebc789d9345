// Text in the system's ANSI code page (WideCharToMultiByte with CP_ACP):
// the 8-bit text that the simulator's C interface takes for names and
// spoken strings written in the wide text of a configuration file.
//
// A character the code page lacks becomes the code page's default
// character ("?").  On the simulation platform the code page is 1252, the
// code page of Western Windows systems.
#pragma once

#include <string>
#include <string_view>

namespace Orv::Platform {

class ICodePage {
public:
    virtual ~ICodePage() = default;
    // The text in the system code page, cut to at most limit bytes (never
    // within a character).
    virtual std::string ToSystemCodePage(std::wstring_view text, size_t limit) = 0;
};

ICodePage& CodePage();

}  // namespace Orv::Platform
