// The attitude indicator (data/gauges/attitude): 240 x 240, its file's
// coordinates at full size.  A pitch card, shifted by the pitch and turned
// by the roll, seen through a round window; a roll pointer against a fixed
// roll scale; a fixed aircraft symbol.
#include <cmath>
#include <numbers>
#include <string>

#include "tools/gauge_art/dial.h"
#include "tools/gauge_art/gauges.h"

namespace Orv::GaugeArt {

namespace {

constexpr Point kCentre = {120.0, 120.0};
// The window onto the card.
constexpr double kWindowRadius = 86.0;
// Pixels of card per degree of pitch (the Shift's Scale Y is minus this),
// and the pitch the Shift clamps to.
constexpr double kPixelsPerDegree = 2.0;
constexpr double kPitchLimit = 25.0;
// The card covers the window at every roll up to the pitch limit: as wide as
// the window, taller by the shift both ways.  Axis (92, 142).
constexpr int kCardWidth = 2 * (static_cast<int>(kWindowRadius) + 6);
constexpr int kCardHeight = kCardWidth + 2 * static_cast<int>(kPixelsPerDegree * kPitchLimit);
// The mask covers the card (the engine cuts the card to the mask's size) and
// the whole gauge (whatever of the turned card lies outside the mask would
// show): 240 x 284, placed at (0, -22), axis (120, 142).
constexpr int kMaskWidth = 240;
constexpr int kMaskHeight = kCardHeight;

constexpr Rgb kSkyHigh = Rgb8(28, 86, 166);
constexpr Rgb kSkyLow = Rgb8(92, 158, 224);
constexpr Rgb kGroundHigh = Rgb8(150, 96, 46);
constexpr Rgb kGroundLow = Rgb8(96, 60, 28);
constexpr Rgb kSymbol = Rgb8(255, 176, 0);
constexpr Rgb kSymbolEdge = Rgb8(24, 24, 24);

void FillGradient(cairo_t* cr, double top, double bottom, Rgb from, Rgb to) {
    PatternPtr pattern(cairo_pattern_create_linear(0.0, top, 0.0, bottom));
    cairo_pattern_add_color_stop_rgb(pattern.get(), 0.0, from.r, from.g, from.b);
    cairo_pattern_add_color_stop_rgb(pattern.get(), 1.0, to.r, to.g, to.b);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0.0, top, kCardWidth, bottom - top);
    cairo_set_source(cr, pattern.get());
    cairo_fill(cr);
}

void DrawFace(const GaugeFolder& folder) {
    Picture face(240, 240);
    cairo_t* cr = face.Cr();
    RoundDial(cr, kCentre, 119.0, 111.0, Rgb8(36, 38, 42));
    // The roll scale: 10, 20, 30, 45 and 60 degrees each way, an index at 0.
    for (double side : {-1.0, 1.0}) {
        for (double bank : {10.0, 20.0})
            Tick(cr, kCentre, side * bank, 91.0, 100.0, 2.0, kMarking);
        for (double bank : {30.0, 60.0})
            Tick(cr, kCentre, side * bank, 91.0, 108.0, 3.0, kMarking);
        const Point tip = Polar(kCentre, 91.0, side * 45.0);
        const Point left = Polar(kCentre, 100.0, side * 45.0 - 2.5);
        const Point right = Polar(kCentre, 100.0, side * 45.0 + 2.5);
        FillPolygon(cr, {tip, left, right}, kMarking);
    }
    FillPolygon(cr, {{120.0, 29.0}, {112.0, 15.0}, {128.0, 15.0}}, kMarking);
    folder.Opaque("face.bmp", face);
}

void DrawCard(const Fonts& fonts, const GaugeFolder& folder) {
    Picture card(kCardWidth, kCardHeight);
    cairo_t* cr = card.Cr();
    const double horizon = kCardHeight / 2.0;
    FillGradient(cr, 0.0, horizon, kSkyHigh, kSkyLow);
    FillGradient(cr, horizon, kCardHeight, kGroundHigh, kGroundLow);
    const double middle = kCardWidth / 2.0;
    FillRectangle(cr, 0.0, horizon - 1.0, kCardWidth, 2.0, kMarking);
    // The pitch ladder: short lines every 5 degrees, long ones with numbers
    // every 10, to 30 degrees up and down.
    const TextStyle numbers{Weight::Bold, 11.0, kMarking};
    for (int pitch = -30; pitch <= 30; pitch += 5) {
        if (pitch == 0)
            continue;
        const double y = horizon - pitch * kPixelsPerDegree;
        const double half = pitch % 10 == 0 ? 22.0 : 10.0;
        FillRectangle(cr, middle - half, y - 1.0, 2.0 * half, 2.0, kMarking);
        if (pitch % 10 == 0) {
            const std::string text = std::to_string(std::abs(pitch));
            RightText(cr, fonts, numbers, text, {middle - half - 4.0, y});
            LeftText(cr, fonts, numbers, text, {middle + half + 4.0, y});
        }
    }
    // Opaque everywhere, keyed only so that nothing on it is pure black.
    folder.Keyed("card.bmp", card, kBlack);
}

void DrawWindow(const GaugeFolder& folder) {
    Picture mask(kMaskWidth, kMaskHeight);
    cairo_t* cr = mask.Cr();
    const Point centre = {kMaskWidth / 2.0, kMaskHeight / 2.0};
    // Black lets the dial show; the window in the key grey lets the card
    // show, cut sharp so that it stays exactly that grey.
    FillRectangle(cr, 0.0, 0.0, kMaskWidth, kMaskHeight, kBlack);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    FillCircle(cr, centre, kWindowRadius + 1.0, kKeyGrey);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    // A thin ring over the window's edge, smooth on both sides.
    cairo_new_path(cr);
    cairo_arc(cr, centre.x, centre.y, kWindowRadius, 0.0, 2.0 * std::numbers::pi);
    cairo_set_line_width(cr, 3.0);
    SetColour(cr, Rgb8(70, 72, 78));
    cairo_stroke(cr);
    folder.Opaque("window.bmp", mask);
}

// The roll pointer: a triangle under the roll scale, pointing out at it, its
// tip 89 pixels above the axis.  Picture 16 x 14, axis (8, 90).
void DrawRollPointer(const GaugeFolder& folder) {
    Picture pointer(16, 14);
    FillPolygon(pointer.Cr(), {{8.0, 1.0}, {1.0, 13.0}, {15.0, 13.0}}, kSymbol);
    folder.Keyed("pointer.bmp", pointer, kSkyLow);
}

// The aircraft symbol: wings with their tips turned down and a dot between
// them, with a dark edge, sharp (it neither turns nor moves).  Picture
// 132 x 16 with the symbol's middle at (66, 4), placed at (54, 116).
void DrawAircraft(const GaugeFolder& folder) {
    Picture symbol(132, 16);
    cairo_t* cr = symbol.Cr();
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (double side : {-1.0, 1.0}) {
        const double inner = 66.0 + side * 22.0;
        const double outer = 66.0 + side * 64.0;
        const double left = std::fmin(inner, outer);
        FillRectangle(cr, left - 1.0, 1.0, 44.0, 7.0, kSymbolEdge);
        const double stub = side < 0 ? inner - 6.0 : inner;
        FillRectangle(cr, stub - 1.0, 1.0, 8.0, 14.0, kSymbolEdge);
        FillRectangle(cr, left, 2.0, 42.0, 5.0, kSymbol);
        FillRectangle(cr, stub, 2.0, 6.0, 12.0, kSymbol);
    }
    FillRectangle(cr, 61.0, 0.0, 10.0, 9.0, kSymbolEdge);
    FillRectangle(cr, 62.0, 1.0, 8.0, 7.0, kSymbol);
    folder.Keyed("aircraft.bmp", symbol, kBlack);
}

}  // namespace

void DrawAttitude(const Fonts& fonts, const std::filesystem::path& root) {
    const GaugeFolder folder(root / "attitude" / "1024");
    DrawFace(folder);
    DrawCard(fonts, folder);
    DrawWindow(folder);
    DrawRollPointer(folder);
    DrawAircraft(folder);
}

}  // namespace Orv::GaugeArt
