// One gauge of the gauge display panel: its document and the variable
// store its scripts read, the store's variables bound to X-Plane datarefs
// by their names, and the soft buttons' actions.
//
// A variable's name is a dataref path with an optional selector after its
// last colon:
//   path          the float dataref (element 0 of the float array of that
//                 name when the float reads exactly 0)
//   path:index    element index of the float array
//   path:n        the int dataref
//   path:nindex   element index of the int array
// A name that finds no dataref reads 0, and is looked up again on the next
// update (another plugin may publish it later); a dataref once found is
// kept, as X-Plane keeps a name's handle for as long as it runs.
//
// Threads: Initialize runs where the panel is initialised; Update and the
// button actions on the flight-loop thread; the store and the document are
// read by the panel's render thread under the panel's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin/gauges/gauge_document.h"
#include "plugin/gauges/gauge_script.h"
#include "plugin/gauges/gdp_panel.h"
#include "sdk/xplm.h"

namespace Orv {

// A value change of more than this marks a gauge for a new picture.
inline constexpr float kGaugeUpdateThreshold = 0.005f;

class CGDPanel::CGauge {
public:
    CGauge();
    ~CGauge();
    CGauge(const CGauge&) = delete;
    CGauge& operator=(const CGauge&) = delete;

    // Loads the gauge file (a full path) and adds the bound soft buttons of
    // the 12 slots: 1, or 0 (traced) when the file does not load, which
    // leaves no document.
    int32_t Initialize(const std::wstring& path, const ButtonSlot (&slots)[12]);
    // Reads every variable from its dataref: 1 when any moved by more than
    // kGaugeUpdateThreshold (then every working value is the new current
    // one), else 0.  Allocates nothing.
    int32_t Update();

    GaugeDocument* Document() const { return document.get(); }
    GaugeVariableStore& Store() { return store; }
    const GaugeVariableStore& Store() const { return store; }

private:
    // How a variable's name reads its dataref, worked out once from the
    // name, with the datarefs found so far.
    struct Binding {
        std::string name;  // the whole name, 8-bit
        std::string path;  // before the last colon
        enum class Form { Float, FloatElement, Int, IntElement } form = Form::Float;
        int32_t index = 0;
        XPLMDataRef whole = nullptr;   // of name
        XPLMDataRef prefix = nullptr;  // of path
    };
    void Bind();
    float Read(Binding& binding);

    std::unique_ptr<GaugeDocument> document;
    GaugeVariableStore store;
    std::vector<Binding> bindings;
};

// Runs a soft button's action: kind 1 a key stroke by name, 2 a joystick
// button by name (pressed and released), 3 a command by name (on press), 4
// simulated keyboard input by virtual-key names (pressed and released), 5
// a spoken string (on press); any other kind does nothing.  pressed is 1 or
// 0.
void RunButtonAction(const char* action, int32_t kind, int32_t pressed);

}  // namespace Orv
