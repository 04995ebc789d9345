// gauge-preview.exe: the program's entry point on Windows; output in UTF-8.
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

#include "tools/gauge_preview/gauge_preview.h"

namespace {

void Write(std::FILE* stream, const std::wstring& text) {
    // Empty text returns early, since a zero length would make the measuring call fail.
    if (text.empty())
        return;
    // This first call, with no buffer, only measures how many UTF-8 bytes the text needs; the
    // second call fills a string of that size.
    int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                     nullptr, 0, nullptr, nullptr);
    // A failed conversion writes nothing.
    if (size <= 0)
        return;
    std::string bytes(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                          size, nullptr, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

}  // namespace

// wmain receives the arguments as wide strings, so they are copied as they are; element 0, the
// program's name, is skipped.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    Orv::GaugePreview::Output output{[](const std::wstring& text) { Write(stdout, text); },
                                     [](const std::wstring& text) { Write(stderr, text); }};
    return Orv::GaugePreview::Run(arguments, output);
}
