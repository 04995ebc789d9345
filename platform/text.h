// Label text: one line drawn as DrawTextW draws it with DT_SINGLELINE |
// DT_VCENTER into a rectangle (left aligned, vertically centred, clipped to
// the rectangle), in a font made as CreateFontW makes it with
// NONANTIALIASED_QUALITY: every pixel is either set or not.  An ampersand
// is DrawTextW's prefix: "&&" draws one, "&x" draws x with a line under it.
//
// The port renders into a coverage map of the rectangle's size; the caller
// puts the colour where the map is set.  On Windows this is GDI; on the
// simulation platform FreeType with Liberation Sans (metric-compatible with
// Arial) rendered monochrome, which sets nearly the same pixels.
//
// Callable from any thread; each call is independent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Orv::Platform {

// The largest rectangle side and font height that the port takes.
constexpr int32_t kTextMaxSize = 4096;

struct TextFont {
    // The cell height in pixels (CreateFontW's positive height): ascent
    // plus descent.
    int32_t height = 18;
    // 400 regular, 700 bold (CreateFontW's weight).
    int32_t weight = 400;
    std::wstring face = L"Arial";
};

class IText {
public:
    virtual ~IText() = default;
    // Renders text into a width x height rectangle.  *coverage gets
    // width * height bytes, rows from the top, 1 where the text sets the
    // pixel and 0 elsewhere; nothing outside the rectangle is ever set.  A
    // rectangle of no area gives an empty map.  Returns 0 or a Windows error
    // code (the map is then all 0).
    //
    // ERROR_INVALID_PARAMETER (87) for a side larger than kTextMaxSize,
    // whatever the other (the map is then empty), a font height outside
    // 1..kTextMaxSize, a weight outside 0..1000 (0 is regular) or text
    // longer than an int counts.
    virtual uint32_t RenderLine(std::wstring_view text, const TextFont& font, int32_t width,
                                int32_t height, std::vector<uint8_t>* coverage) = 0;
};

IText& Text();

}  // namespace Orv::Platform
