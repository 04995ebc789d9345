// The gauge engine's own raster: the picture the gauge display shows and
// the operations the renderer draws it with, the same on every platform.
//
// - GaugeSurface: the 320 x 240 picture, 24 bits a pixel, in the byte
//   layout the device receives: rows of 960 bytes, blue, green, red, the
//   bottom screen row first (230400 bytes).
// - GaugeCanvas: one element's canvas of the gauge's size, on which its
//   image and mask are put together before the whole is laid on the
//   surface.  Its pixels are 0xAARRGGBB: the colour, and in the top byte how
//   much of it covers what lies below (255 for every keyed copy, the
//   image's own alpha on the alpha path, 0 where nothing was drawn).  A
//   canvas keeps, row by row, the span its copies touched, so that clearing
//   it and laying it on the surface cost only those spans (a turned needle
//   touches a thin band across its box), and it is reused from one element
//   to the next without allocating.
// - GaugeImage (plugin/gauges/gauge_image.h): the 32-bit top-down pictures
//   of a gauge file.
//
// Copies compare colours on their 24 colour bits only.  Every copy clips at
// the edges of its source and its target: a source rectangle that reaches
// outside its picture copies only the part inside, where it would have
// gone.  A transformed copy maps each target pixel's centre back into the
// source and takes the pixel it lands in (the nearest pixel, no filtering).
//
// Coordinates are 64-bit inside, so that no position a script can make
// overflows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/gauges/gauge_image.h"

namespace Orv {

inline constexpr int32_t kGaugeScreenWidth = 320;
inline constexpr int32_t kGaugeScreenHeight = 240;
inline constexpr size_t kGaugeScreenStride = 960;
inline constexpr size_t kGaugeScreenBytes = 230400;

// Colours as 0xRRGGBB.
inline constexpr uint32_t kGaugeBlack = 0x000000;
inline constexpr uint32_t kGaugeKeyGrey = 0x010101;  // RGB(1,1,1)
inline constexpr uint32_t kGaugeWhite = 0xFFFFFF;

class GaugeCanvas {
public:
    // The canvas of an element: width x height, with its top left at
    // (originX, originY) on the screen, all empty.  Only the part that lies
    // on the screen is kept (a canvas pixel never reaches the screen
    // anywhere else), so a canvas holds at most a screen's pixels whatever
    // the gauge's size.  Only the box the last element touched is cleared
    // when the layout stays; a new layout clears it all.
    void Reset(int64_t width, int64_t height, int64_t originX, int64_t originY);

    int64_t OriginX() const { return originX_; }
    int64_t OriginY() const { return originY_; }
    // The part kept: [windowLeft, windowRight) x [windowTop, windowBottom)
    // in canvas coordinates.
    int64_t windowLeft() const { return x0_; }
    int64_t windowTop() const { return y0_; }
    int64_t windowRight() const { return x1_; }
    int64_t windowBottom() const { return y1_; }
    // A pixel inside the window.
    uint32_t& At(int64_t x, int64_t y) {
        return pixels_[static_cast<size_t>((y - y0_) * (x1_ - x0_) + (x - x0_))];
    }
    const uint32_t& At(int64_t x, int64_t y) const {
        return pixels_[static_cast<size_t>((y - y0_) * (x1_ - x0_) + (x - x0_))];
    }

    // What copies have touched since the last Reset: the rows
    // [TouchedTop(), TouchedBottom()), and in row y the pixels
    // [SpanLeft(y), SpanRight(y)) (empty when left >= right).
    void Touch(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
    void TouchRow(int64_t y, int64_t x0, int64_t x1);
    int64_t TouchedTop() const { return touchedTop_; }
    int64_t TouchedBottom() const { return touchedBottom_; }
    int64_t SpanLeft(int64_t y) const { return spans_[static_cast<size_t>(y - y0_)].left; }
    int64_t SpanRight(int64_t y) const { return spans_[static_cast<size_t>(y - y0_)].right; }

private:
    struct RowSpan {
        int64_t left = 0;
        int64_t right = 0;
    };
    std::vector<RowSpan> spans_;
    int64_t touchedTop_ = 0;
    int64_t touchedBottom_ = 0;
    int64_t width_ = 0;
    int64_t height_ = 0;
    int64_t originX_ = 0;
    int64_t originY_ = 0;
    int64_t x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
    std::vector<uint32_t> pixels_;
};

class GaugeSurface {
public:
    GaugeSurface();

    // All black.
    void Clear();
    const uint8_t* Bytes() const { return bytes_.data(); }
    uint8_t* Bytes() { return bytes_.data(); }
    // A pixel as 0xRRGGBB, y counted from the top of the screen.
    uint32_t Pixel(int32_t x, int32_t y) const;
    void SetPixel(int32_t x, int32_t y, uint32_t rgb);

    // The canvas the renderer draws each element on, kept with the surface
    // so that it is made once.
    GaugeCanvas& Canvas() { return canvas_; }
    // The last coverage drawn in each of the six label rows, with what it
    // was drawn from: a picture drawn again with the same labels (the usual
    // case, as values change) asks the text port for none.
    struct Label {
        const void* source = nullptr;  // the text port
        std::wstring text;
        int32_t weight = 0;
        int64_t width = 0;
        uint32_t error = 0;
        std::vector<uint8_t> coverage;
    };
    Label& LabelRow(size_t row) { return labels_[row]; }

private:
    std::vector<uint8_t> bytes_;
    GaugeCanvas canvas_;
    Label labels_[6];
};

// A world transform with row vectors, as GDI's XFORM: a point (x, y) maps
// to (x * m11 + y * m21 + dx, x * m12 + y * m22 + dy).
struct GaugeTransform {
    double m11 = 1.0, m12 = 0.0, m21 = 0.0, m22 = 1.0, dx = 0.0, dy = 0.0;

    // This transform followed by next.
    GaugeTransform Then(const GaugeTransform& next) const;
    static GaugeTransform Translation(double x, double y);
    // Turns by degrees: (x, y) to (x cos + y sin, -x sin + y cos).
    static GaugeTransform Rotation(double degrees);
};

// How a picture's pixels go onto a canvas: keyed (a pixel of the key colour
// is left out, the others cover what is there) or blended by the picture's
// own alpha.
enum class GaugeCopyMode { Keyed, Alpha };

// Copies width x height pixels of the picture from (srcX, srcY) to the
// canvas at (dstX, dstY).
void CopyToCanvas(const GaugeImage& picture, int64_t srcX, int64_t srcY, int64_t width,
                  int64_t height, GaugeCanvas& canvas, int64_t dstX, int64_t dstY,
                  GaugeCopyMode mode, uint32_t key);
// Copies the picture's rectangle (0, 0, width, height) onto the canvas
// through the transform.
void CopyToCanvas(const GaugeImage& picture, int64_t width, int64_t height,
                  const GaugeTransform& transform, GaugeCanvas& canvas, GaugeCopyMode mode,
                  uint32_t key);
// Copies the whole picture onto the surface at (x, y), keyed.
void CopyToSurface(const GaugeImage& picture, GaugeSurface& surface, int64_t x, int64_t y,
                   uint32_t key);
// Lays the touched box of the canvas on the surface at the canvas's
// origin: a pixel of the key colour is left out, the others cover the
// surface as much as they cover the canvas.
void CompositeCanvas(const GaugeCanvas& canvas, GaugeSurface& surface, uint32_t key);
// Puts the colour where a width x height coverage map is set, with the
// map's top left at (x, y).
void PaintCoverage(const uint8_t* coverage, int64_t width, int64_t height, GaugeSurface& surface,
                   int64_t x, int64_t y, uint32_t colour);

}  // namespace Orv
