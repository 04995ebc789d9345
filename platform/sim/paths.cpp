// Paths as the file ports take them: Windows paths from configuration files
// and tools, with backslashes for separators.
#include <string>

#include "platform/sim/sim_internal.h"
#include "platform/sim/sim_platform.h"

namespace Orv::Sim::Detail {

std::string NativePath(const std::wstring& path) {
    std::string native = ToUtf8(path);
    for (char& c : native)
        if (c == '\\')
            c = '/';
    return native;
}

std::string ParentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace Orv::Sim::Detail
