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

class IImageFiles {
public:
    virtual ~IImageFiles() = default;
    // Writes width x height pixels as an 8-bit RGB PNG file (replacing the
    // file).  A path may use backslashes.
    virtual int32_t WritePng(const std::wstring& path, int32_t width, int32_t height,
                             const uint8_t* rgb) = 0;
    // Reads a PNG file of any colour type and bit depth into 8-bit RGB: an
    // alpha channel is dropped, grey is spread to the three colours, 16-bit
    // samples keep their high byte.  HRESULT_FROM_WIN32 of 2 for a missing
    // file; a failure code for a file that is no PNG, or one larger than
    // 16384 pixels on a side.
    virtual int32_t ReadPng(const std::wstring& path, int32_t* width, int32_t* height,
                            std::vector<uint8_t>* rgb) = 0;
};

IImageFiles& ImageFiles();

}  // namespace Orv::Platform
