/*
 * Renders one gauge file to a PNG, lists its variables, or evaluates a single script, depending on
 * the command line. Run parses the arguments into Options and checks how they combine, then hands
 * over to Evaluate or ShowGauge. Both apply the --set values only after the script or document has
 * filled the GaugeVariableStore, because SetVariable changes only names already present. All text
 * goes through the Output that Run stores in g_output, so Print and Usage can be used only once
 * Run has begun. Exit code 0 means success, 1 a COM, load or write failure, and 2 a command-line
 * error.
 */
#include "tools/gauge_preview/gauge_preview.h"

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/com.h"
#include "platform/image_files.h"
#include "platform/text.h"
#include "plugin/gauges/gauge_document.h"
#include "plugin/gauges/gauge_raster.h"
#include "plugin/gauges/gauge_script.h"
#include "plugin/gauges/gauge_text.h"

namespace Orv::GaugePreview {

namespace {

const wchar_t kUsage[] =
    L"usage: gauge-preview GAUGE.xml [--set NAME=VALUE]... [--label ID=TEXT]... --out FILE.png\n"
    L"       gauge-preview GAUGE.xml --list\n"
    L"       gauge-preview --eval SCRIPT [--set NAME=VALUE]...\n";

// Where the program writes: set by Run for the whole run.
const Output* g_output = nullptr;

// The stream argument only chooses between the two Output writers; nothing is written to the C
// stream itself.
void Print(std::FILE* stream, const std::wstring& line) {
    (stream == stdout ? g_output->out : g_output->err)(line + L"\n");
}

int Usage(const std::wstring& problem) {
    Print(stderr, L"gauge-preview: " + problem);
    g_output->err(kUsage);
    return 2;
}

struct Options {
    std::wstring gauge;
    std::vector<std::pair<std::wstring, float>> values;
    std::vector<std::pair<int32_t, std::wstring>> labels;
    std::optional<std::wstring> out;
    std::optional<std::wstring> script;
    bool list = false;
};

// "NAME=VALUE" with a whole number text after the last... first "=".
bool ParseSetting(const std::wstring& text, std::pair<std::wstring, float>* setting) {
    // The name is everything before the first '=' and must not be empty. The value is the rest,
    // and wcstod must consume all of it: "ias=120.5" gives {"ias", 120.5f}, while "ias=12x",
    // "ias=" and "=5" are refused.
    size_t equals = text.find(L'=');
    if (equals == std::wstring::npos || equals == 0)
        return false;
    std::wstring value = text.substr(equals + 1);
    wchar_t* end = nullptr;
    double number = std::wcstod(value.c_str(), &end);
    if (value.empty() || end != value.c_str() + value.size())
        return false;
    *setting = {text.substr(0, equals), static_cast<float>(number)};
    return true;
}

bool ParseLabel(const std::wstring& text, std::pair<int32_t, std::wstring>* label) {
    // The id has to be read to its end by wcstol in base 10 and fall within 0 to 255; the text may
    // be empty. "7=GO" gives {7, "GO"}, "7=" gives {7, ""}, and "300=GO" is refused.
    size_t equals = text.find(L'=');
    if (equals == std::wstring::npos || equals == 0)
        return false;
    std::wstring id = text.substr(0, equals);
    wchar_t* end = nullptr;
    long number = std::wcstol(id.c_str(), &end, 10);
    if (end != id.c_str() + id.size() || number < 0 || number > 255)
        return false;
    *label = {static_cast<int32_t>(number), text.substr(equals + 1)};
    return true;
}

// Every variable of that name takes the value; false when there is none.
bool SetVariable(GaugeVariableStore& store, const std::wstring& name, float value) {
    // Names match regardless of case, and every match is set, not only the first one; each match
    // takes the value in both its current and its working slot.
    bool found = false;
    for (size_t i = 0; i < store.names.size(); ++i) {
        if (!GaugeText::EqualsIgnoringCase(store.names[i], name))
            continue;
        store.current[i] = value;
        store.working[i] = value;
        found = true;
    }
    return found;
}

void SetVariables(GaugeVariableStore& store, const Options& options) {
    for (const auto& [name, value] : options.values)
        if (!SetVariable(store, name, value))
            Print(stderr, L"gauge-preview: no variable is named " + name);
}

// The surface's bytes (bottom-up, blue-green-red) as rows from the top of
// red-green-blue.
std::vector<uint8_t> TopDownRgb(const GaugeSurface& surface) {
    // The output rows use the surface's stride, but only width * 3 bytes of each row are written,
    // so any padding stays zero from the vector's initialisation. Output row y reads surface row
    // height - 1 - y, and the first and third bytes of each pixel change places.
    std::vector<uint8_t> rgb(kGaugeScreenBytes);
    for (int32_t y = 0; y < kGaugeScreenHeight; ++y) {
        const uint8_t* from =
            surface.Bytes() + static_cast<size_t>(kGaugeScreenHeight - 1 - y) * kGaugeScreenStride;
        uint8_t* to = rgb.data() + static_cast<size_t>(y) * kGaugeScreenStride;
        for (int32_t x = 0; x < kGaugeScreenWidth; ++x, from += 3, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    return rgb;
}

int Evaluate(const Options& options) {
    GaugeVariableStore store;
    // Registering the script first creates its variables, so the --set values that follow have
    // names to match. %.9g prints enough significant digits to read back the same float.
    store.RegisterScript(options.script->c_str());
    SetVariables(store, options);
    GaugeEvaluationContext context{&store, false};
    float result = EvaluateScript(context, options.script->c_str());
    wchar_t text[64];
    std::swprintf(text, 64, L"%.9g", static_cast<double>(result));
    Print(stdout, text);
    return 0;
}

int ShowGauge(const Options& options) {
    Platform::ComScope com;
    if (!com.succeeded()) {
        Print(stderr, L"gauge-preview: COM cannot be initialised");
        return 1;
    }
    GaugeVariableStore store;
    GaugeDocument document;
    std::wstring reason;
    // A full path, as the panel gives one: the gauge's pictures are found
    // from its folder.
    std::wstring path = options.gauge;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (!error)
        path = absolute.wstring();
    if (!document.Load(path, &store, &reason)) {
        Print(stderr, L"gauge-preview: " + options.gauge + L" does not load: " + reason);
        return 1;
    }
    if (options.list) {
        // Each key is placed at its index, so the keys print in the store's index order rather
        // than the map's order.
        std::vector<const std::wstring*> keys(static_cast<size_t>(store.count), nullptr);
        for (const auto& [key, index] : store.keys)
            keys[static_cast<size_t>(index)] = &key;
        for (const std::wstring* key : keys)
            Print(stdout, *key);
        return 0;
    }
    SetVariables(store, options);
    for (const auto& [id, text] : options.labels)
        document.AddButtonEvent(id, text, std::wstring(), 0, false);
    GaugeSurface surface;
    document.Draw(surface);
    std::vector<uint8_t> rgb = TopDownRgb(surface);
    int32_t hr = Platform::ImageFiles().WritePng(*options.out, kGaugeScreenWidth,
                                                 kGaugeScreenHeight, rgb.data());
    if (Platform::Failed(hr)) {
        wchar_t code[16];
        std::swprintf(code, 16, L"0x%08x", static_cast<unsigned>(hr));
        Print(stderr, L"gauge-preview: " + *options.out + L" cannot be written (" + code + L")");
        return 1;
    }
    return 0;
}

}  // namespace

int Run(const std::vector<std::wstring>& arguments, const Output& output) {
    g_output = &output;
    Options options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        // next consumes the following argument by advancing i, so the loop never sees it as an
        // option. At the end of the list it returns false, and the option is reported as lacking
        // its value.
        auto next = [&](std::wstring* value) {
            if (i + 1 >= arguments.size())
                return false;
            *value = arguments[++i];
            return true;
        };
        std::wstring value;
        // Help ends the run wherever it appears, but the arguments before it have already been
        // checked, so an earlier error is reported instead.
        if (argument == L"--help" || argument == L"-h") {
            output.out(kUsage);
            return 0;
        } else if (argument == L"--set") {
            std::pair<std::wstring, float> setting;
            if (!next(&value) || !ParseSetting(value, &setting))
                return Usage(L"--set takes NAME=VALUE with a number");
            options.values.push_back(setting);
        } else if (argument == L"--label") {
            std::pair<int32_t, std::wstring> label;
            if (!next(&value) || !ParseLabel(value, &label))
                return Usage(L"--label takes ID=TEXT with a button number");
            options.labels.push_back(label);
        } else if (argument == L"--out") {
            if (!next(&value))
                return Usage(L"--out takes a file name");
            options.out = value;
        } else if (argument == L"--eval") {
            if (!next(&value))
                return Usage(L"--eval takes a script");
            options.script = value;
        } else if (argument == L"--list") {
            options.list = true;
        } else if (argument.rfind(L"--", 0) == 0) {
            return Usage(L"unknown option " + argument);
        } else if (options.gauge.empty()) {
            options.gauge = argument;
        } else {
            return Usage(L"one gauge file at a time");
        }
    }
    // A script is evaluated without any gauge, so a gauge path, --out, --list and --label are all
    // refused alongside it.
    if (options.script) {
        if (!options.gauge.empty() || options.out || options.list || !options.labels.empty())
            return Usage(L"--eval takes only --set");
        return Evaluate(options);
    }
    if (options.gauge.empty())
        return Usage(L"no gauge file");
    // Exactly one of --out and --list is needed: giving both makes true == true, giving neither
    // makes false == false, and each case is refused.
    if (options.list == options.out.has_value())
        return Usage(L"either --out FILE.png or --list");
    return ShowGauge(options);
}

}  // namespace Orv::GaugePreview
