// PNG pictures on libpng.
//
// libpng reports an error by a longjmp to the setjmp of the call in
// progress.  So that no C++ destructor is ever skipped, each setjmp stands
// in a function of its own (ReadHeader, ReadPixels, WritePixels) that holds
// no object with a destructor and calls only libpng, which calls only the
// callbacks below (which hold none either).  libpng's structures and the
// pixels are owned by the callers, which only look at whether the function
// finished.
#include "platform/sim/png_codec.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <utility>

#include "platform/image_files.h"
#include "platform/types.h"

namespace Orv::Sim::Png {
namespace {

using Platform::kEImageDamaged;
using Platform::kEImageNotPng;
using Platform::kEImageTooLarge;
using Platform::kEOutOfMemory;
using Platform::kMaxImageSide;
using Platform::kSOk;

constexpr size_t kSignatureSize = 8;

// Errors end the call in progress; nothing goes to stderr.
[[noreturn]] void OnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnRead(png_structp png, png_bytep out, size_t count) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->Read(out, count) != count)
        png_error(png, "The file is cut short.");
}

// The bytes written so far; false when there is no room for more.
bool Append(std::vector<uint8_t>* bytes, const uint8_t* data, size_t count) noexcept {
    try {
        bytes->insert(bytes->end(), data, data + count);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void OnWrite(png_structp png, png_bytep data, size_t count) {
    if (!Append(static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png)), data, count))
        png_error(png, "Out of memory.");
}

void OnFlush(png_structp) {}

// libpng's structures of one read.
class ReadStruct {
public:
    ReadStruct()
        : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &OnError, &OnWarning)),
          info_(png_ ? png_create_info_struct(png_) : nullptr) {}
    ~ReadStruct() { png_destroy_read_struct(&png_, &info_, nullptr); }
    ReadStruct(const ReadStruct&) = delete;
    ReadStruct& operator=(const ReadStruct&) = delete;

    bool ok() const { return png_ && info_; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_;
    png_infop info_;
};

// libpng's structures of one write.
class WriteStruct {
public:
    WriteStruct()
        : png_(png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &OnError, &OnWarning)),
          info_(png_ ? png_create_info_struct(png_) : nullptr) {}
    ~WriteStruct() { png_destroy_write_struct(&png_, &info_); }
    WriteStruct(const WriteStruct&) = delete;
    WriteStruct& operator=(const WriteStruct&) = delete;

    bool ok() const { return png_ && info_; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_;
    png_infop info_;
};

// What the header says, and the rows libpng gives after the conversions.
struct Header {
    png_uint_32 width;
    png_uint_32 height;
    int depth;
    int colour;
    int passes;
    size_t rowBytes;
    int channels;
    int rowDepth;
};

// Reads the chunks up to the image data (the signature already read).
// No object with a destructor lives here.
bool ReadHeader(png_structp png, png_infop info, Header* header) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_sig_bytes(png, static_cast<int>(kSignatureSize));
    // The size is checked here, so that a larger picture gets its own code;
    // the ancillary chunks (colour spaces, text, times) are not wanted.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->depth = png_get_bit_depth(png, info);
    header->colour = png_get_color_type(png, info);
    return true;
}

// Sets the conversions to 8-bit RGB: a palette looked up, grey of 1, 2 and
// 4 bits scaled to 8 and spread to the colours, the high byte of 16-bit
// samples, alpha (and tRNS) dropped.  No object with a destructor lives here.
bool SetConversions(png_structp png, png_infop info, Header* header) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    if (header->colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if ((header->colour & PNG_COLOR_MASK_COLOR) == 0) {
        if (header->depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    header->passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header->rowBytes = png_get_rowbytes(png, info);
    header->channels = png_get_channels(png, info);
    header->rowDepth = png_get_bit_depth(png, info);
    return true;
}

// Reads every row of every pass into rgb, then the chunks to the end.  No
// object with a destructor lives here.
bool ReadPixels(png_structp png, png_infop info, const Header& header, uint8_t* rgb) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (int pass = 0; pass < header.passes; ++pass)
        for (png_uint_32 y = 0; y < header.height; ++y)
            png_read_row(png, rgb + y * header.rowBytes, nullptr);
    png_read_end(png, info);
    return true;
}

// Writes the whole file.  No object with a destructor lives here.
bool WritePixels(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height,
                 const uint8_t* rgb) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t stride = static_cast<size_t>(width) * 3;
    for (png_uint_32 y = 0; y < height; ++y)
        png_write_row(png, rgb + y * stride);
    png_write_end(png, nullptr);
    return true;
}

int32_t DecodeInto(Source& source, Header* header, std::vector<uint8_t>* pixels) {
    uint8_t signature[kSignatureSize];
    if (source.Read(signature, sizeof signature) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0)
        return kEImageNotPng;
    ReadStruct read;
    if (!read.ok())
        return kEOutOfMemory;
    png_set_read_fn(read.png(), &source, &OnRead);
    if (!ReadHeader(read.png(), read.info(), header))
        return kEImageDamaged;
    if (header->width > static_cast<png_uint_32>(kMaxImageSide) ||
        header->height > static_cast<png_uint_32>(kMaxImageSide))
        return kEImageTooLarge;
    if (!Platform::PngFileCanHold(source.Size(), header->width, header->height, header->colour,
                                  header->depth))
        return kEImageDamaged;
    if (!SetConversions(read.png(), read.info(), header))
        return kEImageDamaged;
    // Never more than the rows of 8-bit RGB that the pixels take.
    if (header->channels != 3 || header->rowDepth != 8 ||
        header->rowBytes != size_t{header->width} * 3)
        return kEImageDamaged;
    try {
        pixels->assign(header->rowBytes * header->height, 0);
    } catch (const std::bad_alloc&) {
        return kEOutOfMemory;
    }
    if (!ReadPixels(read.png(), read.info(), *header, pixels->data()))
        return kEImageDamaged;
    return kSOk;
}

}  // namespace

size_t MemorySource::Read(uint8_t* out, size_t count) noexcept {
    size_t n = std::min(count, size_ - at_);
    if (n != 0)
        std::memcpy(out, data_ + at_, n);
    at_ += n;
    return n;
}

int32_t Decode(Source& source, int32_t* width, int32_t* height, std::vector<uint8_t>* rgb) {
    *width = 0;
    *height = 0;
    rgb->clear();
    Header header{};
    std::vector<uint8_t> pixels;
    int32_t hr = DecodeInto(source, &header, &pixels);
    if (hr != kSOk)
        return hr;
    *width = static_cast<int32_t>(header.width);
    *height = static_cast<int32_t>(header.height);
    *rgb = std::move(pixels);
    return kSOk;
}

int32_t Encode(int32_t width, int32_t height, const uint8_t* rgb, std::vector<uint8_t>* bytes) {
    bytes->clear();
    WriteStruct write;
    if (!write.ok())
        return kEOutOfMemory;
    png_set_write_fn(write.png(), bytes, &OnWrite, &OnFlush);
    if (!WritePixels(write.png(), write.info(), static_cast<png_uint_32>(width),
                     static_cast<png_uint_32>(height), rgb)) {
        bytes->clear();
        return kEOutOfMemory;
    }
    return kSOk;
}

}  // namespace Orv::Sim::Png
