// The engine page (data/gauges/engine): 320 x 240, its file's coordinates at
// half size.  N1 on a round dial (a rotation through a two-point
// Nonlinearity, keyed needle); the fuel of the left and right tanks as bars
// scrolled under a window (Shift with a mask); oil pressure and temperature
// on straight scales with pointers that slide along them (Shift without a
// mask); two warning lights shown by Visible scripts.
#include <cmath>
#include <string>
#include <vector>

#include "tools/gauge_art/dial.h"
#include "tools/gauge_art/gauges.h"

namespace Orv::GaugeArt {

namespace {

constexpr Rgb kPanel = Rgb8(16, 17, 20);
constexpr Rgb kBox = Rgb8(28, 29, 33);
constexpr Rgb kBoxEdge = Rgb8(58, 60, 66);
constexpr Rgb kEmpty = Rgb8(44, 46, 52);
constexpr Rgb kFuel = Rgb8(36, 160, 70);
constexpr Rgb kFuelTop = Rgb8(130, 224, 150);
constexpr Rgb kAmberLit = Rgb8(255, 176, 0);
constexpr Rgb kAmberDark = Rgb8(52, 42, 22);
constexpr Rgb kRedLit = Rgb8(226, 42, 32);
constexpr Rgb kRedDark = Rgb8(56, 28, 26);

// N1: 0 to 110 percent clockwise from 225 to 135 degrees (the needle's
// Nonlinearity in engine.xml), its centre at (82, 90).
constexpr Point kN1Centre = {82.0, 90.0};
const Scale kN1 = {{0, 225}, {110, 135}};

// Each fuel bar's window: 18 x 120 pixels, 1.5 pixels a kilogram up to 80
// (the Shift's Scale Y, 0.75 in the file), at (190, 36) and (222, 36).
constexpr int kBarWidth = 18;
constexpr int kBarHeight = 120;
constexpr double kBarTop = 36.0;
constexpr double kBarLefts[] = {190.0, 222.0};

// A straight scale along which a pointer slides: from 'left' the values
// from 'from' on, 'pixels' a unit of the value, on a band whose top is at
// y = 206.  The pointer's picture puts its tip 7 pixels right of its left
// edge, so it is placed at (left - 7, 194) for the value 'from'.
struct StripBand {
    double from;
    double to;
    Rgb colour;
};
struct Strip {
    double boxLeft;
    const char* title;
    double left;
    double pixels;
    double from;
    double to;
    std::vector<StripBand> bands;
    double minorStep;
    double majorStep;
    double numberStep;
};
constexpr double kBandTop = 206.0;

void Box(cairo_t* cr, double x, double y, double width, double height) {
    FillRectangle(cr, x, y, width, height, kBoxEdge);
    FillRectangle(cr, x + 1.0, y + 1.0, width - 2.0, height - 2.0, kBox);
}

void DrawN1Dial(cairo_t* cr, const Fonts& fonts) {
    FillCircle(cr, kN1Centre, 76.0, Rgb8(52, 54, 58));
    FillCircle(cr, kN1Centre, 74.0, Rgb8(34, 35, 38));
    FillCircle(cr, kN1Centre, 71.5, Rgb8(78, 80, 86));
    FillCircle(cr, kN1Centre, 70.0, kFace);
    Band(cr, kN1Centre, kN1, 50, 100, 63.0, 68.0, kGreen);
    Ticks(cr, kN1Centre, kN1, 0, 110, 5, 62.0, 68.0, 1.5, kMarking);
    Ticks(cr, kN1Centre, kN1, 0, 110, 10, 56.0, 68.0, 2.5, kMarking);
    Tick(cr, kN1Centre, kN1.Degrees(104), 54.0, 69.0, 3.0, kRed);
    Numbers(cr, fonts, {Weight::Bold, 15.0, kMarking}, kN1Centre, kN1,
            {{0, "0"}, {20, "2"}, {40, "4"}, {60, "6"}, {80, "8"}, {100, "10"}}, 53.0);
    CentredText(cr, fonts, {Weight::Bold, 16.0, kMarking}, "N1", {82.0, 130.0});
    CentredText(cr, fonts, {Weight::Bold, 10.0, kDimMarking}, "% x 10", {82.0, 146.0});
}

void DrawFuelScale(cairo_t* cr, const Fonts& fonts) {
    Box(cr, 164.0, 4.0, 88.0, 168.0);
    CentredText(cr, fonts, {Weight::Bold, 12.0, kMarking}, "FUEL KG", {208.0, 20.0});
    const TextStyle numbers{Weight::Bold, 10.0, kMarking};
    for (int kg : {0, 40, 80}) {
        const double y = kBarTop + kBarHeight - 1.5 * kg;
        RightText(cr, fonts, numbers, std::to_string(kg), {184.0, y});
    }
    for (double left : kBarLefts)
        FillRectangle(cr, left - 1.0, kBarTop - 1.0, kBarWidth + 2.0, kBarHeight + 2.0, kBoxEdge);
    const TextStyle tanks{Weight::Bold, 12.0, kMarking};
    CentredText(cr, fonts, tanks, "L", {kBarLefts[0] + kBarWidth / 2.0, 164.0});
    CentredText(cr, fonts, tanks, "R", {kBarLefts[1] + kBarWidth / 2.0, 164.0});
}

// A warning light as it shows: lit (its own picture) or dark (on the page).
void DrawLight(cairo_t* cr, const Fonts& fonts, double x, double y, Rgb fill, Rgb text,
               const char* first, const char* second) {
    FillRectangle(cr, x, y, 52.0, 40.0, Rgb8(70, 72, 78));
    FillRectangle(cr, x + 2.0, y + 2.0, 48.0, 36.0, fill);
    const TextStyle style{Weight::Bold, 11.0, text};
    CentredText(cr, fonts, style, first, {x + 26.0, y + 13.0});
    CentredText(cr, fonts, style, second, {x + 26.0, y + 27.0});
}

void DrawStrip(cairo_t* cr, const Fonts& fonts, const Strip& strip) {
    Box(cr, strip.boxLeft, 176.0, 154.0, 60.0);
    LeftText(cr, fonts, {Weight::Bold, 12.0, kMarking}, strip.title, {strip.boxLeft + 8.0, 188.0});
    auto x = [&strip](double value) { return strip.left + (value - strip.from) * strip.pixels; };
    FillRectangle(cr, x(strip.from), kBandTop, x(strip.to) - x(strip.from), 6.0, kEmpty);
    for (const StripBand& band : strip.bands)
        FillRectangle(cr, x(band.from), kBandTop, x(band.to) - x(band.from), 6.0, band.colour);
    const TextStyle numbers{Weight::Bold, 10.0, kMarking};
    for (double v = strip.from; v <= strip.to + 1e-6; v += strip.minorStep) {
        const bool major = std::fmod(v - strip.from + 1e-6, strip.majorStep) < 1e-3;
        // On whole pixels, 2 wide, so that the marks stay sharp.
        FillRectangle(cr, std::round(x(v)) - 1.0, kBandTop + 6.0, 2.0, major ? 8.0 : 4.0, kMarking);
        if (std::fmod(v - strip.from + 1e-6, strip.numberStep) < 1e-3)
            CentredText(cr, fonts, numbers, std::to_string(static_cast<int>(v)),
                        {x(v), kBandTop + 22.0});
    }
}

void DrawPage(const Fonts& fonts, const GaugeFolder& folder) {
    Picture page(320, 240);
    cairo_t* cr = page.Cr();
    FillRectangle(cr, 0.0, 0.0, 320.0, 240.0, kPanel);
    DrawN1Dial(cr, fonts);
    DrawFuelScale(cr, fonts);
    Box(cr, 256.0, 4.0, 60.0, 168.0);
    DrawLight(cr, fonts, 260.0, 36.0, kAmberDark, Rgb8(104, 88, 58), "LOW", "VOLTS");
    DrawLight(cr, fonts, 260.0, 92.0, kRedDark, Rgb8(110, 70, 66), "OIL", "PRESS");
    // Oil pressure 0 to 120 psi, 1 pixel a psi (Scale X 0.5 in the file).
    DrawStrip(cr, fonts,
              {4.0,
               "OIL PSI",
               24.0,
               1.0,
               0.0,
               120.0,
               {{0.0, 20.0, kRed}, {50.0, 90.0, kGreen}, {115.0, 120.0, kRed}},
               10.0,
               30.0,
               60.0});
    // Oil temperature 100 to 250 degrees Fahrenheit, 0.8 pixels a degree
    // (Scale X 0.4 in the file).
    DrawStrip(cr, fonts,
              {162.0,
               "OIL \u00B0F",
               180.0,
               0.8,
               100.0,
               250.0,
               {{100.0, 245.0, kGreen}, {245.0, 250.0, kRed}},
               10.0,
               50.0,
               50.0});
    folder.Opaque("page.bmp", page);
}

// The fuel bar that the window shows part of: empty above, fuel below,
// twice the window's height.  The Shift scrolls it down by the fuel: at 0
// the window shows the empty half, at 80 kg the fuel half.
void DrawFuelBar(const GaugeFolder& folder) {
    Picture bar(kBarWidth, 2 * kBarHeight);
    cairo_t* cr = bar.Cr();
    FillRectangle(cr, 0.0, 0.0, kBarWidth, kBarHeight, kEmpty);
    FillRectangle(cr, 0.0, kBarHeight, kBarWidth, kBarHeight, kFuel);
    FillRectangle(cr, 0.0, kBarHeight, kBarWidth, 2.0, kFuelTop);
    folder.Keyed("fuel.bmp", bar, kBlack);
}

// The window over a fuel bar: the key grey shows the bar, with marks across
// it every 20 kg.
void DrawFuelWindow(const GaugeFolder& folder) {
    Picture window(kBarWidth, kBarHeight);
    cairo_t* cr = window.Cr();
    FillRectangle(cr, 0.0, 0.0, kBarWidth, kBarHeight, kKeyGrey);
    for (int kg : {20, 40, 60}) {
        const double y = kBarHeight - 1.5 * kg;
        FillRectangle(cr, 0.0, y - 1.0, 5.0, 2.0, kMarking);
        FillRectangle(cr, kBarWidth - 5.0, y - 1.0, 5.0, 2.0, kMarking);
    }
    folder.Opaque("fuel_window.bmp", window);
}

// The pointer of the straight scales: a triangle pointing down with its tip
// at (7, 12) of a 14 x 12 picture, sharp.
void DrawStripPointer(const GaugeFolder& folder) {
    Picture pointer(14, 12);
    cairo_t* cr = pointer.Cr();
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    FillPolygon(cr, {{0.0, 0.0}, {14.0, 0.0}, {7.0, 12.0}}, kPointer);
    folder.Keyed("pointer.bmp", pointer, kBlack);
}

void DrawLights(const Fonts& fonts, const GaugeFolder& folder) {
    Picture volts(52, 40);
    DrawLight(volts.Cr(), fonts, 0.0, 0.0, kAmberLit, Rgb8(40, 26, 0), "LOW", "VOLTS");
    folder.Keyed("light_volts.bmp", volts, kBlack);
    Picture oil(52, 40);
    DrawLight(oil.Cr(), fonts, 0.0, 0.0, kRedLit, Rgb8(255, 240, 236), "OIL", "PRESS");
    folder.Keyed("light_oil.bmp", oil, kBlack);
}

}  // namespace

void DrawEngine(const Fonts& fonts, const std::filesystem::path& root) {
    const GaugeFolder folder(root / "engine" / "1024");
    DrawPage(fonts, folder);
    DrawFuelBar(folder);
    DrawFuelWindow(folder);
    DrawStripPointer(folder);
    DrawLights(fonts, folder);
    // The N1 needle, pointing right, laid on the dial's face.  Picture
    // 76 x 14, axis (13, 7): in the file 6.5, 3.5.
    NeedleShape shape;
    shape.length = 62.0;
    shape.tail = 12.0;
    shape.baseWidth = 5.0;
    shape.tipWidth = 2.5;
    shape.pointLength = 8.0;
    shape.tailWidth = 6.0;
    shape.hubRadius = 6.0;
    folder.Keyed("n1_needle.bmp", DrawNeedle(shape, Pointing::Right).picture, kFace);
}

}  // namespace Orv::GaugeArt
