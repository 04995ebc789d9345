// The code-page port on the simulation platform: code page 1252.
#include "platform/code_page.h"

#include <cstdint>

namespace Orv::Sim {
namespace {

// The characters of bytes 0x80 to 0x9F in code page 1252; 0 where the
// byte stands for no character.
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char ByteOf(uint32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] != 0 && kHigh[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

class SimCodePage final : public Platform::ICodePage {
public:
    std::string ToSystemCodePage(std::wstring_view text, size_t limit) override {
        std::string out;
        for (size_t i = 0; i < text.size() && out.size() < limit; ++i)
            out += ByteOf(static_cast<uint32_t>(text[i]));
        return out;
    }
};

}  // namespace
}  // namespace Orv::Sim

namespace Orv::Platform {

ICodePage& CodePage() {
    static Sim::SimCodePage instance;
    return instance;
}

}  // namespace Orv::Platform
