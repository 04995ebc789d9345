// The gauge renderer: a document with the values in its store becomes the
// picture of the gauge display, on the core's own raster
// (plugin/gauges/gauge_raster.h).
//
// The alpha path: an image whose gauge file says Alpha "Yes" is blended by
// the alpha its own file carries (a 32-bit BMP whose fourth bytes are not
// all 0): each pixel covers what lies below it as much as its alpha says,
// first on the element's canvas, then on the screen, so that soft edges
// blend with the dial under them.  A picture without alpha of its own is
// copied as every other image is, keyed on black.  Black stays transparent
// on both paths, as everywhere on an element's canvas.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "plugin/core/trace.h"
#include "plugin/gauges/gauge_document.h"
#include "plugin/gauges/gauge_math.h"
#include "plugin/gauges/gauge_text.h"

namespace Orv {

namespace {

constexpr int32_t kKeyword = TRACE_KEYWORD_GDP_PANEL;
constexpr int64_t kLabelRowHeight = 40;
constexpr int64_t kLabelLeft = 2;
constexpr int32_t kLabelFontHeight = 18;

// The value clamped by the element's limits: first the minimum, then the
// maximum.
float Clamp(float v, bool hasMin, float min, bool hasMax, float max) {
    if (hasMin && min > v)
        v = min;
    if (hasMax && v > max)
        v = max;
    return v;
}

// The points around v: the first pair in table order that holds it, else
// the first and the last point (they extrapolate).
struct Segment {
    const NonlinearityPoint* lo;
    const NonlinearityPoint* hi;
};

Segment SegmentFor(const std::vector<NonlinearityPoint>& points, float v) {
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i - 1].value <= v && v <= points[i].value)
            return {&points[i - 1], &points[i]};
    return {&points.front(), &points.back()};
}

GaugeCopyMode ModeOf(const GaugeImage& image) {
    return image.alpha && image.FileHasAlpha() ? GaugeCopyMode::Alpha : GaugeCopyMode::Keyed;
}

}  // namespace

float GaugeElement::RotationDegrees(GaugeEvaluationContext& context) const {
    if (!hasRotate)
        return 0.0f;
    float v = Clamp(EvaluateScript(context, rotateScript.c_str()), hasRotateMin, rotateMin,
                    hasRotateMax, rotateMax);
    float phi;
    if (nonlinearity.size() < 2) {
        phi = -(v * 180.0f / GaugeText::kPi);
    } else {
        Segment s = SegmentFor(nonlinearity, v);
        float a0 = s.lo->angle;
        float a1 = s.hi->angle;
        if (a0 > a1)
            a1 += 360.0f;
        phi = 90.0f - ((v - s.lo->value) * (a1 - a0) / (s.hi->value - s.lo->value) + a0);
    }
    return GaugeMath::NormaliseDegrees(phi);
}

void GaugeElement::Shift(GaugeEvaluationContext& context, float* sx, float* sy) const {
    *sx = 0.0f;
    *sy = 0.0f;
    if (!hasShift)
        return;
    float v = Clamp(EvaluateScript(context, shiftScript.c_str()), hasShiftMin, shiftMin,
                    hasShiftMax, shiftMax);
    if (nonlinearity.size() < 2) {
        *sx = v * shiftScaleX;
        *sy = v * shiftScaleY;
        return;
    }
    Segment s = SegmentFor(nonlinearity, v);
    float span = s.hi->value - s.lo->value;
    *sx = (s.hi->x - s.lo->x) * (v - s.lo->value) / span + s.lo->x;
    *sy = (s.hi->y - s.lo->y) * (v - s.lo->value) / span + s.lo->y;
}

void GaugeElement::Draw(GaugeSurface& surface, int64_t originX, int64_t originY) const {
    // One context serves all of the element's scripts.
    GaugeEvaluationContext context{store, false};
    if (hasVisible && !(EvaluateScript(context, visibleScript.c_str()) > 0.1f))
        return;
    const float phi = RotationDegrees(context);
    float sx = 0.0f;
    float sy = 0.0f;
    Shift(context, &sx, &sy);

    GaugeCanvas& canvas = surface.Canvas();
    canvas.Reset(gaugeWidth, gaugeHeight, originX, originY);

    // The image's size, cut to the mask's where the element has a smaller
    // one (a missing picture has size 0).
    int64_t w = image.Width();
    int64_t h = image.Height();
    if (hasMask) {
        w = std::min<int64_t>(w, mask.Width());
        h = std::min<int64_t>(h, mask.Height());
    }
    const GaugeCopyMode mode = ModeOf(image);
    auto trunc = [](float x) { return static_cast<int64_t>(GaugeText::Truncate(x)); };
    if (hasRotate) {
        // The image's axis point, moved by the shift, lands on the position
        // (moved by the mask's axis point), and the image turns about it.
        const GaugeTransform m =
            GaugeTransform::Translation(-sx, -sy)
                .Then(GaugeTransform::Translation(-image.axisX, -image.axisY))
                .Then(GaugeTransform::Rotation(phi))
                .Then(GaugeTransform::Translation(
                    static_cast<double>(positionX) + static_cast<double>(mask.axisX),
                    static_cast<double>(positionY) + static_cast<double>(mask.axisY)));
        CopyToCanvas(image, w, h, m, canvas, mode, kGaugeBlack);
    } else if (hasMask) {
        // The shift scrolls the picture inside the mask's fixed window.
        CopyToCanvas(image, trunc(sx) - trunc(mask.axisX), trunc(sy) - trunc(mask.axisY), w, h,
                     canvas, positionX - trunc(image.axisX), positionY - trunc(image.axisY), mode,
                     kGaugeBlack);
    } else {
        CopyToCanvas(image, 0, 0, w, h, canvas, positionX + trunc(sx), positionY + trunc(sy), mode,
                     kGaugeBlack);
    }
    if (hasMask)
        CopyToCanvas(mask, 0, 0, mask.Width(), mask.Height(), canvas, positionX, positionY,
                     GaugeCopyMode::Keyed, kGaugeKeyGrey);
    CompositeCanvas(canvas, surface, kGaugeBlack);
}

int64_t GaugeDocument::ScreenWidth() const {
    if (hiresWidth == 0 && hiresHeight == 0)
        return background.Width();
    return hiresWidth;
}

int64_t GaugeDocument::ScreenHeight() const {
    if (hiresWidth == 0 && hiresHeight == 0)
        return background.Height();
    return hiresHeight;
}

void GaugeDocument::Draw(GaugeSurface& surface, Platform::IText& text) const {
    ORV_TRACE_SCOPE(kKeyword);
    const int64_t originX = OriginX();
    const int64_t originY = OriginY();
    if (background.HasBitmap())
        CopyToSurface(background, surface, originX, originY, kGaugeKeyGrey);
    for (const auto& element : elements)
        element->Draw(surface, originX, originY);

    // The labels of buttons 1 to 6, one 40-pixel row each, from x = 2 to the
    // gauge's left edge.  Left aligned text shows the same pixels in a
    // rectangle cut at the screen's edge.
    const int64_t width = std::min<int64_t>(originX, kGaugeScreenWidth) - kLabelLeft;
    if (width <= 0)
        return;
    for (const GaugeButtonEvent& event : buttonEvents) {
        if (event.id < 1 || event.id > 6)
            continue;
        GaugeSurface::Label& label = surface.LabelRow(static_cast<size_t>(event.id - 1));
        if (label.source != &text || label.text != event.label || label.weight != event.weight ||
            label.width != width) {
            Platform::TextFont font;
            font.height = kLabelFontHeight;
            font.weight = event.weight;
            font.face = L"Arial";
            label.source = &text;
            label.text = event.label;
            label.weight = event.weight;
            label.width = width;
            label.error = text.RenderLine(event.label, font, static_cast<int32_t>(width),
                                          static_cast<int32_t>(kLabelRowHeight), &label.coverage);
        }
        if (label.error != 0) {
            WriteTrace(TRACE_LEVEL_DETAIL, kKeyword, TRACE_KIND_MESSAGE,
                       L"The label %d cannot be drawn: %d", event.id,
                       static_cast<int>(label.error));
            continue;
        }
        if (label.coverage.size() == static_cast<size_t>(width * kLabelRowHeight))
            PaintCoverage(label.coverage.data(), width, kLabelRowHeight, surface, kLabelLeft,
                          (event.id - 1) * kLabelRowHeight, event.colour);
    }
}

}  // namespace Orv
