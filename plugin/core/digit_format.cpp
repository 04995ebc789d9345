#include "plugin/core/digit_format.h"

#include <cmath>
#include <cstdio>

#include "plugin/core/trace.h"

namespace Orv::UTILITY {

int32_t TruncateToInt(float value) {
    if (value != value)
        return 0;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

namespace {

// The first limit characters of printf's "%d" (pad ' '), "%Wd" or "%0Wd"
// (pad '0') of value.  The texts are written here rather than by snprintf,
// which costs more than the rest of a display's frame.
std::string Integer(int32_t value, int width, char pad, size_t limit) {
    char digits[12];
    int count = 0;
    uint32_t magnitude =
        value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const bool negative = value < 0;
    const int length = count + (negative ? 1 : 0);
    const int padding = width > length ? width - length : 0;
    std::string text;
    if (pad == ' ')
        text.append(static_cast<size_t>(padding), ' ');
    if (negative)
        text += '-';
    if (pad == '0')
        text.append(static_cast<size_t>(padding), '0');
    while (count > 0)
        text += digits[--count];
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

// The first limit characters of printf's "%0W.Pf" of the float value
// (W 0: no padding), P 1 or 2, without printf: the float times 10^P is a
// whole number of at most 31 bits at any float, so its double is exact, and
// rounding it to a whole number, ties to even, is what printf does with the
// float's exact value.
std::string Fixed(float value, int places, int width, size_t limit) {
    const double scale = places == 1 ? 10.0 : 100.0;
    const double scaled = std::nearbyint(static_cast<double>(value) * scale);
    const bool negative = std::signbit(value);
    uint64_t whole = static_cast<uint64_t>(std::fabs(scaled));
    char digits[24];
    int count = 0;
    for (int i = 0; i < places; ++i) {
        digits[count++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    }
    digits[count++] = '.';
    do {
        digits[count++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    const int length = count + (negative ? 1 : 0);
    std::string text;
    if (negative)
        text += '-';
    if (width > length)
        text.append(static_cast<size_t>(width - length), '0');
    while (count > 0)
        text += digits[--count];
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

}  // namespace

std::string ConvertIntValueToString(int32_t value, int32_t format) {
    ORV_TRACE_SCOPE(TRACE_KEYWORD_UTILITY);
    // Every text is cut as a bounded print into the display's buffer cuts
    // it: to five characters, six for the formats with a decimal point.
    std::string text;
    switch (format) {
        case DigitFormat::kPlain:
            return Integer(value, 0, ' ', 5);
        case DigitFormat::kRightAligned5:
            return Integer(value, 5, ' ', 5);
        case DigitFormat::kTwoDarkThreeDigits:
            text = Integer(value, 5, '0', 5);
            text[0] = 0x7F;
            text[1] = 0x7F;
            return text;
        case DigitFormat::kZeroPadded3:
            return Integer(value, 3, '0', 5);
        case DigitFormat::kOneDarkFourDigits:
            text = Integer(value, 5, '0', 5);
            text[0] = 0x7F;
            return text;
        case DigitFormat::kZeroPadded4:
            return Integer(value, 4, '0', 5);
        case DigitFormat::kHundredths:
            return Fixed(static_cast<float>(value) / 100.0f, 2, 0, 6);
        case DigitFormat::kTenthsZeroPadded6:
            return Fixed(static_cast<float>(value) / 10.0f, 1, 6, 6);
        default:
            return text;
    }
}

}  // namespace Orv::UTILITY
