// Paths as the file ports take them: Windows paths from configuration files
// and tools, with backslashes for separators.
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/sim/sim_internal.h"
#include "platform/sim/sim_platform.h"
#include "platform/types.h"

namespace Orv::Sim::Detail {

// Converts to UTF-8 and turns every backslash into a slash; nothing else changes. For example,
// C:\a\b.png becomes C:/a/b.png, and an empty path stays empty.
std::string NativePath(const std::wstring& path) {
    std::string native = ToUtf8(path);
    for (char& c : native)
        if (c == '\\')
            c = '/';
    return native;
}

// For example, a/b/c gives a/b, /x gives /, and x gives ".".
std::string ParentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int32_t OpenFailure(const std::string& native, int error) {
    if (native.empty())
        return Platform::kEPathNotFound;
    switch (error) {
        // A missing entry whose parent folder exists gives file-not-found; for example,
        // /no/dir/x.png, where /no does not exist, gives path-not-found instead.
        case ENOENT:
        case ENOTDIR: {
            struct stat folder;
            const std::string parent = ParentOf(native);
            return ::stat(parent.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode)
                       ? Platform::kEFileNotFound
                       : Platform::kEPathNotFound;
        }
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return Platform::kEAccessDenied;
        default:
            return Platform::kEFail;
    }
}

}  // namespace Orv::Sim::Detail
