// The sample gauges' pictures, one function per gauge.  Each draws every
// picture of its gauge into the gauge's folder under the root, laid out as
// data/gauges is: root/NAME/1024/ for a gauge of the older dialect,
// root/NAME/ for one of the newer.
//
// A gauge file is written by hand beside its pictures; where a picture's
// axis point, size or scale has to agree with its gauge file, the function
// says so beside the number.
#pragma once

#include <filesystem>

#include "tools/gauge_art/picture.h"

namespace Orv::GaugeArt {

void DrawAirspeed(const Fonts& fonts, const std::filesystem::path& root);
void DrawAttitude(const Fonts& fonts, const std::filesystem::path& root);
void DrawAltimeter(const Fonts& fonts, const std::filesystem::path& root);
void DrawHeading(const Fonts& fonts, const std::filesystem::path& root);
void DrawVerticalSpeed(const Fonts& fonts, const std::filesystem::path& root);
void DrawEngine(const Fonts& fonts, const std::filesystem::path& root);
void DrawClock(const Fonts& fonts, const std::filesystem::path& root);

}  // namespace Orv::GaugeArt
