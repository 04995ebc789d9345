// PNG pictures on libpng, apart from files: the picture-files port encodes
// and decodes with these, and the fuzz target feeds decoding any bytes.
//
// Results are the picture-files port's HRESULTs (platform/image_files.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orv::Sim::Png {

// Where the bytes of a PNG file come from.
class Source {
public:
    virtual ~Source() = default;
    // Reads up to count bytes into out: fewer only at the end of the bytes
    // or on a read error.
    virtual size_t Read(uint8_t* out, size_t count) noexcept = 0;
    // The number of bytes there are in all.
    virtual uint64_t Size() const noexcept = 0;
};

// The bytes of a file in memory.
class MemorySource final : public Source {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Read(uint8_t* out, size_t count) noexcept override;
    uint64_t Size() const noexcept override { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Decodes a PNG file of any colour type and bit depth into 8-bit RGB, as
// IImageFiles::ReadPng reads it: kEImageNotPng, kEImageTooLarge,
// kEImageDamaged (a picture larger than its source's size can hold fails
// before its pixels are allocated), E_OUTOFMEMORY.  On failure *width and
// *height are 0 and *rgb is empty.
int32_t Decode(Source& source, int32_t* width, int32_t* height, std::vector<uint8_t>* rgb);

// Encodes width x height pixels (1..kMaxImageSide each) as an 8-bit RGB
// PNG file, not interlaced, with no chunks but IHDR, IDAT and IEND: the same
// pixels always give the same bytes.  S_OK, or E_OUTOFMEMORY.
int32_t Encode(int32_t width, int32_t height, const uint8_t* rgb, std::vector<uint8_t>* bytes);

}  // namespace Orv::Sim::Png
