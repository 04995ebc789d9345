// The picture-files port on libpng (png_codec.h): the files, with the codes
// that CreateFileW gives for paths that cannot be opened.
#include "platform/image_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/png_codec.h"
#include "platform/sim/sim_internal.h"
#include "platform/types.h"

namespace Orv::Sim {
namespace {

using Detail::OpenFailure;
using Platform::kEFail;
using Platform::kEAccessDenied;
using Platform::kEInvalidArg;
using Platform::kSOk;

constexpr int32_t kEDiskFull = static_cast<int32_t>(0x80070070u);

using Detail::File;

// The bytes of an open file; a read error ends them early and is kept.
class FileSource final : public Png::Source {
public:
    FileSource(std::FILE* file, uint64_t size) : file_(file), size_(size) {}
    size_t Read(uint8_t* out, size_t count) noexcept override {
        size_t got = std::fread(out, 1, count, file_);
        if (got < count && std::ferror(file_))
            failed_ = true;
        return got;
    }
    uint64_t Size() const noexcept override { return size_; }
    bool failed() const { return failed_; }

private:
    std::FILE* file_;
    uint64_t size_;
    bool failed_ = false;
};

class SimImageFiles final : public Platform::IImageFiles {
public:
    int32_t WritePng(const std::wstring& path, int32_t width, int32_t height,
                     const uint8_t* rgb) override {
        if (!rgb || width < 1 || height < 1 || width > Platform::kMaxImageSide ||
            height > Platform::kMaxImageSide)
            return kEInvalidArg;
        if (!Detail::ComInitialized())
            return Platform::kCoENotInitialized;
        std::vector<uint8_t> bytes;
        int32_t hr = Png::Encode(width, height, rgb, &bytes);
        if (hr != kSOk)
            return hr;
        const std::string native = Detail::NativePath(path);
        File file(native, "wb");
        if (!file)
            return OpenFailure(native, errno);
        errno = 0;
        bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
                       std::fflush(file.get()) == 0;
        int error = written ? 0 : errno;
        if (!file.Close() && written) {
            written = false;
            error = errno;
        }
        if (written)
            return kSOk;
        // No part of a picture is left.
        std::remove(native.c_str());
        return error == ENOSPC ? kEDiskFull : kEFail;
    }

    int32_t ReadPng(const std::wstring& path, int32_t* width, int32_t* height,
                    std::vector<uint8_t>* rgb) override {
        if (!width || !height || !rgb)
            return kEInvalidArg;
        *width = 0;
        *height = 0;
        rgb->clear();
        if (!Detail::ComInitialized())
            return Platform::kCoENotInitialized;
        const std::string native = Detail::NativePath(path);
        struct stat info;
        if (native.empty() || ::stat(native.c_str(), &info) != 0)
            return OpenFailure(native, errno);
        // A folder, as CreateFileW refuses it; devices and pipes alike.
        if (!S_ISREG(info.st_mode))
            return kEAccessDenied;
        File file(native, "rb");
        if (!file)
            return OpenFailure(native, errno);
        FileSource source(file.get(), static_cast<uint64_t>(info.st_size));
        int32_t hr = Png::Decode(source, width, height, rgb);
        // The file could not be read to its end: no fault of the picture.
        if (Platform::Failed(hr) && source.failed())
            return kEFail;
        return hr;
    }
};

}  // namespace
}  // namespace Orv::Sim

namespace Orv::Platform {

IImageFiles& ImageFiles() {
    static IImageFiles* files = new Sim::SimImageFiles;
    return *files;
}

}  // namespace Orv::Platform
