/*
 * Builds the device table that the global device manager is constructed with. Panels are keyed by
 * HID product id, each with a trace line (one %s for the interface path) and a factory for the
 * panel object. Display devices are keyed by interface class GUID, each with a factory and an
 * optional key function: with no key function the manager keys the device by its
 * physical-device-object name, otherwise by what the function returns for the initialised device.
 */
#include "plugin/core/device_registry.h"

#include "common/device_ids.h"
#include "plugin/gauges/gdp_panel.h"
#include "plugin/glasslink/glasslink_gdp.h"
#include "plugin/glasslink/glasslink_z7hotas.h"
#include "plugin/glasslink/z7hotas_panel.h"
#include "plugin/panels/mode_panel.h"
#include "plugin/panels/toggle_panel.h"
#include "plugin/panels/tuner_panel.h"
#include "plugin/panels/wap_panel.h"

namespace Orv {

DeviceKinds PluginDeviceKinds() {
    DeviceKinds kinds;
    kinds.panels = {
        {PRODUCT_ID_TOGGLE, L"The toggle panel of the Avionex is attached: %s",
         &MakePathPanel<CTogglePanel>},
        {PRODUCT_ID_TUNER, L"The tuner panel of the Avionex is attached: %s",
         &MakePathPanel<CTunerPanel>},
        {PRODUCT_ID_MODE, L"The mode panel of the Avionex is attached: %s",
         &MakePathPanel<CModePanel>},
        {PRODUCT_ID_WAP, L"The warning annunciator panel of the Avionex is attached: %s",
         &MakePathPanel<CWAPanel>},
        {PRODUCT_ID_Z7HOTAS, L"The z7hotas panel of the Avionex is attached: %s",
         &MakeZ7HotasPanel},
        {PRODUCT_ID_GDP, L"The gauge display panel of the Avionex is attached: %s",
         [](const std::wstring& path, const std::wstring&, CAvionex* manager) {
             // The physical-device-object name is ignored here, and the result is converted to
             // std::unique_ptr<CPanel> so this lambda yields the same type as the other factories.
             return std::unique_ptr<CPanel>(std::make_unique<CGDPanel>(path, manager));
         }},
    };
    // The joystick's MFD is keyed by its interface's physical-device-object
    // name; the gauge display panel's display by its serial number, which
    // the panel finds it by (its HID serial number string is the same).
    kinds.displays = {
        {GUID_Z7HOTAS_GLASSLINK_INTERFACE,
         [](const std::wstring& path) -> std::shared_ptr<CGlassLink> {
             // The return type is spelled out so the lambda gives std::shared_ptr<CGlassLink>
             // rather than a pointer to the derived type.
             return std::make_shared<CGlassLinkZ7Hotas>(path);
         },
         nullptr},
        {GUID_GDP_GLASSLINK_INTERFACE,
         [](const std::wstring& path) -> std::shared_ptr<CGlassLink> {
             return std::make_shared<CGlassLinkGdp>(path);
         },
         [](const CGlassLink& device) {
             // The downcast holds because the manager calls this only on a device made by this
             // entry's factory.
             return static_cast<const CGlassLinkGdp&>(device).GetSerialNumber();
         }},
    };
    return kinds;
}

// Built during static initialisation; the constructor only stores the table, and locks, thread and
// registrations wait for Initialize.
CAvionex g_avionex(PluginDeviceKinds());

}  // namespace Orv
