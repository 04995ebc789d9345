// Picture files for the tools: PNG files written from and read into 24-bit
// RGB pixels (the gauge preview's output, the golden pictures of tests).
// libpng on the simulation platform, the Windows Imaging Component on
// Windows.
//
// Pixels are rows from the top, 3 bytes each: red, green, blue.  Results
// are HRESULTs.  On Windows COM must be initialised on the calling thread
// (platform/com.h); the simulation platform asks the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Orv::Platform {

// The largest width and height of a picture the port writes or reads.
constexpr int32_t kMaxImageSide = 16384;

// For the backends: whether a PNG file of fileSize bytes can hold the
// picture its header claims (colour type 0, 2, 3, 4 or 6 and bit depth).
// deflate never gives more than 1032 bytes for one (a match of 258 bytes in
// two bits), so a picture needs at least its pixel data / 1032 bytes of
// file: a header that claims more than the file can hold lies.
inline bool PngFileCanHold(uint64_t fileSize, uint32_t width, uint32_t height, int colour,
                           int depth) {
    const uint64_t channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    const uint64_t pixelBytes =
        uint64_t{width} * height * channels * static_cast<uint64_t>(depth) / 8;
    return fileSize * 1032u >= pixelBytes;
}

// Failure codes of the port's own checks, the imaging component's codes for
// them (besides HRESULT_FROM_WIN32 of 2 and 3, and E_INVALIDARG):
// a file that does not begin with the PNG signature
// (WINCODEC_ERR_UNKNOWNIMAGEFORMAT);
constexpr int32_t kEImageNotPng = static_cast<int32_t>(0x88982F07u);
// a PNG file over kMaxImageSide pixels on a side
// (WINCODEC_ERR_IMAGESIZEOUTOFRANGE);
constexpr int32_t kEImageTooLarge = static_cast<int32_t>(0x88982F51u);
// a PNG file damaged or cut short (WINCODEC_ERR_BADIMAGE); the imaging
// component reports some damage with other codes of its own.
constexpr int32_t kEImageDamaged = static_cast<int32_t>(0x88982F60u);

class IImageFiles {
public:
    virtual ~IImageFiles() = default;
    // Writes width x height pixels as an 8-bit RGB PNG file (replacing the
    // file), not interlaced; the same pixels always give the same bytes.  A
    // path may use backslashes.  E_INVALIDARG for no pixels or a width or
    // height out of 1..kMaxImageSide.  The file is written once the whole
    // picture is encoded, and a write that fails leaves no part of one.
    virtual int32_t WritePng(const std::wstring& path, int32_t width, int32_t height,
                             const uint8_t* rgb) = 0;
    // Reads a PNG file of any colour type and bit depth into 8-bit RGB: an
    // alpha channel is dropped, grey is spread to the three colours, 16-bit
    // samples keep their high byte.  HRESULT_FROM_WIN32 of 2 for a missing
    // file, of 3 for a missing folder; kEImageNotPng for a file of another
    // kind, kEImageTooLarge for a picture over kMaxImageSide on a side, a
    // failure code for a damaged one.  A file too large, or too short for
    // the size its header gives, fails before its pixels take any room;
    // E_INVALIDARG for a null pointer.  On failure *width and *height are 0
    // and *rgb is empty.
    virtual int32_t ReadPng(const std::wstring& path, int32_t* width, int32_t* height,
                            std::vector<uint8_t>* rgb) = 0;
};

IImageFiles& ImageFiles();

}  // namespace Orv::Platform
