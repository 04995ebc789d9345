// Drawing helpers shared by the gauges: round dials and their rims, scales
// of ticks, coloured bands and numbers, text, and needles.
//
// Angles are compass degrees as gauge files give them: clockwise from
// straight up, on the screen's y axis that grows downward.
#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/gauge_art/picture.h"

namespace Orv::GaugeArt {

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// The point at radius r from the centre in the compass direction.
Point Polar(Point centre, double r, double degrees);

// A scale's angle for a value: piecewise linear between points given in
// rising value, each step turning clockwise, as the engine reads a
// Nonlinearity table.  The same numbers go into the gauge file.
class Scale {
public:
    Scale(std::initializer_list<std::pair<double, double>> valueDegrees);
    double Degrees(double value) const;

private:
    std::vector<std::pair<double, double>> points_;
};

// Colours of the instruments.
inline constexpr Rgb kFace = Rgb8(24, 25, 28);
inline constexpr Rgb kMarking = Rgb8(240, 240, 236);
inline constexpr Rgb kDimMarking = Rgb8(170, 172, 176);
inline constexpr Rgb kGreen = Rgb8(40, 176, 72);
inline constexpr Rgb kYellow = Rgb8(240, 196, 32);
inline constexpr Rgb kRed = Rgb8(224, 40, 32);
inline constexpr Rgb kPointer = Rgb8(250, 250, 246);
inline constexpr Rgb kOrange = Rgb8(255, 150, 20);
inline constexpr Rgb kCyan = Rgb8(40, 200, 230);

void SetColour(cairo_t* cr, Rgb colour);
void FillCircle(cairo_t* cr, Point centre, double r, Rgb colour);
void FillRectangle(cairo_t* cr, double x, double y, double width, double height, Rgb colour);
void FillPolygon(cairo_t* cr, std::initializer_list<Point> points, Rgb colour);

// A round instrument's background: the whole picture in the engine's key
// colour (nothing of the gauge is drawn there), a rim and the face.
void RoundDial(cairo_t* cr, Point centre, double rimRadius, double faceRadius, Rgb face);

// One straight mark along a radius, from r0 to r1, width pixels wide.
void Tick(cairo_t* cr, Point centre, double degrees, double r0, double r1, double width,
          Rgb colour);
// Marks at every step of the value from 'from' to 'to' (both included).
void Ticks(cairo_t* cr, Point centre, const Scale& scale, double from, double to, double step,
           double r0, double r1, double width, Rgb colour);
// A ring segment between radii r0 and r1 over the values from 'from' to
// 'to'.
void Band(cairo_t* cr, Point centre, const Scale& scale, double from, double to, double r0,
          double r1, Rgb colour);

struct TextStyle {
    Weight weight = Weight::Bold;
    double size = 16.0;
    Rgb colour = kMarking;
};

// Text with the middle of its inked box at the point.
void CentredText(cairo_t* cr, const Fonts& fonts, const TextStyle& style, std::string_view text,
                 Point at);
// Text with its inked box's left (or right) edge and vertical middle at the
// point.
void LeftText(cairo_t* cr, const Fonts& fonts, const TextStyle& style, std::string_view text,
              Point at);
void RightText(cairo_t* cr, const Fonts& fonts, const TextStyle& style, std::string_view text,
               Point at);
// Numbers upright, each on its value's direction with its inked box
// reaching out to the edge radius (so that every number keeps the same
// distance from the marks outside it).
void Numbers(cairo_t* cr, const Fonts& fonts, const TextStyle& style, Point centre,
             const Scale& scale, std::initializer_list<std::pair<double, std::string_view>> marks,
             double edgeRadius);

// A needle and its picture.  The needle lies along the axis point's line
// pointing up (the engine turns such a picture by its rotation value) or
// right (the direction a Nonlinearity table turns); 'tail' reaches behind
// the axis, and a hub may sit on it.
enum class Pointing { Up, Right };

struct NeedleShape {
    double length = 100.0;     // axis to tip
    double tail = 20.0;        // axis to the tail's end
    double baseWidth = 6.0;    // at the axis
    double tipWidth = 2.0;     // where the point begins
    double pointLength = 8.0;  // of the point
    double tailWidth = 6.0;
    double hubRadius = 0.0;  // 0: no hub
    Rgb colour = kPointer;
    Rgb hubColour = Rgb8(60, 62, 66);
};

struct NeedlePicture {
    Picture picture;
    Point axis;  // in the picture's pixels
};

NeedlePicture DrawNeedle(const NeedleShape& shape, Pointing pointing);

}  // namespace Orv::GaugeArt
