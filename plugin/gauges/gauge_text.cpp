#include "plugin/gauges/gauge_text.h"

#include <cwchar>
#include <string>

namespace Orv::GaugeText {

float ReadFloat(std::wstring_view text) {
    // wcstod reads up to a NUL; the view may hold one, which ends the text.
    std::wstring copy(text.substr(0, text.find(L'\0')));
    return static_cast<float>(std::wcstod(copy.c_str(), nullptr));
}

int32_t ReadInteger(std::wstring_view text) {
    std::wstring copy(text.substr(0, text.find(L'\0')));
    long long value = std::wcstoll(copy.c_str(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace Orv::GaugeText
