/*
 * Turns Cairo drawings into the BMP files the gauge engine reads, and owns the library objects
 * that drawing needs. Fonts starts FreeType, opens the two Liberation Sans files and wraps each
 * face for Cairo; Picture holds a cleared ARGB32 surface and its context. A GaugeFolder call takes
 * a finished Picture through Convert, whose per-pixel function turns Cairo's premultiplied pixels
 * into the opaque, keyed or straight-alpha form, and then through EncodeBmp. The bytes replace any
 * file of that name. A Picture has to be fully drawn before it is handed over, because Convert
 * flushes the surface and reads it as it stands.
 */
#include "tools/gauge_art/picture.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace Orv::GaugeArt {

namespace {

// Where Debian's fonts-liberation2 (and, as a second choice, the older
// fonts-liberation) put the faces.
constexpr std::array<const char*, 2> kFontFolders = {"/usr/share/fonts/truetype/liberation2",
                                                     "/usr/share/fonts/truetype/liberation"};

// Tries each folder in order and returns the first path that is a regular file. The error_code
// overload makes a missing or unreadable folder count as a miss rather than throw, so only the
// final runtime_error reports the font.
std::filesystem::path FindFont(const char* file) {
    for (const char* folder : kFontFolders) {
        std::error_code error;
        std::filesystem::path path = std::filesystem::path(folder) / file;
        if (std::filesystem::is_regular_file(path, error))
            return path;
    }
    throw std::runtime_error(std::string(file) + " is not installed (fonts-liberation2)");
}

uint32_t Channel(uint32_t pixel, int shift) {
    return (pixel >> shift) & 0xFFu;
}

uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

// The engine drops pure black from every element picture: a colour that is
// meant to be seen is moved off it.
uint32_t OffBlack(uint32_t colour) {
    // Only the colour bits are tested and alpha is kept: 0x80000000 becomes 0x80020202, while
    // 0x80000001 is left unchanged.
    return (colour & 0xFFFFFFu) == 0 ? (colour & 0xFF000000u) | 0x020202u : colour;
}

uint32_t Byte(double v) {
    return static_cast<uint32_t>(v * 255.0 + 0.5);
}

template <typename Function>
Pixels Convert(const Picture& picture, Function convert) {
    Pixels pixels;
    pixels.width = picture.Width();
    pixels.height = picture.Height();
    pixels.values.reserve(static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height));
    // Flushing before the first Row read makes sure that drawing Cairo still holds has reached the
    // surface memory. Values are stored from the top row down, at index y * width + x, and
    // EncodeBmp relies on that layout.
    picture.Flush();
    for (int y = 0; y < pixels.height; ++y) {
        const uint32_t* row = picture.Row(y);
        for (int x = 0; x < pixels.width; ++x)
            pixels.values.push_back(convert(row[x]));
    }
    return pixels;
}

void Put16(std::vector<uint8_t>& bytes, uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& bytes, uint32_t v) {
    Put16(bytes, v & 0xFFFFu);
    Put16(bytes, v >> 16);
}

}  // namespace

// The FreeType library and the two faces, released in the reverse order.
struct Fonts::FreeType {
    struct LibraryDeleter {
        void operator()(FT_Library owned) const { FT_Done_FreeType(owned); }
    };
    struct FaceDeleter {
        void operator()(FT_Face face) const { FT_Done_Face(face); }
    };
    using LibraryPtr = std::unique_ptr<FT_LibraryRec_, LibraryDeleter>;
    using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

    LibraryPtr library;
    FacePtr regular;
    FacePtr bold;

    FacePtr Open(const char* file) const {
        std::string path = FindFont(file).string();
        FT_Face face = nullptr;
        if (FT_New_Face(library.get(), path.c_str(), 0, &face) != 0)
            throw std::runtime_error(path + " cannot be read");
        return FacePtr(face);
    }
};

// The library is started and given to its owner before either face is opened, because Open creates
// the faces in it. If a later step throws, the partly filled FreeType member still releases
// whatever was already made.
Fonts::Fonts() : freeType_(std::make_unique<FreeType>()) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        throw std::runtime_error("FreeType cannot be started");
    freeType_->library.reset(library);
    freeType_->regular = freeType_->Open("LiberationSans-Regular.ttf");
    freeType_->bold = freeType_->Open("LiberationSans-Bold.ttf");
    regular_.reset(cairo_ft_font_face_create_for_ft_face(freeType_->regular.get(), 0));
    bold_.reset(cairo_ft_font_face_create_for_ft_face(freeType_->bold.get(), 0));
    if (cairo_font_face_status(regular_.get()) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_status(bold_.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("Cairo cannot take the Liberation Sans faces");
}

// The Cairo faces, declared after the FreeType faces they draw with, go
// before them.
Fonts::~Fonts() = default;

cairo_font_face_t* Fonts::Face(Weight weight) const {
    return weight == Weight::Bold ? bold_.get() : regular_.get();
}

Picture::Picture(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {
    // A failed cairo_image_surface_create still returns a surface, in an error state, so the
    // status is checked before a context is made on it. A new image surface starts fully
    // transparent, which the keyed and alpha conversions read as nothing drawn.
    if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("a picture cannot be made");
    context_.reset(cairo_create(surface_.get()));
    FontOptionsPtr options(cairo_font_options_create());
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(context_.get(), options.get());
}

const uint32_t* Picture::Row(int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface_.get());
    const int stride = cairo_image_surface_get_stride(surface_.get());
    // Cairo's stride can be wider than width * 4, so each row is found from the stride; its words
    // are 0xAARRGGBB in native byte order.
    return reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
}

void Picture::Flush() const {
    cairo_surface_flush(surface_.get());
}

namespace {

// The three forms of a picture (see the top of picture.h).  Opaque throws
// std::logic_error for a picture that does not cover itself.
Pixels OpaquePixels(const Picture& picture) {
    // Any alpha below 255, even a soft edge at 254, stops the whole write with the logic_error. A
    // fully covered premultiplied pixel equals its straight form, so p passes through unchanged.
    return Convert(picture, [](uint32_t p) {
        if (Channel(p, 24) != 255)
            throw std::logic_error("an opaque picture is not covered everywhere");
        return p;
    });
}

Pixels KeyedPixels(const Picture& picture, Rgb matte) {
    const uint32_t m[3] = {Byte(matte.r), Byte(matte.g), Byte(matte.b)};
    return Convert(picture, [&m](uint32_t p) -> uint32_t {
        const uint32_t a = Channel(p, 24);
        // A pixel less than half covered becomes 0, the transparent black; every other pixel
        // becomes opaque. A premultiplied channel already holds colour times alpha, so adding the
        // matte times (255 - a) / 255 lays the pixel over the matte. For example, a = 200, red 100
        // and matte red 34 give 100 + (34 * 55 + 127) / 255 = 107.
        if (a < 128)
            return 0;
        auto over = [&](int shift, uint32_t under) {
            return Channel(p, shift) + (under * (255 - a) + 127) / 255;
        };
        return OffBlack(Pack(255, over(16, m[0]), over(8, m[1]), over(0, m[2])));
    });
}

Pixels AlphaPixels(const Picture& picture) {
    return Convert(picture, [](uint32_t p) -> uint32_t {
        const uint32_t a = Channel(p, 24);
        if (a == 0)
            return 0;
        // Undoes the premultiplication with rounding: a = 128 and red 64 give (64 * 255 + 64) /
        // 128 = 128. Returning 0 for a = 0 above keeps this division from dividing by zero.
        auto straight = [&](int shift) { return (Channel(p, shift) * 255 + a / 2) / a; };
        return OffBlack(Pack(a, straight(16), straight(8), straight(0)));
    });
}

// The bytes of a BMP file: 24 bits (the fourth byte dropped) or 32 bits.
std::vector<uint8_t> EncodeBmp(const Pixels& pixels, bool withAlpha) {
    const uint32_t bytesPerPixel = withAlpha ? 4 : 3;
    // Rows are padded to a multiple of four bytes: 121 pixels at 3 bytes each is 363, padded to
    // 364. A 32-bit row never needs padding.
    const uint32_t stride = (static_cast<uint32_t>(pixels.width) * bytesPerPixel + 3) / 4 * 4;
    const uint32_t imageSize = stride * static_cast<uint32_t>(pixels.height);
    constexpr uint32_t kHeaders = 14 + 40;
    constexpr uint32_t kPixelsPerMetre = 2835;  // 72 dots per inch
    std::vector<uint8_t> bytes;
    bytes.reserve(kHeaders + imageSize);
    bytes.push_back('B');
    bytes.push_back('M');
    Put32(bytes, kHeaders + imageSize);
    Put32(bytes, 0);
    Put32(bytes, kHeaders);
    Put32(bytes, 40);
    Put32(bytes, static_cast<uint32_t>(pixels.width));
    Put32(bytes, static_cast<uint32_t>(pixels.height));  // bottom-up
    Put16(bytes, 1);
    Put16(bytes, static_cast<uint32_t>(bytesPerPixel * 8));
    Put32(bytes, 0);  // BI_RGB
    Put32(bytes, imageSize);
    Put32(bytes, kPixelsPerMetre);
    Put32(bytes, kPixelsPerMetre);
    Put32(bytes, 0);
    Put32(bytes, 0);
    // The bottom row goes out first, to match the positive height. Each pixel is written blue,
    // green, red and then, for 32 bits, alpha.
    for (int y = pixels.height - 1; y >= 0; --y) {
        const size_t rowStart = bytes.size();
        for (int x = 0; x < pixels.width; ++x) {
            const uint32_t p =
                pixels.values[static_cast<size_t>(y) * static_cast<size_t>(pixels.width) +
                              static_cast<size_t>(x)];
            bytes.push_back(static_cast<uint8_t>(Channel(p, 0)));
            bytes.push_back(static_cast<uint8_t>(Channel(p, 8)));
            bytes.push_back(static_cast<uint8_t>(Channel(p, 16)));
            if (withAlpha)
                bytes.push_back(static_cast<uint8_t>(Channel(p, 24)));
        }
        bytes.resize(rowStart + stride, 0);
    }
    return bytes;
}

}  // namespace

GaugeFolder::GaugeFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
}

void GaugeFolder::Opaque(std::string_view name, const Picture& picture) const {
    Write(name, OpaquePixels(picture), false);
}

void GaugeFolder::Keyed(std::string_view name, const Picture& picture, Rgb matte) const {
    Write(name, KeyedPixels(picture, matte), false);
}

void GaugeFolder::Alpha(std::string_view name, const Picture& picture) const {
    Write(name, AlphaPixels(picture), true);
}

void GaugeFolder::Write(std::string_view name, const Pixels& pixels, bool withAlpha) const {
    const std::vector<uint8_t> bytes = EncodeBmp(pixels, withAlpha);
    const std::filesystem::path path = folder_ / std::string(name);
    // The file is opened only after the bytes are ready, so a conversion that throws leaves an
    // earlier file of that name as it was.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    // Checking after close catches a failure to open, to write or to flush on close, since each
    // one sets a failure bit that stays set.
    if (!file)
        throw std::runtime_error(path.string() + " cannot be written");
}

}  // namespace Orv::GaugeArt
