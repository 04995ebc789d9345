// Text and number rules shared by the gauge file reader and the script
// evaluator: gauge files match element names, attribute names, script words
// and variable keys in any ASCII letter case, and read numbers as the C
// library's wcstod and wcstol read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Orv::GaugeText {

// Pi as the gauge engine computes with it.
inline constexpr float kPi = 3.1415927f;

inline wchar_t Fold(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// Whether a and b are equal with ASCII letters folded.
inline bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

// a before b with ASCII letters folded; A and B are any indexable texts.
template <typename A, typename B>
bool FoldedLess(const A& a, const B& b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        wchar_t x = Fold(a[i]);
        wchar_t y = Fold(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

// The ordering of keys that compare ignoring ASCII letter case.
struct LessIgnoringCase {
    using is_transparent = void;
    bool operator()(std::wstring_view a, std::wstring_view b) const { return FoldedLess(a, b); }
};

// Truncation toward zero to a 32-bit integer; NaN and values outside the
// range give the processor's "integer indefinite", INT32_MIN.
inline int32_t Truncate(float x) {
    if (!(x > -2147483904.0f && x < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(x);
}

// The number at the start of text as wcstod reads it (leading white space
// skipped, reading stops at the first character that cannot continue the
// number, no number gives 0), narrowed to float.
float ReadFloat(std::wstring_view text);
// The base-10 integer at the start of text as wcstol reads it with a 32-bit
// long (as on Windows): out of range gives INT32_MAX or INT32_MIN.
int32_t ReadInteger(std::wstring_view text);

}  // namespace Orv::GaugeText
