// gauge-preview on the simulation platform: arguments and output in UTF-8.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sim/sim_platform.h"
#include "tools/gauge_preview/gauge_preview.h"

namespace {

// Writes wide text as UTF-8 bytes through the platform's helper; fwrite passes those bytes on
// unchanged.
void Write(std::FILE* stream, const std::wstring& text) {
    std::string bytes = Orv::Sim::ToUtf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    // Flushed after each piece, so output and error text keep their order when both go to one
    // place.
    std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    // Starts at 1 because Run takes the arguments without the program's name; each argument is
    // read as UTF-8.
    for (int i = 1; i < argc; ++i)
        arguments.push_back(Orv::Sim::FromUtf8(argv[i]));
    Orv::GaugePreview::Output output{[](const std::wstring& text) { Write(stdout, text); },
                                     [](const std::wstring& text) { Write(stderr, text); }};
    return Orv::GaugePreview::Run(arguments, output);
}
