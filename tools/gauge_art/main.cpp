// gauge-art: draws every picture of the sample gauges.
//
//   gauge-art FOLDER
//
// writes them into FOLDER laid out as data/gauges is (scripts/
// draw-sample-gauges runs it on data/gauges itself).  The same program gives
// the same bytes on every run.  Exit codes: 0 done, 1 a picture cannot be
// drawn or written (the reason on standard error), 2 a wrong command line.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "tools/gauge_art/gauges.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: gauge-art FOLDER\n", stderr);
        return 2;
    }
    try {
        const std::filesystem::path root(argv[1]);
        const Orv::GaugeArt::Fonts fonts;
        Orv::GaugeArt::DrawAirspeed(fonts, root);
        Orv::GaugeArt::DrawAttitude(fonts, root);
        Orv::GaugeArt::DrawAltimeter(fonts, root);
        Orv::GaugeArt::DrawHeading(fonts, root);
        Orv::GaugeArt::DrawVerticalSpeed(fonts, root);
        Orv::GaugeArt::DrawEngine(fonts, root);
        Orv::GaugeArt::DrawClock(fonts, root);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "gauge-art: %s\n", error.what());
        return 1;
    }
}
