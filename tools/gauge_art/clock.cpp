// The clock (data/gauges/clock), in the newer dialect: 200 x 200, its
// pictures beside its file, every coordinate in pixels as it stands.  Hour,
// minute and second hands turned by the local time; a PM light.  The newer
// dialect has no alpha path, so the hands are laid on the face's colour.
#include <string>

#include "tools/gauge_art/dial.h"
#include "tools/gauge_art/gauges.h"

namespace Orv::GaugeArt {

namespace {

constexpr Point kCentre = {100.0, 100.0};
const Scale kHours = {{0, 0}, {12, 360}};
constexpr Rgb kSecondHand = Rgb8(230, 50, 36);

// The PM light's place: a 28 x 14 window at (86, 128).
constexpr double kLightLeft = 86.0;
constexpr double kLightTop = 128.0;

void DrawPmLight(cairo_t* cr, const Fonts& fonts, double x, double y, Rgb fill, Rgb text) {
    FillRectangle(cr, x, y, 28.0, 14.0, Rgb8(70, 72, 78));
    FillRectangle(cr, x + 1.0, y + 1.0, 26.0, 12.0, fill);
    CentredText(cr, fonts, {Weight::Bold, 9.0, text}, "PM", {x + 14.0, y + 7.0});
}

void DrawFace(const Fonts& fonts, const GaugeFolder& folder) {
    Picture face(200, 200);
    cairo_t* cr = face.Cr();
    RoundDial(cr, kCentre, 99.0, 92.0, kFace);
    Ticks(cr, kCentre, kHours, 0, 11.8, 0.2, 84.0, 90.0, 1.5, kMarking);
    Ticks(cr, kCentre, kHours, 0, 11, 1, 78.0, 90.0, 3.5, kMarking);
    const TextStyle numbers{Weight::Bold, 18.0, kMarking};
    for (int hour = 1; hour <= 12; ++hour) {
        const std::string text = std::to_string(hour);
        Numbers(cr, fonts, numbers, kCentre, kHours, {{hour % 12, text}}, 74.0);
    }
    CentredText(cr, fonts, {Weight::Bold, 10.0, kDimMarking}, "LOCAL TIME", {100.0, 66.0});
    DrawPmLight(cr, fonts, kLightLeft, kLightTop, Rgb8(40, 36, 28), Rgb8(90, 82, 64));
    folder.Opaque("clock_face.bmp", face);
}

}  // namespace

void DrawClock(const Fonts& fonts, const std::filesystem::path& root) {
    const GaugeFolder folder(root / "clock");
    DrawFace(fonts, folder);

    Picture light(28, 14);
    DrawPmLight(light.Cr(), fonts, 0.0, 0.0, kYellow, Rgb8(40, 30, 0));
    folder.Keyed("pm.bmp", light, kBlack);

    // Hands pointing up.  Hour: picture 12 x 64, axis (6, 51).
    NeedleShape hour;
    hour.length = 50.0;
    hour.tail = 12.0;
    hour.baseWidth = 10.0;
    hour.tipWidth = 8.0;
    hour.pointLength = 9.0;
    hour.tailWidth = 7.0;
    folder.Keyed("hour_hand.bmp", DrawNeedle(hour, Pointing::Up).picture, kFace);
    // Minute: picture 8 x 94, axis (4, 77).
    NeedleShape minute;
    minute.length = 76.0;
    minute.tail = 16.0;
    minute.baseWidth = 6.0;
    minute.tipWidth = 4.0;
    minute.pointLength = 9.0;
    minute.tailWidth = 6.0;
    folder.Keyed("minute_hand.bmp", DrawNeedle(minute, Pointing::Up).picture, kFace);
    // Second, thin and red, with the hub: picture 12 x 108, axis (6, 85).
    NeedleShape second;
    second.length = 84.0;
    second.tail = 22.0;
    second.baseWidth = 2.0;
    second.tipWidth = 1.6;
    second.pointLength = 4.0;
    second.tailWidth = 3.0;
    second.hubRadius = 5.0;
    second.colour = kSecondHand;
    second.hubColour = kSecondHand;
    folder.Keyed("second_hand.bmp", DrawNeedle(second, Pointing::Up).picture, kFace);
}

}  // namespace Orv::GaugeArt
