// The altimeter (data/gauges/altimeter): 240 x 240, its file's coordinates
// at half size.  Three hands on the alpha path, turned by their scripts'
// radians (no Nonlinearity): 100 feet, 1000 feet and 10000 feet a turn of
// the dial's 0 to 9.
#include <string>

#include "tools/gauge_art/dial.h"
#include "tools/gauge_art/gauges.h"

namespace Orv::GaugeArt {

namespace {

constexpr Point kCentre = {120.0, 120.0};
// Hundreds of feet around the dial.
const Scale kHundreds = {{0, 0}, {10, 360}};

void DrawFace(const Fonts& fonts, const GaugeFolder& folder) {
    Picture face(240, 240);
    cairo_t* cr = face.Cr();
    RoundDial(cr, kCentre, 119.0, 111.0, kFace);
    Ticks(cr, kCentre, kHundreds, 0, 9.8, 0.2, 101.0, 108.0, 1.5, kMarking);
    Ticks(cr, kCentre, kHundreds, 0, 9, 1, 92.0, 108.0, 3.5, kMarking);
    const TextStyle digits{Weight::Bold, 24.0, kMarking};
    for (int hundreds = 0; hundreds <= 9; ++hundreds) {
        const std::string text = std::to_string(hundreds);
        Numbers(cr, fonts, digits, kCentre, kHundreds, {{hundreds, text}}, 88.0);
    }
    CentredText(cr, fonts, {Weight::Bold, 13.0, kMarking}, "ALT", {120.0, 76.0});
    CentredText(cr, fonts, {Weight::Bold, 10.0, kDimMarking}, "100 FEET", {120.0, 160.0});
    folder.Opaque("face.bmp", face);
}

// The 10000-foot hand: a thin line to the rim with a wide arrowhead there,
// pointing up.  Picture 18 x 108, axis (9, 107): in the file 4.5, 53.5.
void DrawTenThousandHand(const GaugeFolder& folder) {
    Picture hand(18, 108);
    cairo_t* cr = hand.Cr();
    cairo_translate(cr, 9.0, 107.0);
    FillRectangle(cr, -1.0, -92.0, 2.0, 92.0, kPointer);
    FillPolygon(cr, {{0.0, -106.0}, {-8.0, -90.0}, {8.0, -90.0}}, kPointer);
    folder.Alpha("hand10000.bmp", hand);
}

}  // namespace

void DrawAltimeter(const Fonts& fonts, const std::filesystem::path& root) {
    const GaugeFolder folder(root / "altimeter" / "1024");
    DrawFace(fonts, folder);
    DrawTenThousandHand(folder);

    // The 1000-foot hand, short and wide.  Picture 14 x 80, axis (7, 65):
    // in the file 3.5, 32.5.
    NeedleShape thousands;
    thousands.length = 64.0;
    thousands.tail = 14.0;
    thousands.baseWidth = 11.0;
    thousands.tipWidth = 8.0;
    thousands.pointLength = 12.0;
    thousands.tailWidth = 8.0;
    folder.Alpha("hand1000.bmp", DrawNeedle(thousands, Pointing::Up).picture);

    // The 100-foot hand, long and slender, with the hub.  Picture 16 x 126,
    // axis (8, 101): in the file 4, 50.5.
    NeedleShape hundreds;
    hundreds.length = 100.0;
    hundreds.tail = 24.0;
    hundreds.baseWidth = 5.0;
    hundreds.tipWidth = 3.0;
    hundreds.pointLength = 10.0;
    hundreds.tailWidth = 7.0;
    hundreds.hubRadius = 7.0;
    folder.Alpha("hand100.bmp", DrawNeedle(hundreds, Pointing::Up).picture);
}

}  // namespace Orv::GaugeArt
