/*
 * Turns gauge values into pixels and draws on a cairo context. Scale::Degrees maps a value to
 * compass degrees, Polar maps those to a point, and Tick, Ticks, Band and Numbers build on the
 * pair. The text functions first call PrepareText, which sets font, size and colour on the context
 * and measures the inked box, then ShowText places that box. Each fill helper starts a new path,
 * so nothing left on the context is filled with it. DrawNeedle sizes a picture for a NeedleShape
 * and draws it about its axis.
 */
#include "tools/gauge_art/dial.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace Orv::GaugeArt {

namespace {

double Radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// Cairo's angle (from the x axis, towards y) of a compass direction.
double CairoAngle(double degrees) {
    // Compass 0 is straight up, which is cairo's -90 degrees: compass 90, to the right, gives
    // cairo 0.
    return Radians(degrees - 90.0);
}

struct Ink {
    double left, top, width, height;
};

// The font and colour stay set on cr, so the ShowText that follows draws with them.
Ink PrepareText(cairo_t* cr, const Fonts& fonts, const TextStyle& style, const std::string& text) {
    cairo_set_font_face(cr, fonts.Face(style.weight));
    cairo_set_font_size(cr, style.size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    SetColour(cr, style.colour);
    return {extents.x_bearing, extents.y_bearing, extents.width, extents.height};
}

// Shows the text with its inked box's top left at (x, y).
void ShowText(cairo_t* cr, const std::string& text, const Ink& ink, double x, double y) {
    // Subtracting the bearings puts the ink's top left, not the text origin, at (x, y). The new
    // path drops the current point that cairo_show_text leaves behind.
    cairo_move_to(cr, x - ink.left, y - ink.top);
    cairo_show_text(cr, text.c_str());
    cairo_new_path(cr);
}

}  // namespace

Point Polar(Point centre, double r, double degrees) {
    // y takes minus cos because screen y grows downward: r 10 at 90 degrees gives (centre.x + 10,
    // centre.y).
    return {centre.x + r * std::sin(Radians(degrees)), centre.y - r * std::cos(Radians(degrees))};
}

Scale::Scale(std::initializer_list<std::pair<double, double>> valueDegrees)
    : points_(valueDegrees) {}

double Scale::Degrees(double value) const {
    // Picks the segment holding the value; values below the first point or above the last
    // extrapolate along the end segments. Needs at least two points with distinct values.
    size_t i = 1;
    while (i + 1 < points_.size() && value > points_[i].first)
        ++i;
    const auto& [v0, a0] = points_[i - 1];
    auto [v1, a1] = points_[i];
    // A step that crosses north is unwrapped: for N1's {0, 225}, {110, 135}, a1 becomes 495, so 55
    // gives 225 + 55 * 270 / 110 = 360, not 0.
    if (a0 > a1)
        a1 += 360.0;
    return a0 + (value - v0) * (a1 - a0) / (v1 - v0);
}

void SetColour(cairo_t* cr, Rgb colour) {
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
}

void FillCircle(cairo_t* cr, Point centre, double r, Rgb colour) {
    cairo_new_path(cr);
    cairo_arc(cr, centre.x, centre.y, r, 0.0, 2.0 * std::numbers::pi);
    SetColour(cr, colour);
    cairo_fill(cr);
}

void FillRectangle(cairo_t* cr, double x, double y, double width, double height, Rgb colour) {
    cairo_new_path(cr);
    cairo_rectangle(cr, x, y, width, height);
    SetColour(cr, colour);
    cairo_fill(cr);
}

void FillPolygon(cairo_t* cr, std::initializer_list<Point> points, Rgb colour) {
    cairo_new_path(cr);
    for (const Point& p : points)
        cairo_line_to(cr, p.x, p.y);
    cairo_close_path(cr);
    SetColour(cr, colour);
    cairo_fill(cr);
}

void RoundDial(cairo_t* cr, Point centre, double rimRadius, double faceRadius, Rgb face) {
    cairo_save(cr);
    // SOURCE replaces every pixel, alpha included, with the key grey instead of blending over it;
    // the restore brings the previous operator back.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    SetColour(cr, kKeyGrey);
    cairo_paint(cr);
    cairo_restore(cr);
    // A dark rim with a lighter edge towards the face.
    FillCircle(cr, centre, rimRadius, Rgb8(52, 54, 58));
    FillCircle(cr, centre, rimRadius - 2.0, Rgb8(34, 35, 38));
    FillCircle(cr, centre, faceRadius + 1.5, Rgb8(78, 80, 86));
    FillCircle(cr, centre, faceRadius, face);
}

void Tick(cairo_t* cr, Point centre, double degrees, double r0, double r1, double width,
          Rgb colour) {
    const Point a = Polar(centre, r0, degrees);
    const Point b = Polar(centre, r1, degrees);
    cairo_new_path(cr);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    SetColour(cr, colour);
    cairo_stroke(cr);
}

void Ticks(cairo_t* cr, Point centre, const Scale& scale, double from, double to, double step,
           double r0, double r1, double width, Rgb colour) {
    // The small epsilon keeps a quotient such as 48.9999 from losing a mark: 0 to 9.8 in steps of
    // 0.2 gives count 49, so 50 ticks with both ends.
    const int count = static_cast<int>(std::floor((to - from) / step + 1e-6));
    for (int i = 0; i <= count; ++i)
        Tick(cr, centre, scale.Degrees(from + i * step), r0, r1, width, colour);
}

void Band(cairo_t* cr, Point centre, const Scale& scale, double from, double to, double r0,
          double r1, Rgb colour) {
    const double a0 = CairoAngle(scale.Degrees(from));
    const double a1 = CairoAngle(scale.Degrees(to));
    cairo_new_path(cr);
    // Outer arc clockwise from a0 to a1, then the inner arc back, closing the ring segment.
    cairo_arc(cr, centre.x, centre.y, r1, a0, a1);
    cairo_arc_negative(cr, centre.x, centre.y, r0, a1, a0);
    cairo_close_path(cr);
    SetColour(cr, colour);
    cairo_fill(cr);
}

void CentredText(cairo_t* cr, const Fonts& fonts, const TextStyle& style, std::string_view text,
                 Point at) {
    const std::string copy(text);
    const Ink ink = PrepareText(cr, fonts, style, copy);
    ShowText(cr, copy, ink, at.x - ink.width / 2.0, at.y - ink.height / 2.0);
}

void LeftText(cairo_t* cr, const Fonts& fonts, const TextStyle& style, std::string_view text,
              Point at) {
    const std::string copy(text);
    const Ink ink = PrepareText(cr, fonts, style, copy);
    ShowText(cr, copy, ink, at.x, at.y - ink.height / 2.0);
}

void RightText(cairo_t* cr, const Fonts& fonts, const TextStyle& style, std::string_view text,
               Point at) {
    const std::string copy(text);
    const Ink ink = PrepareText(cr, fonts, style, copy);
    ShowText(cr, copy, ink, at.x - ink.width, at.y - ink.height / 2.0);
}

void Numbers(cairo_t* cr, const Fonts& fonts, const TextStyle& style, Point centre,
             const Scale& scale, std::initializer_list<std::pair<double, std::string_view>> marks,
             double edgeRadius) {
    for (const auto& [value, text] : marks) {
        const std::string copy(text);
        const Ink ink = PrepareText(cr, fonts, style, copy);
        // How far the inked box reaches towards the rim from its middle.
        const double degrees = scale.Degrees(value);
        // The box's half extent along the direction: at 0 degrees it is half the height, at 90
        // half the width, so a 20 x 14 box at 90 degrees has its middle at edgeRadius - 10.
        const double reach = std::fabs(std::sin(Radians(degrees))) * ink.width / 2.0 +
                             std::fabs(std::cos(Radians(degrees))) * ink.height / 2.0;
        const Point at = Polar(centre, edgeRadius - reach, degrees);
        ShowText(cr, copy, ink, at.x - ink.width / 2.0, at.y - ink.height / 2.0);
    }
}

NeedlePicture DrawNeedle(const NeedleShape& s, Pointing pointing) {
    const double halfWidth =
        std::ceil(std::max({s.baseWidth, s.tipWidth, s.tailWidth, 2.0 * s.hubRadius}) / 2.0);
    const int across = static_cast<int>(2.0 * halfWidth) + 2;
    const int along = static_cast<int>(std::ceil(s.length + s.tail)) + 2;
    const bool up = pointing == Pointing::Up;
    NeedlePicture needle{Picture(up ? across : along, up ? along : across), {}};
    // One pixel of margin: pointing up, the tip lands at y 1; pointing right, the tail's end lands
    // at x 1.
    needle.axis = up ? Point{across / 2.0, 1.0 + s.length} : Point{1.0 + s.tail, across / 2.0};
    cairo_t* cr = needle.picture.Cr();
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    // Drawn pointing up from the axis at the origin, turned for the right.
    cairo_translate(cr, needle.axis.x, needle.axis.y);
    if (!up)
        cairo_rotate(cr, std::numbers::pi / 2.0);
    const double shaft = s.length - s.pointLength;
    FillPolygon(cr,
                {{-s.tailWidth / 2.0, s.tail},
                 {-s.baseWidth / 2.0, 0.0},
                 {-s.tipWidth / 2.0, -shaft},
                 {0.0, -s.length},
                 {s.tipWidth / 2.0, -shaft},
                 {s.baseWidth / 2.0, 0.0},
                 {s.tailWidth / 2.0, s.tail}},
                s.colour);
    if (s.hubRadius > 0.0) {
        FillCircle(cr, {0.0, 0.0}, s.hubRadius, s.hubColour);
        // A lighter dot at 0.4 of the hub's radius marks the pivot.
        FillCircle(cr, {0.0, 0.0}, s.hubRadius * 0.4, Rgb8(120, 122, 128));
    }
    return needle;
}

}  // namespace Orv::GaugeArt
