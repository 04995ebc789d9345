/*
 * Draws gauge pictures onto a GaugeCanvas, whose pixels are 32-bit and stored only for the
 * canvas's window on the screen, and onto a GaugeSurface, a screen-sized buffer of 3-byte pixels
 * with its rows stored bottom-up. Pictures reach a canvas by an offset or through an affine
 * transform, in keyed mode (key-coloured pixels skipped, the rest opaque) or alpha mode (straight
 * "over"). The canvas records the span of each row it draws on and the range of such rows, so
 * Reset clears only those and CompositeCanvas blends only those onto the surface; a frame runs
 * Reset, the copies, then CompositeCanvas. CopyToSurface writes a picture straight onto the
 * surface, using prepared screen rows when they were made for the same key.
 */
#include "plugin/gauges/gauge_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "plugin/gauges/gauge_math.h"

namespace Orv {

namespace {

constexpr uint32_t kColourBits = 0xFFFFFF;
constexpr uint32_t kOpaque = 0xFF000000u;

// The larger of the beginnings and the smaller of the ends.
struct Span {
    // Half-open: begin is inside, end is not.
    int64_t begin;
    int64_t end;
    bool empty() const { return begin >= end; }
};

Span Intersect(Span a, Span b) {
    return {std::max(a.begin, b.begin), std::min(a.end, b.end)};
}

// One channel of a over b, weighted wa and wb (wa + wb > 0).
uint32_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, int shift) {
    uint32_t ca = (a >> shift) & 0xFF;
    uint32_t cb = (b >> shift) & 0xFF;
    uint32_t total = wa + wb;
    // Adding half the total rounds to nearest: 255 and 0 at equal weights give 128.
    return ((ca * wa + cb * wb + total / 2) / total) << shift;
}

// The picture's alpha over what the canvas holds ("over", with both
// colours straight, not premultiplied).
inline void PutAlpha(uint32_t source, uint32_t& target) {
    uint32_t alpha = source >> 24;
    if (alpha == 0)
        return;
    uint32_t below = target >> 24;
    // Over an empty canvas pixel the source is taken unchanged, which also keeps the weights below
    // from both being 0.
    if (alpha == 255 || below == 0) {
        target = (source & kColourBits) | (alpha << 24);
        return;
    }
    // Weights in 255-squared units: the result's coverage is alpha + below * (1 - alpha); alpha
    // 128 over 255 gives (32640 + 32385 + 127) / 255 = 255.
    uint32_t wa = alpha * 255;
    uint32_t wb = below * (255 - alpha);
    uint32_t covered = (wa + wb + 127) / 255;
    target = Mix(source, target, wa, wb, 16) | Mix(source, target, wa, wb, 8) |
             Mix(source, target, wa, wb, 0) | (covered << 24);
}

// A picture's pixel put on a canvas pixel.
template <GaugeCopyMode mode>
inline void Put(uint32_t source, uint32_t& target, uint32_t key) {
    // Keyed mode leaves the canvas pixel as it was where the source has the key; alpha mode
    // ignores the key.
    if constexpr (mode == GaugeCopyMode::Keyed) {
        if ((source & kColourBits) != key)
            target = (source & kColourBits) | kOpaque;
    } else {
        PutAlpha(source, target);
    }
}

// Writes the colours of the pixels of [from, end) that are not the key, 3
// bytes each (blue, green, red): four pixels without the key at a time in
// three 32-bit words.
void WriteUnkeyed(const uint32_t* from, const uint32_t* end, uint8_t* to, uint32_t key) {
    for (; end - from >= 4; from += 4, to += 12) {
        const uint32_t a = from[0] & kColourBits;
        const uint32_t b = from[1] & kColourBits;
        const uint32_t c = from[2] & kColourBits;
        const uint32_t d = from[3] & kColourBits;
        if (a != key && b != key && c != key && d != key) {
            // Packs four 24-bit colours into three words: b's blue in the first word's top byte,
            // its green and red beside c's blue and green in the second, c's red beside d in the
            // third, which on a little-endian host gives blue, green, red for each pixel.
            const uint32_t first = a | b << 24;
            const uint32_t second = b >> 8 | c << 16;
            const uint32_t third = c >> 16 | d << 8;
            std::memcpy(to, &first, 4);
            std::memcpy(to + 4, &second, 4);
            std::memcpy(to + 8, &third, 4);
            continue;
        }
        // Where any of the four is the key, each pixel is written alone and key pixels leave their
        // 3 bytes untouched.
        const uint32_t colours[4] = {a, b, c, d};
        for (int i = 0; i < 4; ++i) {
            if (colours[i] == key)
                continue;
            to[3 * i] = static_cast<uint8_t>(colours[i]);
            to[3 * i + 1] = static_cast<uint8_t>(colours[i] >> 8);
            to[3 * i + 2] = static_cast<uint8_t>(colours[i] >> 16);
        }
    }
    // The last one to three pixels of a row.
    for (; from != end; ++from, to += 3) {
        const uint32_t colour = *from & kColourBits;
        if (colour == key)
            continue;
        to[0] = static_cast<uint8_t>(colour);
        to[1] = static_cast<uint8_t>(colour >> 8);
        to[2] = static_cast<uint8_t>(colour >> 16);
    }
}

size_t SurfaceOffset(int64_t x, int64_t y) {
    // Screen row y is stored kGaugeScreenHeight - 1 - y rows from the start, so y = 0 is the last
    // row in memory.
    return static_cast<size_t>(kGaugeScreenHeight - 1 - y) * kGaugeScreenStride +
           static_cast<size_t>(x) * 3;
}

}  // namespace

void GaugeCanvas::Reset(int64_t width, int64_t height, int64_t originX, int64_t originY) {
    // A negative size gives an empty canvas.
    width = std::max<int64_t>(width, 0);
    height = std::max<int64_t>(height, 0);
    const bool same =
        width == width_ && height == height_ && originX == originX_ && originY == originY_;
    width_ = width;
    height_ = height;
    originX_ = originX;
    originY_ = originY;
    // Same geometry: the buffer is kept and only the spans drawn since the last Reset are zeroed,
    // zero being colour 0 with alpha 0.
    if (same) {
        for (int64_t y = touchedTop_; y < touchedBottom_; ++y) {
            RowSpan& span = spans_[static_cast<size_t>(y - y0_)];
            if (span.left < span.right)
                std::fill(&At(span.left, y), &At(span.left, y) + (span.right - span.left), 0u);
            span = RowSpan();
        }
    } else {
        // The window is the part of the canvas that lands on screen: width 200 at originX -50
        // keeps columns [50, 200) when the screen is at least 150 wide.
        Span columns = Intersect({0, width}, {-originX, kGaugeScreenWidth - originX});
        Span rows = Intersect({0, height}, {-originY, kGaugeScreenHeight - originY});
        if (columns.empty() || rows.empty())
            columns = rows = {0, 0};
        x0_ = columns.begin;
        x1_ = columns.end;
        y0_ = rows.begin;
        y1_ = rows.end;
        // pixels_ covers only the window and spans_ holds one entry per window row, indexed by y -
        // y0_.
        pixels_.assign(static_cast<size_t>((x1_ - x0_) * (y1_ - y0_)), 0u);
        spans_.assign(static_cast<size_t>(y1_ - y0_), RowSpan());
    }
    // An empty touched range; TouchRow widens it.
    touchedTop_ = touchedBottom_ = y0_;
}

// Grows row y's span and the touched row range to include [x0, x1); y must lie in the window, and
// an empty range changes nothing.
void GaugeCanvas::TouchRow(int64_t y, int64_t x0, int64_t x1) {
    if (x0 >= x1)
        return;
    RowSpan& span = spans_[static_cast<size_t>(y - y0_)];
    if (span.left >= span.right) {
        span = {x0, x1};
    } else {
        span.left = std::min(span.left, x0);
        span.right = std::max(span.right, x1);
    }
    if (touchedTop_ >= touchedBottom_) {
        touchedTop_ = y;
        touchedBottom_ = y + 1;
    } else {
        touchedTop_ = std::min(touchedTop_, y);
        touchedBottom_ = std::max(touchedBottom_, y + 1);
    }
}

void GaugeCanvas::Touch(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    for (int64_t y = y0; y < y1; ++y)
        TouchRow(y, x0, x1);
}

// Sized to the whole screen and zeroed, so every SurfaceOffset of an on-screen pixel is in range.
GaugeSurface::GaugeSurface() : bytes_(kGaugeScreenBytes, 0) {}

void GaugeSurface::Clear() {
    std::memset(bytes_.data(), 0, bytes_.size());
}

uint32_t GaugeSurface::Pixel(int32_t x, int32_t y) const {
    const uint8_t* p = bytes_.data() + SurfaceOffset(x, y);
    // Returns 0xRRGGBB from the stored blue, green and red bytes.
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

void GaugeSurface::SetPixel(int32_t x, int32_t y, uint32_t rgb) {
    uint8_t* p = bytes_.data() + SurfaceOffset(x, y);
    p[0] = static_cast<uint8_t>(rgb);
    p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb >> 16);
}

// The result applies this transform first and n second, with points as row vectors: x' = x*m11 +
// y*m21 + dx, y' = x*m12 + y*m22 + dy.
GaugeTransform GaugeTransform::Then(const GaugeTransform& n) const {
    GaugeTransform r;
    r.m11 = m11 * n.m11 + m12 * n.m21;
    r.m12 = m11 * n.m12 + m12 * n.m22;
    r.m21 = m21 * n.m11 + m22 * n.m21;
    r.m22 = m21 * n.m12 + m22 * n.m22;
    r.dx = dx * n.m11 + dy * n.m21 + n.dx;
    r.dy = dx * n.m12 + dy * n.m22 + n.dy;
    return r;
}

GaugeTransform GaugeTransform::Translation(double x, double y) {
    GaugeTransform t;
    t.dx = x;
    t.dy = y;
    return t;
}

GaugeTransform GaugeTransform::Rotation(double degrees) {
    double sine = 0.0;
    double cosine = 1.0;
    // Entries from GaugeMath, so the same angle gives the same matrix on every platform.
    GaugeMath::SinCosDegrees(degrees, &sine, &cosine);
    GaugeTransform t;
    t.m11 = cosine;
    t.m12 = -sine;
    t.m21 = sine;
    t.m22 = cosine;
    return t;
}

namespace {

template <GaugeCopyMode mode>
void CopyStraight(const GaugeImage& picture, int64_t srcX, int64_t srcY, int64_t width,
                  int64_t height, GaugeCanvas& canvas, int64_t dstX, int64_t dstY, uint32_t key) {
    // The source rectangle inside the picture, then its target inside the
    // canvas's window; the offset between source and target stays.
    Span sx = Intersect({srcX, srcX + width}, {0, picture.Width()});
    Span sy = Intersect({srcY, srcY + height}, {0, picture.Height()});
    // The width and height tests stop a negative size from reaching the loops.
    if (sx.empty() || sy.empty() || width <= 0 || height <= 0)
        return;
    // Picture pixel (sx, sy) lands on canvas pixel (sx + offsetX, sy + offsetY), so clipping on
    // either side keeps the two aligned.
    const int64_t offsetX = dstX - srcX;
    const int64_t offsetY = dstY - srcY;
    Span tx = Intersect({sx.begin + offsetX, sx.end + offsetX},
                        {canvas.windowLeft(), canvas.windowRight()});
    Span ty = Intersect({sy.begin + offsetY, sy.end + offsetY},
                        {canvas.windowTop(), canvas.windowBottom()});
    if (tx.empty() || ty.empty())
        return;
    for (int64_t y = ty.begin; y < ty.end; ++y) {
        const uint32_t* from = picture.Pixels() +
                               static_cast<size_t>(y - offsetY) * picture.Width() +
                               static_cast<size_t>(tx.begin - offsetX);
        uint32_t* to = &canvas.At(tx.begin, y);
        for (int64_t x = tx.begin; x < tx.end; ++x)
            Put<mode>(*from++, *to++, key);
    }
    // The whole rectangle is touched, keyed pixels included.
    canvas.Touch(tx.begin, ty.begin, tx.end, ty.end);
}

template <GaugeCopyMode mode>
void CopyTransformed(const GaugeImage& picture, int64_t width, int64_t height,
                     const GaugeTransform& m, GaugeCanvas& canvas, uint32_t key) {
    // Only the picture's top-left width by height is drawn.
    width = std::min<int64_t>(width, picture.Width());
    height = std::min<int64_t>(height, picture.Height());
    if (width <= 0 || height <= 0)
        return;
    const double values[] = {m.m11, m.m12, m.m21, m.m22, m.dx, m.dy};
    for (double v : values)
        if (!std::isfinite(v))
            return;
    const double determinant = m.m11 * m.m22 - m.m12 * m.m21;
    // A singular or non-finite matrix draws nothing, since it has no inverse to sample through.
    if (!(std::fabs(determinant) > 1e-12))
        return;
    // The target box of the source rectangle's corners, in the window.
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    const double corners[4][2] = {{0, 0},
                                  {static_cast<double>(width), 0},
                                  {0, static_cast<double>(height)},
                                  {static_cast<double>(width), static_cast<double>(height)}};
    for (int i = 0; i < 4; ++i) {
        double x = corners[i][0] * m.m11 + corners[i][1] * m.m21 + m.dx;
        double y = corners[i][0] * m.m12 + corners[i][1] * m.m22 + m.dy;
        minX = i == 0 ? x : std::min(minX, x);
        maxX = i == 0 ? x : std::max(maxX, x);
        minY = i == 0 ? y : std::min(minY, y);
        maxY = i == 0 ? y : std::max(maxY, y);
    }
    // Clamping before the conversion keeps out-of-range doubles from being converted to int64_t.
    auto clampToWindow = [](double v, int64_t low, int64_t high) {
        return v < static_cast<double>(low)    ? low
               : v > static_cast<double>(high) ? high
                                               : static_cast<int64_t>(v);
    };
    Span tx = {clampToWindow(std::floor(minX), canvas.windowLeft(), canvas.windowRight()),
               clampToWindow(std::ceil(maxX), canvas.windowLeft(), canvas.windowRight())};
    Span ty = {clampToWindow(std::floor(minY), canvas.windowTop(), canvas.windowBottom()),
               clampToWindow(std::ceil(maxY), canvas.windowTop(), canvas.windowBottom())};
    if (tx.empty() || ty.empty())
        return;
    // The inverse: a target point back into the picture.
    const double i11 = m.m22 / determinant;
    const double i12 = -m.m12 / determinant;
    const double i21 = -m.m21 / determinant;
    const double i22 = m.m11 / determinant;
    const double idx = -(m.dx * i11 + m.dy * i21);
    const double idy = -(m.dx * i12 + m.dy * i22);
    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);
    for (int64_t y = ty.begin; y < ty.end; ++y) {
        // Each target pixel is sampled at its centre, mapped back into the picture and taken from
        // the nearest pixel below that point.
        const double cy = static_cast<double>(y) + 0.5;
        const double rowU = cy * i21 + idx;
        const double rowV = cy * i22 + idy;
        // Where on this row the centres can map inside the picture, found
        // by solving 0 <= cx * a + b < size for both coordinates, widened by
        // a pixel on each side: the test below decides every pixel, so the
        // span only saves the pixels that cannot be hit.
        Span row = tx;
        auto narrow = [&row](double a, double b, double size) {
            if (a == 0.0) {
                if (!(b >= 0.0 && b < size))
                    row = {0, 0};
                return;
            }
            double from = -b / a;
            double to = (size - b) / a;
            if (a < 0.0)
                std::swap(from, to);
            // cx = x + 0.5 in [from, to]
            const double first = std::floor(from - 0.5) - 1.0;
            const double last = std::ceil(to - 0.5) + 2.0;
            if (first > static_cast<double>(row.begin))
                row.begin =
                    first >= static_cast<double>(row.end) ? row.end : static_cast<int64_t>(first);
            if (last < static_cast<double>(row.end))
                row.end =
                    last <= static_cast<double>(row.begin) ? row.begin : static_cast<int64_t>(last);
        };
        narrow(i11, rowU, w);
        narrow(i12, rowV, h);
        // Starts inverted so a row with no hits passes an empty range to TouchRow.
        int64_t rowLeft = row.end;
        int64_t rowRight = row.begin;
        for (int64_t x = row.begin; x < row.end; ++x) {
            const double cx = static_cast<double>(x) + 0.5;
            // Inside the picture the pixel is the floor of the point, which
            // truncation gives for values that are not negative.
            const double u = cx * i11 + rowU;
            const double v = cx * i12 + rowV;
            if (!(u >= 0.0 && u < w && v >= 0.0 && v < h))
                continue;
            Put<mode>(picture.Pixel(static_cast<int32_t>(u), static_cast<int32_t>(v)),
                      canvas.At(x, y), key);
            rowLeft = std::min(rowLeft, x);
            rowRight = x + 1;
        }
        // Only pixels actually written are touched, so a rotated picture's empty corners are not
        // composited.
        canvas.TouchRow(y, rowLeft, rowRight);
    }
}

}  // namespace

void CopyToCanvas(const GaugeImage& picture, int64_t srcX, int64_t srcY, int64_t width,
                  int64_t height, GaugeCanvas& canvas, int64_t dstX, int64_t dstY,
                  GaugeCopyMode mode, uint32_t key) {
    // The mode is chosen once per call, so each pixel's Put is settled at compile time.
    if (mode == GaugeCopyMode::Keyed)
        CopyStraight<GaugeCopyMode::Keyed>(picture, srcX, srcY, width, height, canvas, dstX, dstY,
                                           key);
    else
        CopyStraight<GaugeCopyMode::Alpha>(picture, srcX, srcY, width, height, canvas, dstX, dstY,
                                           key);
}

void CopyToCanvas(const GaugeImage& picture, int64_t width, int64_t height,
                  const GaugeTransform& transform, GaugeCanvas& canvas, GaugeCopyMode mode,
                  uint32_t key) {
    if (mode == GaugeCopyMode::Keyed)
        CopyTransformed<GaugeCopyMode::Keyed>(picture, width, height, transform, canvas, key);
    else
        CopyTransformed<GaugeCopyMode::Alpha>(picture, width, height, transform, canvas, key);
}

void CopyToSurface(const GaugeImage& picture, GaugeSurface& surface, int64_t x, int64_t y,
                   uint32_t key) {
    // The whole picture is placed with its top-left at (x, y) and clipped to the screen.
    Span tx = Intersect({x, x + picture.Width()}, {0, kGaugeScreenWidth});
    Span ty = Intersect({y, y + picture.Height()}, {0, kGaugeScreenHeight});
    if (tx.empty() || ty.empty())
        return;
    // Prepared rows are used only when they were made for this key.
    const bool prepared = picture.HasScreenRows(key);
    for (int64_t row = ty.begin; row < ty.end; ++row) {
        const int32_t sourceRow = static_cast<int32_t>(row - y);
        uint8_t* to = surface.Bytes() + SurfaceOffset(tx.begin, row);
        // A row without the key can be copied whole from its prepared bytes; other rows skip key
        // pixels one by one.
        if (prepared && !picture.ScreenRowHasKey(sourceRow)) {
            std::memcpy(to, picture.ScreenRow(sourceRow) + (tx.begin - x) * 3,
                        static_cast<size_t>(tx.end - tx.begin) * 3);
            continue;
        }
        const uint32_t* from = picture.Pixels() + static_cast<size_t>(sourceRow) * picture.Width() +
                               static_cast<size_t>(tx.begin - x);
        WriteUnkeyed(from, from + (tx.end - tx.begin), to, key);
    }
}

// Canvas coordinates plus the origin give screen coordinates, which lie on screen because Reset
// clipped the window to it.
void CompositeCanvas(const GaugeCanvas& canvas, GaugeSurface& surface, uint32_t key) {
    for (int64_t y = canvas.TouchedTop(); y < canvas.TouchedBottom(); ++y) {
        const int64_t left = canvas.SpanLeft(y);
        const int64_t right = canvas.SpanRight(y);
        if (left >= right)
            continue;
        const uint32_t* from = &canvas.At(left, y);
        const uint32_t* end = from + (right - left);
        uint8_t* to =
            surface.Bytes() + SurfaceOffset(canvas.OriginX() + left, canvas.OriginY() + y);
        for (; from != end; ++from, to += 3) {
            const uint32_t pixel = *from;
            // Key-coloured pixels leave the surface as it is; a zeroed pixel with alpha 0 inside a
            // span mixes with weight 0 and also leaves it.
            if ((pixel & kColourBits) == key)
                continue;
            uint32_t alpha = pixel >> 24;
            if (alpha == 255) {
                to[0] = static_cast<uint8_t>(pixel);
                to[1] = static_cast<uint8_t>(pixel >> 8);
                to[2] = static_cast<uint8_t>(pixel >> 16);
                continue;
            }
            uint32_t below =
                static_cast<uint32_t>(to[2]) << 16 | static_cast<uint32_t>(to[1]) << 8 | to[0];
            // Blends by the canvas alpha over the surface's colour; the surface keeps no alpha of
            // its own.
            uint32_t mixed = Mix(pixel, below, alpha, 255 - alpha, 16) |
                             Mix(pixel, below, alpha, 255 - alpha, 8) |
                             Mix(pixel, below, alpha, 255 - alpha, 0);
            to[0] = static_cast<uint8_t>(mixed);
            to[1] = static_cast<uint8_t>(mixed >> 8);
            to[2] = static_cast<uint8_t>(mixed >> 16);
        }
    }
}

// coverage holds width * height bytes, row by row; every non-zero byte sets its pixel to colour
// with no blending.
void PaintCoverage(const uint8_t* coverage, int64_t width, int64_t height, GaugeSurface& surface,
                   int64_t x, int64_t y, uint32_t colour) {
    Span tx = Intersect({x, x + width}, {0, kGaugeScreenWidth});
    Span ty = Intersect({y, y + height}, {0, kGaugeScreenHeight});
    if (tx.empty() || ty.empty() || width <= 0 || height <= 0)
        return;
    for (int64_t row = ty.begin; row < ty.end; ++row)
        for (int64_t column = tx.begin; column < tx.end; ++column)
            if (coverage[static_cast<size_t>((row - y) * width + (column - x))])
                surface.SetPixel(static_cast<int32_t>(column), static_cast<int32_t>(row), colour);
}

}  // namespace Orv
