// What the win32 backends that read and write files share (the XML and the
// picture-files ports).
#pragma once

#include "platform/unique_handle.h"
#include "platform/win32/win32.h"

namespace Orv::Platform::Win32Files {

// A file handle of CreateFileW, closed at scope end.
struct FileTraits {
    using Value = HANDLE;
    static Value None() { return INVALID_HANDLE_VALUE; }
    static void Release(Value file) { ::CloseHandle(file); }
};
using ScopedFile = UniqueHandle<FileTraits>;

// The HRESULT of the calling thread's last error (E_FAIL when it has none).
inline HRESULT LastError() {
    DWORD error = ::GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace Orv::Platform::Win32Files
