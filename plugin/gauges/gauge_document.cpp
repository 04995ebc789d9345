#include "plugin/gauges/gauge_document.h"

#include <cmath>
#include <utility>

#include "plugin/core/trace.h"
#include "plugin/gauges/gauge_math.h"

namespace Orv {

namespace {

constexpr int32_t kKeyword = TRACE_KEYWORD_GDP_PANEL;

using GaugeText::ReadFloat;
using GaugeText::ReadInteger;

const std::wstring kEmpty;

const std::wstring& Attribute(const XmlNode& node, std::wstring_view key) {
    const std::wstring* value = node.GetAttribute(key);
    return value ? *value : kEmpty;
}

float NumberAttribute(const XmlNode& node, std::wstring_view key) {
    return ReadFloat(Attribute(node, key));
}

// Two numbers "x,y": x before the last comma (the whole text when there is
// none), y after it (0 when there is none).
struct Pair {
    float x = 0.0f;
    float y = 0.0f;
};
Pair ReadPair(std::wstring_view text) {
    Pair pair;
    size_t comma = text.rfind(L',');
    if (comma != std::wstring_view::npos) {
        pair.y = ReadFloat(text.substr(comma + 1));
        text = text.substr(0, comma);
    }
    pair.x = ReadFloat(text);
    return pair;
}

// The folder of a full path: up to its last separator (a backslash, or a
// slash as every platform takes one), the whole path when it has none.
std::wstring FolderOf(const std::wstring& path) {
    size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? path : path.substr(0, separator);
}

// The direction from the element's position to a point, in degrees
// clockwise from straight up (screen coordinates, y growing downward).  A
// point on the position itself has no direction: 0.
float AngleTo(float positionX, float positionY, float x, float y) {
    float dy = positionY - y;
    float dx = positionX - x;
    if (dx == 0.0f && dy == 0.0f)
        return 0.0f;
    // In degrees, computed alike on every platform.
    float a = static_cast<float>(GaugeMath::AtanDegrees(static_cast<double>(std::fabs(dx)) /
                                                        static_cast<double>(std::fabs(dy))));
    if (dy >= 0.0f && dx <= 0.0f)
        return a;
    if (dy < 0.0f && dx <= 0.0f)
        return 180.0f - a;
    if (dy >= 0.0f)
        return 360.0f - a;
    return a + 180.0f;
}

void Register(GaugeVariableStore* store, const std::wstring& script) {
    if (store)
        store->RegisterScript(script.c_str());
}

// A visibility script: the element is drawn while it gives more than 0.1.
// Registered like every other script, so that its variables follow the
// simulator.
void ReadVisibility(const XmlNode& node, GaugeElement& element) {
    element.hasVisible = true;
    element.visibleScript = node.text;
    Register(element.store, element.visibleScript);
}

// The script of a shift or a rotation and its clamps.
struct ScriptTarget {
    bool* present;
    std::wstring* script;
    bool* hasMin;
    float* min;
    bool* hasMax;
    float* max;
};

ScriptTarget ShiftOf(GaugeElement& element) {
    return {&element.hasShift, &element.shiftScript, &element.hasShiftMin,
            &element.shiftMin, &element.hasShiftMax, &element.shiftMax};
}

ScriptTarget RotationOf(GaugeElement& element) {
    return {&element.hasRotate, &element.rotateScript, &element.hasRotateMin,
            &element.rotateMin, &element.hasRotateMax, &element.rotateMax};
}

// Older dialect: a Value element, its text the script, its Minimum and
// Maximum attributes the clamps.
void ReadValue(const XmlNode& value, const ScriptTarget& target, GaugeVariableStore* store) {
    *target.present = true;
    *target.script = value.text;
    if (const std::wstring* minimum = value.GetAttribute(L"Minimum")) {
        *target.hasMin = true;
        *target.min = ReadFloat(*minimum);
    }
    if (const std::wstring* maximum = value.GetAttribute(L"Maximum")) {
        *target.hasMax = true;
        *target.max = ReadFloat(*maximum);
    }
    Register(store, *target.script);
}

// Newer dialect: an Expression element with the children Minimum, Maximum
// and Script; without Script the script is empty, and still present.
void ReadExpression(const XmlNode& expression, const ScriptTarget& target,
                    GaugeVariableStore* store) {
    for (const auto& child : expression.children) {
        if (child->Is(L"Minimum")) {
            *target.hasMin = true;
            *target.min = ReadFloat(child->text);
        } else if (child->Is(L"Maximum")) {
            *target.hasMax = true;
            *target.max = ReadFloat(child->text);
        } else if (child->Is(L"Script")) {
            *target.script = child->text;
        }
    }
    *target.present = true;
    Register(store, *target.script);
}

}  // namespace

bool GaugeDocument::Load(const std::wstring& path, GaugeVariableStore* store,
                         std::wstring* reason) {
    ORV_TRACE_SCOPE(kKeyword);
    std::wstring why;
    std::unique_ptr<XmlNode> root = ParseXmlFile(path, &why);
    if (!root) {
        if (reason)
            *reason = L"The file cannot be read: " + why;
        return false;
    }
    return Build(*root, path, store, reason);
}

bool GaugeDocument::Build(const XmlNode& root, const std::wstring& path,
                          GaugeVariableStore* store, std::wstring* reason) {
    ORV_TRACE_SCOPE(kKeyword);
    if (root.Is(L"Gauge")) {
        imageFolder = FolderOf(path) + L"\\1024";
        name = Attribute(root, L"Name");
        return BuildGauge(root, store, reason);
    }
    if (root.Is(L"SimBase.Document")) {
        imageFolder = FolderOf(path);
        return BuildSimBase(root, store);
    }
    WriteTrace(TRACE_LEVEL_DETAIL, kKeyword, TRACE_KIND_MESSAGE,
               L"It's an invalid gauge root element: %s", root.name.c_str());
    if (reason)
        *reason = L"The root element " + root.name + L" is neither Gauge nor SimBase.Document.";
    return false;
}

void GaugeDocument::AddButtonEvent(int32_t id, const std::wstring& label,
                                   const std::wstring& action, int32_t kind, bool flag) {
    ORV_TRACE_SCOPE(kKeyword);
    for (const GaugeButtonEvent& event : buttonEvents)
        if (event.id == id)
            return;
    GaugeButtonEvent event;
    event.id = id;
    event.label = label;
    event.action = action;
    event.kind = kind;
    event.flag = flag;
    buttonEvents.push_back(std::move(event));
}

std::unique_ptr<GaugeElement> GaugeDocument::NewElement(GaugeVariableStore* store) const {
    auto element = std::make_unique<GaugeElement>();
    element->store = store;
    element->gaugeWidth = background.Width();
    element->gaugeHeight = background.Height();
    return element;
}

// Scaling from the low-resolution coordinates to the high-resolution
// pictures, in float, multiplication first.
float GaugeDocument::ScaleX(float x) const {
    if (loresWidth == 0)
        return x;
    return static_cast<float>(hiresWidth) * x / static_cast<float>(loresWidth);
}

float GaugeDocument::ScaleY(float y) const {
    if (loresHeight == 0)
        return y;
    return static_cast<float>(hiresHeight) * y / static_cast<float>(loresHeight);
}

// "lores width, lores height, hires width, hires height", taken apart from
// the right: a text with fewer commas fills only the fields it reaches, and
// what is left before the first comma always gives the lores width.
void GaugeDocument::ReadImageSizes(const std::wstring& text) {
    std::wstring_view rest = text;
    int32_t* fromRight[] = {&hiresHeight, &hiresWidth, &loresHeight};
    for (int32_t* field : fromRight) {
        size_t comma = rest.rfind(L',');
        if (comma == std::wstring_view::npos)
            break;
        *field = ReadInteger(rest.substr(comma + 1));
        rest = rest.substr(0, comma);
    }
    loresWidth = ReadInteger(rest);
}

// A picture of an element, from the image folder and the node's Name.
void GaugeDocument::LoadPicture(const XmlNode& node, float axisX, float axisY, bool alpha,
                                GaugeImage& image) const {
    image.LoadFromFile(imageFolder, Attribute(node, L"Name"), axisX, axisY, alpha);
}

// The background, made ready for its copy onto the screen at every
// rendering.  A second one does not replace the first.
void GaugeDocument::LoadBackground(const XmlNode& node) {
    if (background.LoadFromFile(imageFolder, Attribute(node, L"Name"), 0.0f, 0.0f, false))
        background.PrepareScreenRows(kGaugeKeyGrey);
}

bool GaugeDocument::BuildGauge(const XmlNode& root, GaugeVariableStore* store,
                               std::wstring* reason) {
    ORV_TRACE_SCOPE(kKeyword);
    bool result = true;
    for (const auto& child : root.children) {
        if (child->Is(L"Image")) {
            // A second background does not replace the first, but its sizes
            // are read.
            LoadBackground(*child);
            if (const std::wstring* sizes = child->GetAttribute(L"ImageSizes"))
                ReadImageSizes(*sizes);
        } else if (child->Is(L"Element")) {
            auto element = NewElement(store);
            FillElement(*child, *element);
            elements.push_back(std::move(element));
        } else if (child->Is(L"Mouse")) {
            // The panel binds its buttons through the gauge list.
        } else {
            WriteTrace(TRACE_LEVEL_DETAIL, kKeyword, TRACE_KIND_MESSAGE,
                       L"It's an invalid gauge element: %s", child->name.c_str());
            if (reason && result)
                *reason = L"Gauge holds an element it does not know: " + child->name + L".";
            result = false;
        }
    }
    return result;
}

void GaugeDocument::AddNonlinearity(const XmlNode& node, GaugeElement& element) const {
    for (const auto& item : node.children) {
        if (!item->Is(L"Item"))
            continue;
        NonlinearityPoint point;
        point.value = NumberAttribute(*item, L"Value");
        if (const std::wstring* degrees = item->GetAttribute(L"Degrees")) {
            point.angle = ReadFloat(*degrees);
        } else {
            point.x = ScaleX(NumberAttribute(*item, L"X"));
            point.y = ScaleY(NumberAttribute(*item, L"Y"));
            // The position as it stands now: a later Position is not used.
            point.angle = AngleTo(static_cast<float>(element.positionX),
                                  static_cast<float>(element.positionY), point.x, point.y);
        }
        element.nonlinearity.push_back(point);
    }
}

void GaugeDocument::FillElement(const XmlNode& node, GaugeElement& element) {
    ORV_TRACE_SCOPE(kKeyword);
    // The axis point of a picture: its Axis children, the last one winning.
    auto axisOf = [this](const XmlNode& picture) {
        Pair axis;
        for (const auto& child : picture.children)
            if (child->Is(L"Axis"))
                axis = {ScaleX(NumberAttribute(*child, L"X")),
                        ScaleY(NumberAttribute(*child, L"Y"))};
        return axis;
    };
    for (const auto& child : node.children) {
        const XmlNode& part = *child;
        if (part.Is(L"Position")) {
            element.positionX = GaugeText::Truncate(ScaleX(NumberAttribute(part, L"X")));
            element.positionY = GaugeText::Truncate(ScaleY(NumberAttribute(part, L"Y")));
        } else if (part.Is(L"Visible")) {
            ReadVisibility(part, element);
        } else if (part.Is(L"MaskImage")) {
            element.hasMask = true;
            Pair axis = axisOf(part);
            LoadPicture(part, axis.x, axis.y, false, element.mask);
        } else if (part.Is(L"Image")) {
            Pair axis = axisOf(part);
            for (const auto& inner : part.children)
                if (inner->Is(L"Nonlinearity"))
                    AddNonlinearity(*inner, element);
            element.hasImage = true;
            bool alpha = GaugeText::EqualsIgnoringCase(Attribute(part, L"Alpha"), L"Yes");
            LoadPicture(part, axis.x, axis.y, alpha, element.image);
        } else if (part.Is(L"Shift")) {
            for (const auto& inner : part.children) {
                if (inner->Is(L"Value")) {
                    ReadValue(*inner, ShiftOf(element), element.store);
                } else if (inner->Is(L"Scale")) {
                    element.shiftScaleX = ScaleX(NumberAttribute(*inner, L"X"));
                    element.shiftScaleY = ScaleY(NumberAttribute(*inner, L"Y"));
                } else if (inner->Is(L"Nonlinearity")) {
                    AddNonlinearity(*inner, element);
                }
            }
        } else if (part.Is(L"Rotate")) {
            for (const auto& inner : part.children) {
                if (inner->Is(L"Value"))
                    ReadValue(*inner, RotationOf(element), element.store);
                else if (inner->Is(L"Nonlinearity"))
                    AddNonlinearity(*inner, element);
            }
        }
        // Select, Failures and anything else: not read.
    }
}

bool GaugeDocument::BuildSimBase(const XmlNode& root, GaugeVariableStore* store) {
    ORV_TRACE_SCOPE(kKeyword);
    for (const auto& gauge : root.children) {
        if (!gauge->Is(L"SimGauge.Gauge"))
            continue;
        for (const auto& child : gauge->children) {
            if (child->Is(L"Image")) {
                LoadBackground(*child);
            } else if (child->Is(L"Element")) {
                auto element = NewElement(store);
                FillSimBaseElement(*child, *element);
                elements.push_back(std::move(element));
            }
            // FloatPosition, MouseArea and the rest: not read.
        }
    }
    return true;
}

void GaugeDocument::FillSimBaseElement(const XmlNode& node, GaugeElement& element) {
    ORV_TRACE_SCOPE(kKeyword);
    auto axisOf = [](const XmlNode& picture) {
        Pair axis;
        for (const auto& child : picture.children)
            if (child->Is(L"Axis"))
                axis = ReadPair(child->text);
        return axis;
    };
    for (const auto& child : node.children) {
        const XmlNode& part = *child;
        if (part.Is(L"FloatPosition")) {
            Pair position = ReadPair(part.text);
            element.positionX = GaugeText::Truncate(position.x);
            element.positionY = GaugeText::Truncate(position.y);
        } else if (part.Is(L"Visibility")) {
            ReadVisibility(part, element);
        } else if (part.Is(L"MaskImage")) {
            element.hasMask = true;
            Pair axis = axisOf(part);
            LoadPicture(part, axis.x, axis.y, false, element.mask);
        } else if (part.Is(L"Image")) {
            // No alpha in this dialect.
            element.hasImage = true;
            Pair axis = axisOf(part);
            LoadPicture(part, axis.x, axis.y, false, element.image);
        } else if (part.Is(L"Shift")) {
            for (const auto& inner : part.children) {
                if (inner->Is(L"Scale")) {
                    Pair scale = ReadPair(inner->text);
                    element.shiftScaleX = scale.x;
                    element.shiftScaleY = scale.y;
                } else if (inner->Is(L"Expression")) {
                    ReadExpression(*inner, ShiftOf(element), element.store);
                }
            }
        } else if (part.Is(L"Rotation")) {
            for (const auto& inner : part.children)
                if (inner->Is(L"Expression"))
                    ReadExpression(*inner, RotationOf(element), element.store);
        }
    }
}

}  // namespace Orv
