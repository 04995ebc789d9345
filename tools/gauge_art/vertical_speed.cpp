// The vertical speed indicator (data/gauges/vertical_speed): 240 x 240, its
// file's coordinates at half size.  Zero at nine o'clock, climbs upward and
// descents downward on a scale that closes up as the rate grows, through a
// Nonlinearity of Degrees; the needle on the alpha path.
#include "tools/gauge_art/dial.h"
#include "tools/gauge_art/gauges.h"

namespace Orv::GaugeArt {

namespace {

constexpr Point kCentre = {120.0, 120.0};

// The Nonlinearity in vertical_speed.xml: feet per minute to compass
// degrees.
const Scale kRate = {{-2000, 105}, {-1500, 135}, {-1000, 170}, {-500, 215}, {0, 270},
                     {500, 325},   {1000, 10},   {1500, 45},   {2000, 75}};

void DrawFace(const Fonts& fonts, const GaugeFolder& folder) {
    Picture face(240, 240);
    cairo_t* cr = face.Cr();
    RoundDial(cr, kCentre, 119.0, 111.0, kFace);
    Ticks(cr, kCentre, kRate, -1000, 1000, 100, 101.0, 108.0, 1.5, kMarking);
    Ticks(cr, kCentre, kRate, 1000, 2000, 250, 101.0, 108.0, 1.5, kMarking);
    Ticks(cr, kCentre, kRate, -2000, -1000, 250, 101.0, 108.0, 1.5, kMarking);
    Ticks(cr, kCentre, kRate, -2000, 2000, 500, 92.0, 108.0, 3.0, kMarking);
    Tick(cr, kCentre, kRate.Degrees(0), 88.0, 108.0, 3.5, kMarking);
    const TextStyle numbers{Weight::Bold, 19.0, kMarking};
    Numbers(cr, fonts, numbers, kCentre, kRate,
            {{-2000, "20"},
             {-1500, "15"},
             {-1000, "10"},
             {-500, "5"},
             {0, "0"},
             {500, "5"},
             {1000, "10"},
             {1500, "15"},
             {2000, "20"}},
            87.0);
    const TextStyle words{Weight::Bold, 12.0, kMarking};
    LeftText(cr, fonts, words, "UP", {70.0, 100.0});
    LeftText(cr, fonts, words, "DN", {70.0, 140.0});
    FillPolygon(cr, {{62.0, 95.0}, {57.0, 104.0}, {67.0, 104.0}}, kMarking);
    FillPolygon(cr, {{62.0, 145.0}, {57.0, 136.0}, {67.0, 136.0}}, kMarking);
    const TextStyle legend{Weight::Bold, 10.0, kDimMarking};
    CentredText(cr, fonts, legend, "VERTICAL SPEED", {132.0, 86.0});
    CentredText(cr, fonts, legend, "100 FT PER MIN", {132.0, 154.0});
    folder.Opaque("face.bmp", face);
}

}  // namespace

void DrawVerticalSpeed(const Fonts& fonts, const std::filesystem::path& root) {
    const GaugeFolder folder(root / "vertical_speed" / "1024");
    DrawFace(fonts, folder);
    // Pointing right, as a Nonlinearity turns it.  Picture 121 x 16, axis
    // (21, 8): in the file 10.5, 4.
    NeedleShape shape;
    shape.length = 99.0;
    shape.tail = 20.0;
    shape.baseWidth = 6.0;
    shape.tipWidth = 3.0;
    shape.pointLength = 10.0;
    shape.tailWidth = 8.0;
    shape.hubRadius = 7.0;
    folder.Alpha("needle.bmp", DrawNeedle(shape, Pointing::Right).picture);
}

}  // namespace Orv::GaugeArt
