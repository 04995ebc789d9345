// The picture-files port on the Windows Imaging Component: its PNG encoder
// into memory, then the file; its PNG decoder on a file stream, after the
// port's own checks of the file's header.
#include "platform/image_files.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"
#include "platform/unique_handle.h"
#include "platform/win32/com_ref.h"
#include "platform/win32/files.h"
#include "platform/win32/win32.h"

#include <objbase.h>
#include <wincodec.h>

namespace Orv::Platform {

static_assert(kEImageNotPng == WINCODEC_ERR_UNKNOWNIMAGEFORMAT &&
              kEImageTooLarge == WINCODEC_ERR_IMAGESIZEOUTOFRANGE &&
              kEImageDamaged == WINCODEC_ERR_BADIMAGE);
static_assert(kEInvalidArg == E_INVALIDARG && kEOutOfMemory == E_OUTOFMEMORY &&
              kCoENotInitialized == CO_E_NOTINITIALIZED);
static_assert(kEFileNotFound == static_cast<int32_t>(0x80070000u | ERROR_FILE_NOT_FOUND) &&
              kEPathNotFound == static_cast<int32_t>(0x80070000u | ERROR_PATH_NOT_FOUND) &&
              kEAccessDenied == static_cast<int32_t>(0x80070000u | ERROR_ACCESS_DENIED));

namespace {

// The signature and the IHDR chunk: the first 33 bytes of every PNG file.
constexpr size_t kHeaderSize = 33;
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

using Win32Files::LastError;
using Win32Files::ScopedFile;

uint32_t BigEndian32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// The port's own checks of a file's first bytes (as the simulation's
// decoder makes them), before the decoder sees the file: a PNG signature, a
// valid header within the limits, and a file long enough for it.
HRESULT CheckHeader(const uint8_t* bytes, size_t size, uint64_t fileSize, uint32_t* width,
                    uint32_t* height) {
    if (size < sizeof kSignature || std::memcmp(bytes, kSignature, sizeof kSignature) != 0)
        return kEImageNotPng;
    if (size < kHeaderSize || BigEndian32(bytes + 8) != 13 || std::memcmp(bytes + 12, "IHDR", 4))
        return kEImageDamaged;
    *width = BigEndian32(bytes + 16);
    *height = BigEndian32(bytes + 20);
    const int depth = bytes[24];
    const int colour = bytes[25];
    if (*width == 0 || *height == 0 || *width > 0x7FFFFFFFu || *height > 0x7FFFFFFFu)
        return kEImageDamaged;
    // Compression, filter method, interlace.
    if (bytes[26] != 0 || bytes[27] != 0 || bytes[28] > 1)
        return kEImageDamaged;
    bool depthValid = false;
    switch (colour) {
        case 0:  // grey
            depthValid = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
            break;
        case 3:  // palette
            depthValid = depth == 1 || depth == 2 || depth == 4 || depth == 8;
            break;
        case 2:  // RGB
        case 4:  // grey, alpha
        case 6:  // RGB, alpha
            depthValid = depth == 8 || depth == 16;
            break;
        default:
            break;
    }
    if (!depthValid)
        return kEImageDamaged;
    if (*width > static_cast<uint32_t>(kMaxImageSide) ||
        *height > static_cast<uint32_t>(kMaxImageSide))
        return kEImageTooLarge;
    if (!PngFileCanHold(fileSize, *width, *height, colour, depth))
        return kEImageDamaged;
    return S_OK;
}

// The CRC-32 of PNG chunks (the reflected polynomial 0xEDB88320).
class Crc32 {
public:
    void Add(const uint8_t* data, size_t size) {
        for (size_t i = 0; i < size; ++i)
            crc_ = kTable[(crc_ ^ data[i]) & 0xFF] ^ (crc_ >> 8);
    }
    uint32_t Value() const { return crc_ ^ 0xFFFFFFFFu; }

private:
    static constexpr std::array<uint32_t, 256> kTable = [] {
        std::array<uint32_t, 256> table{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return table;
    }();
    uint32_t crc_ = 0xFFFFFFFFu;
};

// Reads size bytes: S_FALSE when the stream ends first.
HRESULT ReadAll(IStream* stream, uint8_t* out, ULONG size) {
    while (size > 0) {
        ULONG got = 0;
        HRESULT hr = stream->Read(out, size, &got);
        if (FAILED(hr))
            return hr;
        if (got == 0)
            return S_FALSE;
        out += got;
        size -= got;
    }
    return S_OK;
}

// Walks the chunks from the header to IEND as the simulation's decoder
// reads them: every chunk within the file, the checksum of every critical
// chunk right (a damaged ancillary chunk is only dropped), the end there.
// The component's decoder looks at none of this (Wine's reads a file with
// a wrong checksum, or cut short after its image data, as a good one).
HRESULT CheckChunks(IStream* stream, uint64_t fileSize) {
    LARGE_INTEGER position = {};
    position.QuadPart = sizeof kSignature;
    HRESULT hr = stream->Seek(position, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr))
        return hr;
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(64 * 1024);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    uint64_t at = sizeof kSignature;
    for (;;) {
        uint8_t head[8];
        hr = ReadAll(stream, head, sizeof head);
        if (hr != S_OK)
            return FAILED(hr) ? hr : kEImageDamaged;
        const uint32_t length = BigEndian32(head);
        if (length > 0x7FFFFFFFu || fileSize - at < uint64_t{length} + 12)
            return kEImageDamaged;
        const bool critical = (head[4] & 0x20) == 0;
        if (critical) {
            Crc32 crc;
            crc.Add(head + 4, 4);
            for (uint32_t left = length; left > 0;) {
                const ULONG part = std::min<ULONG>(left, static_cast<ULONG>(buffer.size()));
                hr = ReadAll(stream, buffer.data(), part);
                if (hr != S_OK)
                    return FAILED(hr) ? hr : kEImageDamaged;
                crc.Add(buffer.data(), part);
                left -= part;
            }
            uint8_t stored[4];
            hr = ReadAll(stream, stored, sizeof stored);
            if (hr != S_OK)
                return FAILED(hr) ? hr : kEImageDamaged;
            if (BigEndian32(stored) != crc.Value())
                return kEImageDamaged;
        } else {
            position.QuadPart = int64_t{length} + 4;
            hr = stream->Seek(position, STREAM_SEEK_CUR, nullptr);
            if (FAILED(hr))
                return hr;
        }
        if (std::memcmp(head + 4, "IEND", 4) == 0)
            return S_OK;
        at += uint64_t{length} + 12;
    }
}

// The port's own checks of the path, so that a missing file, a missing
// folder and a folder give the codes of the simulation: the decoder's file
// stream alone tells them apart less well.
HRESULT CheckFile(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) {
        DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        if (error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
            error == ERROR_BAD_PATHNAME || error == ERROR_DIRECTORY)
            return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    if (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    return S_OK;
}

HRESULT CreateFactory(Ref<IWICImagingFactory>* factory) {
    return ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, reinterpret_cast<void**>(factory->out()));
}

// The decoder's formats of 16 bits a sample, read by the port itself so
// that every sample keeps its high byte (a format converter may round): the
// bytes of a pixel and the place of red, green and blue in it, in samples
// (little-endian).
struct WideFormat {
    const GUID* format;
    UINT pixelBytes;
    UINT red;
    UINT green;
    UINT blue;
};

const WideFormat* FindWideFormat(const WICPixelFormatGUID& format) {
    static const WideFormat kFormats[] = {
        {&GUID_WICPixelFormat16bppGray, 2, 0, 0, 0}, {&GUID_WICPixelFormat48bppRGB, 6, 0, 1, 2},
        {&GUID_WICPixelFormat48bppBGR, 6, 2, 1, 0},  {&GUID_WICPixelFormat64bppRGB, 8, 0, 1, 2},
        {&GUID_WICPixelFormat64bppRGBA, 8, 0, 1, 2}, {&GUID_WICPixelFormat64bppBGRA, 8, 2, 1, 0},
    };
    for (const WideFormat& wide : kFormats)
        if (IsEqualGUID(format, *wide.format))
            return &wide;
    return nullptr;
}

// Copies a frame of a 16-bit format row by row, keeping the high bytes.
HRESULT CopyWide(IWICBitmapSource* frame, const WideFormat& wide, UINT width, UINT height,
                 uint8_t* rgb) {
    const UINT stride = width * wide.pixelBytes;
    std::vector<uint8_t> row;
    try {
        row.resize(stride);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (UINT y = 0; y < height; ++y) {
        const WICRect rect = {0, static_cast<INT>(y), static_cast<INT>(width), 1};
        HRESULT hr = frame->CopyPixels(&rect, stride, stride, row.data());
        if (FAILED(hr))
            return hr;
        for (UINT x = 0; x < width; ++x) {
            const uint8_t* pixel = row.data() + size_t{x} * wide.pixelBytes;
            *rgb++ = pixel[2 * wide.red + 1];
            *rgb++ = pixel[2 * wide.green + 1];
            *rgb++ = pixel[2 * wide.blue + 1];
        }
    }
    return S_OK;
}

// Copies a frame of any other format through the converter to 32-bit BGRA
// (not premultiplied: alpha is dropped, never composited), in bands of rows.
// Every version of the converter reaches BGRA from every format the decoder
// gives; Wine's reaches 24-bit BGR from a few only.
HRESULT CopyConverted(IWICBitmapSource* frame, UINT width, UINT height, uint8_t* rgb) {
    Ref<IWICBitmapSource> converted;
    HRESULT hr = ::WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame, converted.out());
    if (FAILED(hr))
        return hr;
    const UINT stride = width * 4;
    const UINT bandRows = std::max<UINT>(1, (256u * 1024u) / stride);
    std::vector<uint8_t> band;
    try {
        band.resize(size_t{stride} * std::min(bandRows, height));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (UINT y = 0; y < height; y += bandRows) {
        const UINT rows = std::min(bandRows, height - y);
        const WICRect rect = {0, static_cast<INT>(y), static_cast<INT>(width),
                              static_cast<INT>(rows)};
        hr = converted->CopyPixels(&rect, stride, stride * rows, band.data());
        if (FAILED(hr))
            return hr;
        for (size_t i = 0; i < size_t{stride} * rows; i += 4) {
            *rgb++ = band[i + 2];
            *rgb++ = band[i + 1];
            *rgb++ = band[i];
        }
    }
    return S_OK;
}

// The decoder's code for damage it found: the file is a PNG file (the
// port's checks found its signature), so "no picture it knows" is damage.
HRESULT Damage(HRESULT hr) {
    return hr == WINCODEC_ERR_UNKNOWNIMAGEFORMAT ? kEImageDamaged : hr;
}

HRESULT Decode(IWICImagingFactory* factory, const std::wstring& path, UINT* width, UINT* height,
               std::vector<uint8_t>* rgb) {
    Ref<IWICStream> stream;
    HRESULT hr = factory->CreateStream(stream.out());
    if (SUCCEEDED(hr))
        hr = stream->InitializeFromFilename(path.c_str(), GENERIC_READ);
    if (FAILED(hr))
        return hr;

    uint8_t header[kHeaderSize];
    ULONG got = 0;
    STATSTG status = {};
    hr = stream->Read(header, sizeof header, &got);
    if (SUCCEEDED(hr))
        hr = stream->Stat(&status, STATFLAG_NONAME);
    if (FAILED(hr))
        return hr;
    uint32_t headerWidth = 0;
    uint32_t headerHeight = 0;
    hr = CheckHeader(header, got, status.cbSize.QuadPart, &headerWidth, &headerHeight);
    if (SUCCEEDED(hr))
        hr = CheckChunks(stream.get(), status.cbSize.QuadPart);
    const LARGE_INTEGER start = {};
    if (SUCCEEDED(hr))
        hr = stream->Seek(start, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr))
        return hr;

    Ref<IWICBitmapDecoder> decoder;
    Ref<IWICBitmapFrameDecode> frame;
    hr = factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.out());
    if (SUCCEEDED(hr))
        hr = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand);
    if (SUCCEEDED(hr))
        hr = decoder->GetFrame(0, frame.out());
    WICPixelFormatGUID format = {};
    if (SUCCEEDED(hr))
        hr = frame->GetSize(width, height);
    if (SUCCEEDED(hr))
        hr = frame->GetPixelFormat(&format);
    if (FAILED(hr))
        return Damage(hr);
    if (*width != headerWidth || *height != headerHeight)
        return kEImageDamaged;

    try {
        rgb->assign(size_t{*width} * *height * 3, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (const WideFormat* wide = FindWideFormat(format))
        return Damage(CopyWide(frame.get(), *wide, *width, *height, rgb->data()));
    return Damage(CopyConverted(frame.get(), *width, *height, rgb->data()));
}

HRESULT Encode(IWICImagingFactory* factory, UINT width, UINT height, const uint8_t* rgb,
               std::vector<uint8_t>* bytes) {
    Ref<IStream> memory;
    HRESULT hr = ::CreateStreamOnHGlobal(nullptr, TRUE, memory.out());
    Ref<IWICBitmapEncoder> encoder;
    if (SUCCEEDED(hr))
        hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out());
    if (SUCCEEDED(hr))
        hr = encoder->Initialize(memory.get(), WICBitmapEncoderNoCache);
    Ref<IWICBitmapFrameEncode> frame;
    Ref<IPropertyBag2> options;
    if (SUCCEEDED(hr))
        hr = encoder->CreateNewFrame(frame.out(), options.out());
    // The default options: not interlaced, the encoder's own filters.
    if (SUCCEEDED(hr))
        hr = frame->Initialize(options.get());
    if (SUCCEEDED(hr))
        hr = frame->SetSize(width, height);
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(hr))
        hr = frame->SetPixelFormat(&format);
    if (FAILED(hr))
        return hr;
    // The encoder names the format it takes instead of one it lacks.
    if (!IsEqualGUID(format, GUID_WICPixelFormat24bppBGR))
        return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;

    const UINT stride = width * 3;
    std::vector<uint8_t> row;
    try {
        row.resize(stride);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (UINT y = 0; y < height && SUCCEEDED(hr); ++y) {
        const uint8_t* in = rgb + size_t{y} * stride;
        for (UINT i = 0; i < stride; i += 3) {
            row[i] = in[i + 2];
            row[i + 1] = in[i + 1];
            row[i + 2] = in[i];
        }
        hr = frame->WritePixels(1, stride, stride, row.data());
    }
    if (SUCCEEDED(hr))
        hr = frame->Commit();
    if (SUCCEEDED(hr))
        hr = encoder->Commit();

    // The bytes the encoder left in the memory stream.
    STATSTG status = {};
    if (SUCCEEDED(hr))
        hr = memory->Stat(&status, STATFLAG_NONAME);
    const LARGE_INTEGER start = {};
    if (SUCCEEDED(hr))
        hr = memory->Seek(start, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr))
        return hr;
    if (status.cbSize.QuadPart > 0xFFFFFFFFu)
        return E_OUTOFMEMORY;
    const ULONG size = static_cast<ULONG>(status.cbSize.QuadPart);
    try {
        bytes->resize(size);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    ULONG got = 0;
    hr = memory->Read(bytes->data(), size, &got);
    if (FAILED(hr))
        return hr;
    return got == size ? S_OK : E_FAIL;
}

// Writes the whole of bytes as the file (replacing it); a write that fails
// takes away what it wrote.
HRESULT WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return LastError();
    size_t at = 0;
    while (at < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 1u << 30));
        DWORD wrote = 0;
        if (!::WriteFile(file.get(), bytes.data() + at, chunk, &wrote, nullptr) || wrote == 0) {
            HRESULT hr = LastError();
            file.reset();
            ::DeleteFileW(path.c_str());
            return hr;
        }
        at += wrote;
    }
    return S_OK;
}

class Win32ImageFiles final : public IImageFiles {
public:
    int32_t WritePng(const std::wstring& path, int32_t width, int32_t height,
                     const uint8_t* rgb) override {
        if (!rgb || width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide)
            return E_INVALIDARG;
        Ref<IWICImagingFactory> factory;
        HRESULT hr = CreateFactory(&factory);
        if (FAILED(hr))
            return hr;
        std::vector<uint8_t> bytes;
        hr =
            Encode(factory.get(), static_cast<UINT>(width), static_cast<UINT>(height), rgb, &bytes);
        if (FAILED(hr))
            return hr;
        return WriteWholeFile(path, bytes);
    }

    int32_t ReadPng(const std::wstring& path, int32_t* width, int32_t* height,
                    std::vector<uint8_t>* rgb) override {
        if (!width || !height || !rgb)
            return E_INVALIDARG;
        *width = 0;
        *height = 0;
        rgb->clear();
        Ref<IWICImagingFactory> factory;
        HRESULT hr = CreateFactory(&factory);
        if (SUCCEEDED(hr))
            hr = CheckFile(path);
        if (FAILED(hr))
            return hr;
        UINT decodedWidth = 0;
        UINT decodedHeight = 0;
        std::vector<uint8_t> pixels;
        hr = Decode(factory.get(), path, &decodedWidth, &decodedHeight, &pixels);
        if (FAILED(hr))
            return hr;
        *width = static_cast<int32_t>(decodedWidth);
        *height = static_cast<int32_t>(decodedHeight);
        *rgb = std::move(pixels);
        return S_OK;
    }
};

}  // namespace

IImageFiles& ImageFiles() {
    static Win32ImageFiles instance;
    return instance;
}

}  // namespace Orv::Platform
