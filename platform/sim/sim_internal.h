// Hooks between the parts of the simulation platform (not for its users).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace Orv::Sim::Detail {

// Called by Reset: back to the state of a fresh run.
void ResetKeyboard();
void ResetKnownFolders();
void ResetServices();
void ResetDebugOutput();
void ResetDeviceBus();
void ResetProgramPath();
void ResetText();

// Whether the calling thread has initialised COM (the XML and picture-files
// ports need it).
bool ComInitialized();

// A path as the file ports take it (backslashes are separators), in UTF-8
// with slashes.
std::string NativePath(const std::wstring& path);
// The folder of a native path: "." for a bare name, "/" for the root's files.
std::string ParentOf(const std::string& path);
// The HRESULT of a native path that cannot be opened or looked at, given the
// errno of the failure, as CreateFileW would give it: a missing file in a
// folder that exists, a missing folder (also for an empty path), a refusal.
int32_t OpenFailure(const std::string& native, int error);

// An open file of the file ports (a native path), closed at scope end.
class File {
public:
    File(const std::string& path, const char* mode)
        : file_(path.empty() ? nullptr : std::fopen(path.c_str(), mode)) {}
    ~File() {
        if (file_)
            std::fclose(file_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    std::FILE* get() const { return file_; }
    explicit operator bool() const { return file_ != nullptr; }
    // Closes the file now: false when what was written to it could not be
    // stored (a write the system had kept back fails only here).
    bool Close() {
        std::FILE* file = std::exchange(file_, nullptr);
        return file && std::fclose(file) == 0;
    }

private:
    std::FILE* file_;
};

}  // namespace Orv::Sim::Detail
