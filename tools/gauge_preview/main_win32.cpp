// gauge-preview.exe: the program's entry point on Windows.
#include <string>
#include <vector>

#include "tools/gauge_preview/gauge_preview.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return Orv::GaugePreview::Run(arguments);
}
