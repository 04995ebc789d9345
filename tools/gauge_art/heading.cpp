// The heading indicator (data/gauges/heading): 240 x 240, its file's
// coordinates at full size.  A compass card turned by the heading (a
// rotation without Nonlinearity), a heading bug turned by the bug's setting
// less the heading, and a fixed aircraft; the lubber mark and the 45-degree
// marks are on the dial around the card.
#include <cmath>
#include <numbers>
#include <string>

#include "tools/gauge_art/dial.h"
#include "tools/gauge_art/gauges.h"

namespace Orv::GaugeArt {

namespace {

constexpr Point kCentre = {120.0, 120.0};
constexpr double kCardRadius = 100.0;
constexpr Rgb kCard = Rgb8(34, 35, 38);
const Scale kDegrees = {{0, 0}, {360, 360}};

void DrawFace(const GaugeFolder& folder) {
    Picture face(240, 240);
    cairo_t* cr = face.Cr();
    RoundDial(cr, kCentre, 119.0, 111.0, kFace);
    for (double degrees : {45.0, 135.0, 225.0, 315.0}) {
        const Point tip = Polar(kCentre, 102.0, degrees);
        FillPolygon(
            cr, {tip, Polar(kCentre, 111.0, degrees - 3.0), Polar(kCentre, 111.0, degrees + 3.0)},
            kMarking);
    }
    for (double degrees : {90.0, 180.0, 270.0})
        Tick(cr, kCentre, degrees, 102.0, 111.0, 2.5, kMarking);
    // The lubber mark, pointing at the heading.
    FillPolygon(cr, {{120.0, 21.0}, {112.0, 9.0}, {128.0, 9.0}}, kOrange);
    folder.Opaque("face.bmp", face);
}

// The card, its edge soft on the alpha path.  Picture 202 x 202, axis
// (101, 101).
void DrawCard(const Fonts& fonts, const GaugeFolder& folder) {
    Picture card(202, 202);
    cairo_t* cr = card.Cr();
    const Point centre = {101.0, 101.0};
    FillCircle(cr, centre, kCardRadius, kCard);
    Ticks(cr, centre, kDegrees, 0, 355, 5, 93.0, kCardRadius, 2.0, kMarking);
    Ticks(cr, centre, kDegrees, 0, 350, 10, 87.0, kCardRadius, 3.0, kMarking);
    // Every 30 degrees a letter or the tens of degrees, upright when the
    // direction is ahead.
    const char* labels[] = {"N", "3", "6", "E", "12", "15", "S", "21", "24", "W", "30", "33"};
    for (int i = 0; i < 12; ++i) {
        const bool cardinal = i % 3 == 0;
        const TextStyle style{Weight::Bold, cardinal ? 21.0 : 17.0, i == 0 ? kOrange : kMarking};
        cairo_save(cr);
        cairo_translate(cr, centre.x, centre.y);
        cairo_rotate(cr, i * 30.0 * std::numbers::pi / 180.0);
        CentredText(cr, fonts, style, labels[i], {0.0, cardinal ? -74.0 : -73.0});
        cairo_restore(cr);
    }
    folder.Alpha("card.bmp", card);
}

// The heading bug: a notched block over the card's edge, pointing up.
// Picture 20 x 12, axis (10, 108).
void DrawBug(const GaugeFolder& folder) {
    Picture bug(20, 12);
    cairo_t* cr = bug.Cr();
    cairo_translate(cr, 10.0, 108.0);
    FillPolygon(cr,
                {{-9.0, -107.0},
                 {-3.0, -107.0},
                 {0.0, -102.0},
                 {3.0, -107.0},
                 {9.0, -107.0},
                 {9.0, -97.0},
                 {-9.0, -97.0}},
                kCyan);
    folder.Alpha("bug.bmp", bug);
}

// The aircraft, seen from above, laid on the card's colour so that its soft
// edge needs no alpha.  Picture 64 x 56 with the aircraft's middle at
// (32, 28), placed at (88, 92).
void DrawAircraft(const GaugeFolder& folder) {
    Picture aircraft(64, 56);
    cairo_t* cr = aircraft.Cr();
    cairo_translate(cr, 32.0, 28.0);
    // Fuselage, wings, tailplane.
    cairo_new_path(cr);
    cairo_move_to(cr, 0.0, -27.0);
    cairo_curve_to(cr, 3.0, -27.0, 3.5, -20.0, 3.5, -14.0);
    cairo_line_to(cr, 3.5, 18.0);
    cairo_line_to(cr, 0.0, 24.0);
    cairo_line_to(cr, -3.5, 18.0);
    cairo_line_to(cr, -3.5, -14.0);
    cairo_curve_to(cr, -3.5, -20.0, -3.0, -27.0, 0.0, -27.0);
    cairo_close_path(cr);
    cairo_rectangle(cr, -30.0, -8.0, 60.0, 7.0);
    cairo_rectangle(cr, -12.0, 14.0, 24.0, 5.0);
    SetColour(cr, kOrange);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
    folder.Keyed("aircraft.bmp", aircraft, kCard);
}

}  // namespace

void DrawHeading(const Fonts& fonts, const std::filesystem::path& root) {
    const GaugeFolder folder(root / "heading" / "1024");
    DrawFace(folder);
    DrawCard(fonts, folder);
    DrawBug(folder);
    DrawAircraft(folder);
}

}  // namespace Orv::GaugeArt
