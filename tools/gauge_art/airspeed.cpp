// The airspeed indicator (data/gauges/airspeed): 240 x 240, coordinates of
// its file at half size.  A nonlinear scale from 0 to 250 knots, low speeds
// spread out, high speeds closer together, and a needle on the alpha path.
#include "tools/gauge_art/dial.h"
#include "tools/gauge_art/gauges.h"

namespace Orv::GaugeArt {

namespace {

constexpr Point kCentre = {120.0, 120.0};

// The needle's Nonlinearity in airspeed.xml, knots to compass degrees (the
// file gives each as a point 50 units from the centre in that direction).
const Scale kKnots = {{0, 0},     {40, 40},   {60, 75},   {80, 115},  {100, 155}, {120, 192},
                      {140, 225}, {160, 255}, {180, 282}, {200, 305}, {250, 345}};

void DrawFace(const Fonts& fonts, const GaugeFolder& folder) {
    Picture face(240, 240);
    cairo_t* cr = face.Cr();
    RoundDial(cr, kCentre, 119.0, 111.0, kFace);
    // The arcs: flaps extended (white, inside), normal operation (green),
    // caution (yellow), never exceed (red line).
    Band(cr, kCentre, kKnots, 40, 85, 90.0, 95.0, kMarking);
    Band(cr, kCentre, kKnots, 48, 129, 96.0, 104.0, kGreen);
    Band(cr, kCentre, kKnots, 129, 163, 96.0, 104.0, kYellow);
    Ticks(cr, kCentre, kKnots, 40, 200, 5, 101.0, 108.0, 1.5, kMarking);
    Ticks(cr, kCentre, kKnots, 200, 250, 10, 99.0, 108.0, 2.0, kMarking);
    Ticks(cr, kCentre, kKnots, 40, 200, 10, 97.0, 108.0, 2.0, kMarking);
    Ticks(cr, kCentre, kKnots, 40, 200, 20, 90.0, 108.0, 3.0, kMarking);
    Tick(cr, kCentre, kKnots.Degrees(250), 90.0, 108.0, 3.0, kMarking);
    Tick(cr, kCentre, kKnots.Degrees(163), 88.0, 110.0, 3.5, kRed);
    Numbers(cr, fonts, {Weight::Bold, 18.0, kMarking}, kCentre, kKnots,
            {{40, "40"},
             {60, "60"},
             {80, "80"},
             {100, "100"},
             {120, "120"},
             {140, "140"},
             {160, "160"},
             {180, "180"},
             {200, "200"},
             {250, "250"}},
            85.0);
    CentredText(cr, fonts, {Weight::Bold, 11.0, kDimMarking}, "AIRSPEED", {120.0, 88.0});
    CentredText(cr, fonts, {Weight::Bold, 12.0, kMarking}, "KNOTS", {120.0, 156.0});
    folder.Opaque("face.bmp", face);
}

}  // namespace

void DrawAirspeed(const Fonts& fonts, const std::filesystem::path& root) {
    const GaugeFolder folder(root / "airspeed" / "1024");
    DrawFace(fonts, folder);
    // Pointing right, as a Nonlinearity turns it; axis (25, 9), in the file
    // 12.5, 4.5.
    NeedleShape shape;
    shape.length = 100.0;
    shape.tail = 24.0;
    shape.baseWidth = 6.0;
    shape.tipWidth = 3.0;
    shape.pointLength = 10.0;
    shape.tailWidth = 8.0;
    shape.hubRadius = 8.0;
    NeedlePicture needle = DrawNeedle(shape, Pointing::Right);
    folder.Alpha("needle.bmp", needle.picture);
}

}  // namespace Orv::GaugeArt
