// The code-page port on WideCharToMultiByte.
#include "platform/code_page.h"

#include <climits>
#include <new>
#include <string>

#include "platform/win32/win32.h"

namespace Orv::Platform {

namespace {

// Converts wide text to the system ANSI code page in two WideCharToMultiByte calls, one to measure
// and one to fill, then trims to at most limit bytes without splitting a double-byte character;
// failure gives an empty string.
class Win32CodePage final : public ICodePage {
public:
    std::string ToSystemCodePage(std::wstring_view text, size_t limit) override {
        // WideCharToMultiByte takes an int length, hence the INT_MAX bound.
        if (text.empty() || limit == 0 || text.size() > INT_MAX)
            return std::string();
        const int length = static_cast<int>(text.size());
        int size =
            ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
        if (size <= 0)
            return std::string();
        std::string out;
        try {
            out.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            return std::string();
        }
        size = ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, out.data(), size, nullptr,
                                     nullptr);
        // A failed second call returns 0, leaving an empty string.
        out.resize(size > 0 ? static_cast<size_t>(size) : 0);
        if (out.size() > limit) {
            // Cut before a lead byte whose trail byte would be lost.
            size_t cut = 0;
            while (cut < limit) {
                // E.g. limit 3 over lead, trail, lead, trail: cut reaches 2, then 2+2 > 3 stops
                // it, keeping 2 bytes.
                size_t step = ::IsDBCSLeadByte(static_cast<BYTE>(out[cut])) ? 2 : 1;
                if (cut + step > limit)
                    break;
                cut += step;
            }
            out.resize(cut);
        }
        return out;
    }
};

}  // namespace

ICodePage& CodePage() {
    static Win32CodePage instance;
    return instance;
}

}  // namespace Orv::Platform
