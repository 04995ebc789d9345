// gauge-preview on the simulation platform: arguments in UTF-8.
#include <string>
#include <vector>

#include "platform/sim/sim_platform.h"
#include "tools/gauge_preview/gauge_preview.h"

int main(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(Orv::Sim::FromUtf8(argv[i]));
    return Orv::GaugePreview::Run(arguments);
}
