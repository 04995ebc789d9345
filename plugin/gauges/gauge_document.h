// A gauge: the model read from one gauge file, which the renderer draws and
// the gauge display panel's CGauge owns.
//
// Two dialects are read, chosen by the root element (names of elements and
// attributes match in any ASCII letter case):
//
// - "Gauge", the older one.  Its pictures come from the "1024" folder beside
//   the file; its coordinates are given for the low-resolution picture set
//   and scaled by the background's ImageSizes (lores width, lores height,
//   hires width, hires height) to the high-resolution pictures.  An unknown
//   child of Gauge still lets every element be built, but fails the load.
// - "SimBase.Document", the newer one.  Its pictures lie beside the file,
//   nothing is scaled, it has no nonlinearity and no ImageSizes: its four
//   size fields stay 0, and the renderer places such a gauge by the size of
//   its background picture.  It is accepted like the older dialect.
//
// Numbers are read with wcstod rules (ImageSizes with wcstol rules); a
// missing number is 0, a missing name is empty.  A picture that cannot be
// loaded leaves its GaugeImage empty; the element keeps its flags.
//
// Scripts of visibility, shift and rotation are registered in the gauge's
// variable store while the file is read, so that every variable they read
// follows the simulator.
//
// Threading: a document is loaded on one thread, gets its button events,
// and from then on is read only, from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/text.h"
#include "plugin/gauges/gauge_image.h"
#include "plugin/gauges/gauge_raster.h"
#include "plugin/gauges/gauge_script.h"
#include "plugin/gauges/xml_tree.h"

namespace Orv {

// One point of an element's nonlinearity table: a script value and where
// the element points at that value (x, y in gauge pixels, or the angle in
// degrees clockwise from straight up).
struct NonlinearityPoint {
    float value = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float angle = 0.0f;
};

struct GaugeElement {
    GaugeVariableStore* store = nullptr;
    int32_t positionX = 0;
    int32_t positionY = 0;
    // The background's size when the element was read (0 before one).
    int32_t gaugeWidth = 0;
    int32_t gaugeHeight = 0;
    bool hasVisible = false;
    std::wstring visibleScript;
    bool hasMask = false;
    GaugeImage mask;
    bool hasImage = false;
    GaugeImage image;
    bool hasShift = false;
    std::wstring shiftScript;
    bool hasShiftMin = false;
    float shiftMin = -1000000.0f;
    bool hasShiftMax = false;
    float shiftMax = 1000000.0f;
    float shiftScaleX = 1.0f;
    float shiftScaleY = 1.0f;
    bool hasRotate = false;
    std::wstring rotateScript;
    bool hasRotateMin = false;
    float rotateMin = -1000000.0f;
    bool hasRotateMax = false;
    float rotateMax = 1000000.0f;
    // Shared by the shift and the rotation.
    std::vector<NonlinearityPoint> nonlinearity;

    // Draws the element onto the surface with the gauge's top left at
    // (originX, originY): its scripts evaluated on the store, the image by
    // its rotation, shift and mask on the element's canvas, the canvas laid
    // on the surface keyed on black.
    void Draw(GaugeSurface& surface, int64_t originX, int64_t originY) const;
    // The rotation in degrees (0 to 360) and the shift in pixels for the
    // script values now in the store, as Draw computes them.
    float RotationDegrees(GaugeEvaluationContext& context) const;
    void Shift(GaugeEvaluationContext& context, float* sx, float* sy) const;
};

// One soft-button binding of the gauge list.
struct GaugeButtonEvent {
    int32_t id = 0;
    std::wstring label;
    std::wstring action;
    int32_t kind = 0;
    int32_t weight = 400;
    uint32_t colour = 0xFFFFFF;
    bool flag = false;
};

class GaugeDocument {
public:
    // Reads the gauge file at path (a full path) and fills the document;
    // every element gets the store, in which the scripts are registered
    // (null: nothing is registered).  false when the file cannot be read,
    // its root is neither dialect's, or an older-dialect gauge has an
    // unknown child.  Called once per document.  *reason (when given) tells
    // why a load failed, for the trace and for gauge authors.
    bool Load(const std::wstring& path, GaugeVariableStore* store,
              std::wstring* reason = nullptr);
    // The same from a tree already read; path places the pictures.
    bool Build(const XmlNode& root, const std::wstring& path, GaugeVariableStore* store,
               std::wstring* reason = nullptr);

    // Draws the whole picture onto the surface, which the caller has
    // cleared: the background at the gauge's origin keyed on RGB(1,1,1),
    // every element in file order, the labels of buttons 1 to 6 in their
    // rows left of the gauge, through the text port.
    void Draw(GaugeSurface& surface, Platform::IText& text) const;
    void Draw(GaugeSurface& surface) const { Draw(surface, Platform::Text()); }
    // The gauge's size on the screen: hiresWidth x hiresHeight, or the
    // background's size when ImageSizes gave neither (a newer-dialect gauge,
    // an older one without ImageSizes).
    int64_t ScreenWidth() const;
    int64_t ScreenHeight() const;
    // The gauge's top left on the screen: it touches the right edge and is
    // centred vertically.
    int64_t OriginX() const { return kGaugeScreenWidth - ScreenWidth(); }
    int64_t OriginY() const { return (kGaugeScreenHeight - ScreenHeight()) / 2; }

    // Runs the action of the first button event with this id, if any, with
    // the action text in the system's code page (at most 259 bytes);
    // pressed is 1 or 0.
    void FireButtonEvent(int32_t id, int32_t pressed) const;

    // Appends a binding, unless one with the same id is there already (the
    // first binding of an id wins).
    void AddButtonEvent(int32_t id, const std::wstring& label, const std::wstring& action,
                        int32_t kind, bool flag);

    GaugeImage background;
    std::vector<std::unique_ptr<GaugeElement>> elements;
    std::vector<GaugeButtonEvent> buttonEvents;
    int32_t hiresWidth = 0;
    int32_t hiresHeight = 0;
    int32_t loresWidth = 0;
    int32_t loresHeight = 0;
    std::wstring imageFolder;
    // The root Gauge element's Name; empty in the newer dialect.
    std::wstring name;

private:
    bool BuildGauge(const XmlNode& root, GaugeVariableStore* store, std::wstring* reason);
    bool BuildSimBase(const XmlNode& root, GaugeVariableStore* store);
    void ReadImageSizes(const std::wstring& text);
    void LoadBackground(const XmlNode& node);
    void FillElement(const XmlNode& node, GaugeElement& element);
    void FillSimBaseElement(const XmlNode& node, GaugeElement& element);
    void AddNonlinearity(const XmlNode& node, GaugeElement& element) const;
    void LoadPicture(const XmlNode& node, float axisX, float axisY, bool alpha,
                     GaugeImage& image) const;
    float ScaleX(float x) const;
    float ScaleY(float y) const;
    std::unique_ptr<GaugeElement> NewElement(GaugeVariableStore* store) const;
};

}  // namespace Orv
