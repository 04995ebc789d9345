// The ground the gauge pictures are drawn on: Cairo pictures and the
// Liberation Sans faces, each library object owned by a scope object, and
// the pictures' way into BMP files as the gauge engine reads them.
//
// Every picture is drawn on a 32-bit ARGB surface and becomes one of three
// files:
// - opaque (backgrounds and masks): 24 bits, every pixel's colour as drawn;
//   the picture must cover itself everywhere, so that what is meant to be
//   the engine's key colour is drawn as that colour;
// - keyed (element images copied on the keyed path): 24 bits, what is not
//   drawn pure black (the engine's transparent colour), what is drawn laid
//   on a matte colour (the dial it will lie on, so that a soft edge blends
//   towards the dial, not towards black) and never pure black;
// - alpha (element images on the alpha path): 32 bits, colours straight, not
//   premultiplied, with their alpha in the fourth byte; a colour that is
//   seen is never pure black either, since the engine drops black on every
//   path.
// Files are written bottom-up, BI_RGB, and the same picture gives the same
// bytes every time.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Orv::GaugeArt {

struct Rgb {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

// A colour from 8-bit channels.
constexpr Rgb Rgb8(int r, int g, int b) {
    return {r / 255.0, g / 255.0, b / 255.0};
}

// The engine's key colour of backgrounds and the window colour of masks.
inline constexpr Rgb kKeyGrey = Rgb8(1, 1, 1);
// Pure black: transparent in element pictures, and a mask's see-through
// parts outside its window.
inline constexpr Rgb kBlack = Rgb8(0, 0, 0);

struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoContextDeleter {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
struct CairoFontFaceDeleter {
    void operator()(cairo_font_face_t* face) const { cairo_font_face_destroy(face); }
};
struct CairoPatternDeleter {
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
struct CairoFontOptionsDeleter {
    void operator()(cairo_font_options_t* options) const { cairo_font_options_destroy(options); }
};

using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, CairoContextDeleter>;
using FontFacePtr = std::unique_ptr<cairo_font_face_t, CairoFontFaceDeleter>;
using PatternPtr = std::unique_ptr<cairo_pattern_t, CairoPatternDeleter>;
using FontOptionsPtr = std::unique_ptr<cairo_font_options_t, CairoFontOptionsDeleter>;

enum class Weight { Regular, Bold };

// Liberation Sans, regular and bold, read with FreeType from the font files
// themselves (not through a font configuration, which could pick another
// face on another machine).
class Fonts {
public:
    // Throws std::runtime_error when the faces cannot be read.
    Fonts();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    cairo_font_face_t* Face(Weight weight) const;

private:
    struct FreeType;
    std::unique_ptr<FreeType> freeType_;
    FontFacePtr regular_;
    FontFacePtr bold_;
};

// A picture being drawn: a clear width x height ARGB surface and a context
// on it, with the text options every picture shares (grey anti-aliasing,
// no hinting, so that text turns with its picture as it was drawn).
class Picture {
public:
    Picture(int width, int height);

    cairo_t* Cr() const { return context_.get(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Cairo's pixels, premultiplied 0xAARRGGBB, once the drawing is
    // flushed to them.
    void Flush() const;
    const uint32_t* Row(int y) const;

private:
    int width_;
    int height_;
    SurfacePtr surface_;
    ContextPtr context_;
};

// Pixels as the files hold them: 0xAARRGGBB, straight, rows from the top.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> values;
};

// Where a gauge's pictures go: the folder, and the files written in it.
class GaugeFolder {
public:
    explicit GaugeFolder(std::filesystem::path folder);

    void Opaque(std::string_view name, const Picture& picture) const;
    void Keyed(std::string_view name, const Picture& picture, Rgb matte) const;
    void Alpha(std::string_view name, const Picture& picture) const;

private:
    void Write(std::string_view name, const Pixels& pixels, bool withAlpha) const;
    std::filesystem::path folder_;
};

}  // namespace Orv::GaugeArt
