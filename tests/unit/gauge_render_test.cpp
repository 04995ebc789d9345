// The gauge renderer, pixel by pixel: documents built in memory from small
// pictures, drawn onto the device's surface, with a stand-in for the text
// port that marks where each label goes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cwchar>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "plugin/gauges/gauge_document.h"
#include "plugin/gauges/gauge_math.h"
#include "plugin/gauges/gauge_raster.h"
#include "tests/support/bmp_writer.h"

namespace Orv {
namespace {

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kFace = 0x203040;

// A picture of width x height pixels (0xAARRGGBB, rows from the top), made
// through a 32-bit top-down BMP as a gauge file's pictures are.
GaugeImage Picture(int width, int height, const std::vector<uint32_t>& pixels, float axisX = 0.0f,
                   float axisY = 0.0f, bool alpha = false) {
    std::vector<uint8_t> file = TestSupport::Bmp32(width, height, pixels);
    GaugeImage image;
    EXPECT_TRUE(image.LoadFromBytes(file.data(), file.size(), axisX, axisY, alpha));
    return image;
}

GaugeImage Solid(int width, int height, uint32_t colour, float axisX = 0.0f, float axisY = 0.0f) {
    return Picture(width, height,
                   std::vector<uint32_t>(static_cast<size_t>(width * height), colour), axisX,
                   axisY);
}

// Labels as blocks: each character 4 pixels wide, rows 15 to 25 of the
// rectangle, cut to it; "!" fails.
class BlockText final : public Platform::IText {
public:
    uint32_t RenderLine(std::wstring_view text, const Platform::TextFont& font, int32_t width,
                        int32_t height, std::vector<uint8_t>* coverage) override {
        ++calls;
        lastFont = font;
        coverage->assign(width > 0 && height > 0 ? static_cast<size_t>(width * height) : 0, 0);
        if (text == L"!")
            return 87;
        for (int32_t y = 15; y < 25 && y < height; ++y)
            for (int32_t x = 0; x < static_cast<int32_t>(text.size()) * 4 && x < width; ++x)
                (*coverage)[static_cast<size_t>(y * width + x)] = 1;
        return 0;
    }
    int calls = 0;
    Platform::TextFont lastFont;
};

class GaugeRenderTest : public ::testing::Test {
protected:
    // A gauge of size x size pixels with a plain face.
    void MakeGauge(int width, int height, uint32_t face = kFace) {
        document_.background = Solid(width, height, face);
        document_.hiresWidth = width;
        document_.hiresHeight = height;
    }
    GaugeElement& AddElement() {
        auto element = std::make_unique<GaugeElement>();
        element->store = &store_;
        element->gaugeWidth = document_.background.Width();
        element->gaugeHeight = document_.background.Height();
        document_.elements.push_back(std::move(element));
        return *document_.elements.back();
    }
    void SetVariable(const std::wstring& name, float value) {
        int32_t index = store_.IndexOf(name, L"number");
        ASSERT_GE(index, 0);
        store_.working[static_cast<size_t>(index)] = value;
    }
    // A needle: a bar 21 x 3 whose middle row's left end is its axis, so it
    // points right at rest; turned about the element's position.
    GaugeElement& AddNeedle(int x, int y, const std::wstring& script) {
        GaugeElement& needle = AddElement();
        needle.positionX = x;
        needle.positionY = y;
        needle.image = Solid(21, 3, kRed, 0.0f, 1.0f);
        needle.hasImage = true;
        needle.hasRotate = true;
        needle.rotateScript = script;
        store_.RegisterScript(script.c_str());
        return needle;
    }
    void Draw() {
        surface_.Clear();
        document_.Draw(surface_, text_);
    }
    uint32_t At(int x, int y) const { return surface_.Pixel(x, y); }

    GaugeVariableStore store_;
    GaugeDocument document_;
    GaugeSurface surface_;
    BlockText text_;
};

TEST_F(GaugeRenderTest, TheGaugeTouchesTheRightEdgeAndTheLabelsFillTheStripLeftOfIt) {
    MakeGauge(240, 240);
    for (int id : {1, 2, 6, 7, 12, 0})
        document_.AddButtonEvent(id, L"LABEL" + std::to_wstring(id), L"", 1, false);
    Draw();
    EXPECT_EQ(document_.OriginX(), 80);
    EXPECT_EQ(document_.OriginY(), 0);
    EXPECT_EQ(At(80, 0), kFace);
    EXPECT_EQ(At(319, 239), kFace);
    EXPECT_EQ(At(79, 120), 0u);
    // Ids 1 to 6 only: three labels, in the font of the labels, each in its
    // 40-pixel row from x = 2, and cut at the gauge's edge.
    EXPECT_EQ(text_.calls, 3);
    EXPECT_EQ(text_.lastFont.height, 18);
    EXPECT_EQ(text_.lastFont.weight, 400);
    EXPECT_EQ(text_.lastFont.face, L"Arial");
    for (int row : {0, 1, 5}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(At(1, row * 40 + 20), 0u);
        EXPECT_EQ(At(2, row * 40 + 20), kGaugeWhite);
        EXPECT_EQ(At(2, row * 40 + 14), 0u);
        EXPECT_EQ(At(2, row * 40 + 24), kGaugeWhite);
        EXPECT_EQ(At(2, row * 40 + 25), 0u);
        EXPECT_EQ(At(25, row * 40 + 20), kGaugeWhite);  // 6 characters: 24 pixels
        EXPECT_EQ(At(26, row * 40 + 20), 0u);
    }
    for (int row : {2, 3, 4})
        EXPECT_EQ(At(2, row * 40 + 20), 0u) << row;

    // A long label stops at the gauge.
    document_.buttonEvents.clear();
    document_.AddButtonEvent(3, std::wstring(40, L'W'), L"", 1, false);
    Draw();
    EXPECT_EQ(At(79, 100), kGaugeWhite);
    EXPECT_EQ(At(80, 100), kFace);

    // A label that cannot be drawn leaves its row as it was.
    document_.buttonEvents.clear();
    document_.AddButtonEvent(1, L"!", L"", 1, false);
    Draw();
    EXPECT_EQ(At(2, 20), 0u);
}

// Labels are drawn again from what the surface kept while they stay the
// same; a new text, weight, width or text port draws them anew.
TEST_F(GaugeRenderTest, UnchangedLabelsAreNotRenderedAgain) {
    MakeGauge(240, 240);
    document_.AddButtonEvent(1, L"NAV", L"", 1, false);
    document_.AddButtonEvent(2, L"COM", L"", 1, false);
    Draw();
    EXPECT_EQ(text_.calls, 2);
    std::vector<uint8_t> first(surface_.Bytes(), surface_.Bytes() + kGaugeScreenBytes);
    Draw();
    EXPECT_EQ(text_.calls, 2);
    EXPECT_EQ(std::vector<uint8_t>(surface_.Bytes(), surface_.Bytes() + kGaugeScreenBytes), first);
    document_.buttonEvents[1].label = L"COM2";
    Draw();
    EXPECT_EQ(text_.calls, 3);
    EXPECT_EQ(At(17, 60), kGaugeWhite);
    document_.buttonEvents[1].weight = 700;
    Draw();
    EXPECT_EQ(text_.calls, 4);
    EXPECT_EQ(text_.lastFont.weight, 700);
    MakeGauge(200, 200);  // a wider strip
    Draw();
    EXPECT_EQ(text_.calls, 6);
    BlockText other;
    surface_.Clear();
    document_.Draw(surface_, other);
    EXPECT_EQ(other.calls, 2);
}

TEST_F(GaugeRenderTest, AGaugeAsWideAsTheScreenLeavesNoLabels) {
    MakeGauge(320, 200);
    document_.AddButtonEvent(1, L"COM", L"", 1, false);
    Draw();
    EXPECT_EQ(document_.OriginX(), 0);
    EXPECT_EQ(document_.OriginY(), 20);
    EXPECT_EQ(text_.calls, 0);
    EXPECT_EQ(At(0, 19), 0u);
    EXPECT_EQ(At(0, 20), kFace);
    EXPECT_EQ(At(2, 35), kFace);
    // An odd height centres by integer division.
    MakeGauge(100, 101);
    EXPECT_EQ(document_.OriginY(), 69);
}

TEST_F(GaugeRenderTest, WithoutImageSizesTheBackgroundSizePlacesTheGauge) {
    document_.background = Solid(200, 100, kFace);
    Draw();
    EXPECT_EQ(document_.OriginX(), 120);
    EXPECT_EQ(document_.OriginY(), 70);
    EXPECT_EQ(At(120, 70), kFace);
    EXPECT_EQ(At(119, 70), 0u);
}

TEST_F(GaugeRenderTest, KeyColoursNeverShow) {
    // Background pixels of RGB(1,1,1) let the screen through; black element
    // pixels let the background through; the canvas's black never shows.
    MakeGauge(4, 1);
    document_.background = Picture(4, 1, {0xFF010101u, kFace, 0x010101, 0xFF000000u}, 0, 0);
    GaugeElement& e = AddElement();
    e.image = Picture(4, 1, {kGreen, 0, 0xFF000000u, 0x020202}, 0, 0);
    e.hasImage = true;
    for (int x = 316; x < 320; ++x)
        surface_.SetPixel(x, 119, kBlue);
    document_.Draw(surface_, text_);
    EXPECT_EQ(At(316, 119), kGreen);
    EXPECT_EQ(At(317, 119), kFace);
    EXPECT_EQ(At(318, 119), kBlue);
    EXPECT_EQ(At(319, 119), 0x020202u);
}

// A background made ready for the screen (as a load makes it) gives the
// same pixels as one copied pixel by pixel, rows with key pixels included.
TEST_F(GaugeRenderTest, APreparedBackgroundDrawsTheSame) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 37; ++x)
            pixels.push_back((x * 7 + y * 13) % 11 == 0 ? 0x010101u : 0x10203u * (x + y));
    for (int x = 0; x < 37; ++x)
        pixels[static_cast<size_t>(5 * 37 + x)] = 0x010101;  // a row all key
    document_.background = Picture(37, 30, pixels);
    Draw();
    std::vector<uint8_t> plain(surface_.Bytes(), surface_.Bytes() + kGaugeScreenBytes);
    document_.background.PrepareScreenRows(kGaugeKeyGrey);
    ASSERT_TRUE(document_.background.HasScreenRows(kGaugeKeyGrey));
    EXPECT_FALSE(document_.background.HasScreenRows(kGaugeBlack));
    Draw();
    EXPECT_EQ(std::vector<uint8_t>(surface_.Bytes(), surface_.Bytes() + kGaugeScreenBytes), plain);
    // Partly off the screen: a gauge larger than it.
    document_.hiresWidth = 400;
    document_.hiresHeight = 300;
    Draw();
    std::vector<uint8_t> prepared(surface_.Bytes(), surface_.Bytes() + kGaugeScreenBytes);
    document_.background = Picture(37, 30, pixels);
    Draw();
    EXPECT_EQ(std::vector<uint8_t>(surface_.Bytes(), surface_.Bytes() + kGaugeScreenBytes),
              prepared);
}

TEST_F(GaugeRenderTest, NeedlesTurnByRadiansOrByTheirNonlinearity) {
    MakeGauge(100, 100);
    // Without a table a value of pi/2 turns the needle 90 degrees clockwise:
    // it points down.
    GaugeElement& plain = AddNeedle(50, 50, L"(A:V,number)");
    store_.RegisterScript(L"(A:V,number)");
    SetVariable(L"V", 1.5707964f);
    GaugeEvaluationContext context{&store_, false};
    EXPECT_FLOAT_EQ(plain.RotationDegrees(context), 270.0f);
    Draw();
    const int x0 = 220 + 50;
    const int y0 = 70 + 50;
    EXPECT_EQ(At(x0, y0 + 15), kRed);
    EXPECT_EQ(At(x0 + 15, y0), kFace);
    EXPECT_EQ(At(x0, y0 - 15), kFace);

    // With points at 0 (270 degrees) and 100 (90 degrees), 50 points at 360:
    // straight up.
    plain.nonlinearity = {{0.0f, 0, 0, 270.0f}, {100.0f, 0, 0, 90.0f}};
    SetVariable(L"V", 50.0f);
    EXPECT_FLOAT_EQ(plain.RotationDegrees(context), 90.0f);
    Draw();
    EXPECT_EQ(At(x0, y0 - 15), kRed);
    EXPECT_EQ(At(x0, y0 + 15), kFace);
    // Outside the table the first and last points extrapolate: 150 is 90
    // degrees on from 100, pointing down.
    SetVariable(L"V", 150.0f);
    Draw();
    EXPECT_EQ(At(x0, y0 + 15), kRed);
    // The clamps hold it at 100: pointing right.
    plain.hasRotateMax = true;
    plain.rotateMax = 100.0f;
    Draw();
    EXPECT_EQ(At(x0 + 15, y0), kRed);
    EXPECT_EQ(At(x0, y0 + 15), kFace);
}

TEST_F(GaugeRenderTest, ARotatedImageTurnsAboutItsAxisMovedByTheShiftAndTheMaskAxis) {
    MakeGauge(100, 100);
    GaugeElement& e = AddNeedle(50, 50, L"0");
    // At rest: the needle's axis (0, 1) lies on the position.
    Draw();
    EXPECT_EQ(At(270, 120), kRed);
    EXPECT_EQ(At(290, 120), kRed);
    EXPECT_EQ(At(291, 120), kFace);
    EXPECT_EQ(At(269, 120), kFace);
    // A shift moves the image point that lands on the position: 5 to the
    // right of the axis lands there, so the needle starts 5 further left.
    e.hasShift = true;
    e.shiftScript = L"5";
    e.shiftScaleY = 0.0f;
    Draw();
    EXPECT_EQ(At(265, 120), kRed);
    EXPECT_EQ(At(264, 120), kFace);
    EXPECT_EQ(At(285, 120), kRed);
    EXPECT_EQ(At(286, 120), kFace);
    // The mask's axis moves the turning point.
    e.hasShift = false;
    e.hasMask = true;
    e.mask = Picture(100, 100, std::vector<uint32_t>(10000, 0x010101), 10.0f, 20.0f);
    Draw();
    EXPECT_EQ(At(280, 140), kRed);
    EXPECT_EQ(At(279, 140), kFace);
}

TEST_F(GaugeRenderTest, VisibilityMustExceedOneTenth) {
    MakeGauge(10, 10);
    GaugeElement& e = AddElement();
    e.image = Solid(2, 2, kGreen);
    e.hasImage = true;
    e.hasVisible = true;
    struct Case {
        const wchar_t* script;
        bool drawn;
    };
    const Case cases[] = {{L"1 10 /", false}, {L"1 9 /", true},     {L"0", false},
                          {L"", false},       {L"1", true},         {L"0 0 /", false},
                          {L"1 0 /", true},   {L"1 0 / /-/", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script, c.script + std::wcslen(c.script)));
        e.visibleScript = c.script;
        Draw();
        EXPECT_EQ(At(310, 115), c.drawn ? kGreen : kFace);
    }
}

TEST_F(GaugeRenderTest, AShiftScrollsThePictureUnderItsMask) {
    MakeGauge(40, 40);
    // A card of ten 4-pixel bands, each its own colour, seen through a mask
    // whose middle 10 x 4 is open (RGB(1,1,1)) and whose frame is white.
    std::vector<uint32_t> card;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 10; ++x)
            card.push_back(0x100000u * static_cast<uint32_t>(y / 4 + 1));
    std::vector<uint32_t> frame(16 * 8, kGaugeWhite);
    for (int y = 2; y < 6; ++y)
        for (int x = 3; x < 13; ++x)
            frame[static_cast<size_t>(y * 16 + x)] = 0x010101;
    GaugeElement& e = AddElement();
    e.positionX = 10;
    e.positionY = 10;
    e.image = Picture(10, 40, card, -3.0f, -2.0f);  // its window is at (13, 12)
    e.hasImage = true;
    e.mask = Picture(16, 8, frame, 0.0f, 0.0f);
    e.hasMask = true;
    e.hasShift = true;
    e.shiftScaleX = 0.0f;
    e.shiftScaleY = 1.0f;
    store_.RegisterScript(L"(A:S,number)");
    e.shiftScript = L"(A:S,number)";
    const int gx = 280;
    const int gy = 100;
    for (int band : {0, 3, 6}) {
        SCOPED_TRACE(band);
        SetVariable(L"S", static_cast<float>(band * 4));
        Draw();
        EXPECT_EQ(At(gx + 13, gy + 12), 0x100000u * static_cast<uint32_t>(band + 1));
        EXPECT_EQ(At(gx + 22, gy + 15), 0x100000u * static_cast<uint32_t>(band + 1));
        EXPECT_EQ(At(gx + 10, gy + 10), kGaugeWhite);  // the frame over the card
        EXPECT_EQ(At(gx + 25, gy + 17), kGaugeWhite);
        // The picture is cut to the mask's size, 8 rows from the window's
        // top: its last row shows below the mask, and nothing after it.
        EXPECT_EQ(At(gx + 13, gy + 19), 0x100000u * static_cast<uint32_t>(band + 2));
        EXPECT_EQ(At(gx + 13, gy + 20), kFace);
    }
}

TEST_F(GaugeRenderTest, ImagesStopAtTheGaugesEdges) {
    MakeGauge(40, 40);
    GaugeElement& e = AddElement();
    e.image = Solid(20, 4, kGreen);
    e.hasImage = true;
    e.hasShift = true;
    e.shiftScaleX = 1.0f;
    e.shiftScaleY = 0.0f;
    e.positionX = 30;
    e.shiftScript = L"0";
    Draw();  // half off the right edge: the screen's edge too
    EXPECT_EQ(At(280 + 30, 100), kGreen);
    EXPECT_EQ(At(319, 100), kGreen);
    // Shifted half off the left edge: nothing spills into the label strip.
    e.shiftScript = L"40 /-/";
    Draw();
    EXPECT_EQ(At(280, 100), kGreen);
    EXPECT_EQ(At(289, 100), kGreen);
    EXPECT_EQ(At(290, 100), kFace);
    EXPECT_EQ(At(279, 100), 0u);
    EXPECT_EQ(At(270, 100), 0u);
}

TEST_F(GaugeRenderTest, LaterElementsCoverEarlierOnesAndMasksCoverTheirImage) {
    MakeGauge(20, 20);
    GaugeElement& first = AddElement();
    first.image = Solid(10, 10, kGreen);
    first.hasImage = true;
    GaugeElement& second = AddElement();
    second.image = Solid(10, 10, kBlue);
    second.hasImage = true;
    second.positionX = 5;
    second.positionY = 5;
    // A red picture under a 2 x 2 mask: white, open, black, white.
    GaugeElement& third = AddElement();
    third.image = Solid(4, 4, kRed);
    third.hasImage = true;
    third.mask = Picture(2, 2, {kGaugeWhite, 0x010101, 0, kGaugeWhite}, 0, 0);
    third.hasMask = true;
    third.positionX = 12;
    third.positionY = 12;
    Draw();
    const int gx = 300;
    const int gy = 110;
    EXPECT_EQ(At(gx + 4, gy + 4), kGreen);
    EXPECT_EQ(At(gx + 6, gy + 6), kBlue);
    EXPECT_EQ(At(gx + 12, gy + 12), kGaugeWhite);
    EXPECT_EQ(At(gx + 13, gy + 12), kRed);
    // The mask's black is black on the canvas, left out on the screen.
    EXPECT_EQ(At(gx + 12, gy + 13), kBlue);
    EXPECT_EQ(At(gx + 13, gy + 13), kGaugeWhite);
    // The picture is cut to the mask's 2 x 2.
    EXPECT_EQ(At(gx + 14, gy + 12), kBlue);
}

TEST_F(GaugeRenderTest, AlphaImagesBlendByTheirOwnAlpha) {
    MakeGauge(4, 1, 0x000080);
    GaugeElement& e = AddElement();
    // Opaque red, half red, transparent red, and black at full alpha.
    e.image = Picture(4, 1, {0xFFFF0000u, 0x80FF0000u, 0x00FF0000u, 0xFF000000u}, 0, 0, true);
    e.hasImage = true;
    Draw();
    EXPECT_EQ(At(316, 119), kRed);
    EXPECT_EQ(At(317, 119), 0x800040u);  // half red over the face
    EXPECT_EQ(At(318, 119), 0x000080u);
    EXPECT_EQ(At(319, 119), 0x000080u);
    // Without the flag the alpha is not looked at: a keyed copy.
    e.image = Picture(4, 1, {0xFFFF0000u, 0x80FF0000u, 0x00FF0000u, 0xFF000000u}, 0, 0, false);
    Draw();
    EXPECT_EQ(At(317, 119), kRed);
    EXPECT_EQ(At(318, 119), kRed);
    // With the flag and a file without alpha: a keyed copy as well.
    e.image = Picture(2, 1, {0x00FF0000u, 0}, 0, 0, true);
    Draw();
    EXPECT_EQ(At(316, 119), kRed);
    EXPECT_EQ(At(317, 119), 0x000080u);
}

TEST_F(GaugeRenderTest, BadValuesAndPicturesStillMakeAPicture) {
    MakeGauge(60, 60);
    GaugeElement& needle = AddNeedle(30, 30, L"1 0 /");  // infinity
    GaugeElement& nan = AddNeedle(30, 30, L"0 0 /");
    nan.hasShift = true;
    nan.shiftScript = L"0 0 /";
    GaugeElement& same = AddNeedle(30, 30, L"5");
    same.nonlinearity = {{5.0f, 0, 0, 10.0f}, {5.0f, 0, 0, 20.0f}};  // equal values
    same.hasShift = true;
    same.shiftScript = L"5";
    GaugeElement& far = AddElement();
    far.image = Solid(4, 4, kGreen);
    far.hasImage = true;
    far.positionX = std::numeric_limits<int32_t>::max();
    far.positionY = std::numeric_limits<int32_t>::min();
    GaugeElement& huge = AddNeedle(0, 0, L"1000000000000");
    huge.hasShift = true;
    huge.shiftScript = L"1000000000000000000000";
    GaugeElement& empty = AddElement();
    empty.gaugeWidth = 0;
    empty.gaugeHeight = 0;
    empty.image = Solid(4, 4, kGreen);
    empty.hasImage = true;
    GaugeElement& wide = AddNeedle(30, 30, L"45 dgrd");  // a picture far wider than the screen
    wide.image = Solid(16384, 2, kGreen, 8192.0f, 1.0f);
    GaugeElement& missing = AddElement();
    missing.hasImage = true;
    missing.hasMask = true;
    missing.hasRotate = true;
    (void)needle;
    document_.hiresWidth = std::numeric_limits<int32_t>::min();
    document_.AddButtonEvent(1, L"COM", L"", 1, false);
    Draw();
    document_.hiresWidth = std::numeric_limits<int32_t>::max();
    document_.hiresHeight = std::numeric_limits<int32_t>::min();
    Draw();
    document_.hiresWidth = 60;
    document_.hiresHeight = 60;
    Draw();
    // The wide needle crosses the whole gauge, turned 45 degrees clockwise
    // about its middle, and stops at the gauge's edges.
    EXPECT_EQ(At(260 + 30, 90 + 30), kGreen);
    EXPECT_EQ(At(260 + 5, 90 + 5), kGreen);
    EXPECT_EQ(At(260 + 59, 90 + 59), kGreen);
    EXPECT_EQ(At(260 + 10, 90 + 50), kFace);
    EXPECT_EQ(At(259, 89), 0u);  // on the line, beyond the gauge's corner
    EXPECT_EQ(At(255, 85), 0u);
}

TEST_F(GaugeRenderTest, AReusedSurfaceDrawsTheSameAsAFreshOne) {
    MakeGauge(120, 120);
    AddNeedle(60, 60, L"(A:V,number)");
    store_.RegisterScript(L"(A:V,number)");
    GaugeElement& small = AddElement();
    small.image = Solid(5, 5, kGreen);
    small.hasImage = true;
    small.gaugeWidth = 50;  // another canvas size
    small.gaugeHeight = 50;
    for (float v : {0.3f, 1.9f, 4.4f}) {
        SetVariable(L"V", v);
        Draw();
        GaugeSurface fresh;
        document_.Draw(fresh, text_);
        EXPECT_EQ(std::vector<uint8_t>(surface_.Bytes(), surface_.Bytes() + kGaugeScreenBytes),
                  std::vector<uint8_t>(fresh.Bytes(), fresh.Bytes() + kGaugeScreenBytes))
            << v;
    }
}

// A transformed copy takes, for each target pixel, the picture's pixel that
// the pixel's centre maps back into: checked against that rule, worked out
// on its own in long double, for turns, shifts and scales, wherever the
// centre is not on a pixel's edge.
TEST(GaugeRaster, TransformedCopiesTakeThePixelEachCentreLandsIn) {
    constexpr int kW = 13, kH = 7;
    std::vector<uint32_t> pixels;
    for (int i = 0; i < kW * kH; ++i)
        pixels.push_back(0x010000u * static_cast<uint32_t>(i + 1) + 0x80);
    GaugeImage picture = Picture(kW, kH, pixels);
    GaugeCanvas canvas;
    int checked = 0;
    for (double degrees : {0.0, 17.0, 90.0, 133.3, 180.0, 245.0, 270.0, 359.9}) {
        for (double scale : {1.0, 2.5, 0.4}) {
            const GaugeTransform m = GaugeTransform::Translation(-3.25, -2.5)
                                         .Then(GaugeTransform::Rotation(degrees))
                                         .Then(GaugeTransform{scale, 0, 0, scale, 0, 0})
                                         .Then(GaugeTransform::Translation(30.5, 24.0));
            canvas.Reset(60, 50, 200, 100);
            CopyToCanvas(picture, kW, kH, m, canvas, GaugeCopyMode::Keyed, kGaugeBlack);
            const long double det =
                static_cast<long double>(m.m11) * m.m22 - static_cast<long double>(m.m12) * m.m21;
            for (int y = 0; y < 50; ++y) {
                for (int x = 0; x < 60; ++x) {
                    const long double cx = x + 0.5L - m.dx;
                    const long double cy = y + 0.5L - m.dy;
                    const long double u = (cx * m.m22 - cy * m.m21) / det;
                    const long double v = (cy * m.m11 - cx * m.m12) / det;
                    auto nearEdge = [](long double t) {
                        return std::fabs(t - std::round(t)) < 1e-9L;
                    };
                    if (nearEdge(u) || nearEdge(v))
                        continue;
                    const bool inside = u >= 0 && u < kW && v >= 0 && v < kH;
                    const uint32_t want =
                        inside ? (pixels[static_cast<size_t>(static_cast<int>(v) * kW +
                                                             static_cast<int>(u))] |
                                  0xFF000000u)
                               : 0u;
                    ASSERT_EQ(canvas.At(x, y), want)
                        << degrees << " x" << scale << " at " << x << "," << y;
                    ++checked;
                }
            }
            // Whatever was drawn lies inside the spans the canvas keeps.
            for (int y = 0; y < 50; ++y)
                for (int x = 0; x < 60; ++x)
                    if (canvas.At(x, y) != 0) {
                        ASSERT_GE(y, canvas.TouchedTop());
                        ASSERT_LT(y, canvas.TouchedBottom());
                        ASSERT_GE(x, canvas.SpanLeft(y));
                        ASSERT_LT(x, canvas.SpanRight(y));
                    }
        }
    }
    EXPECT_GT(checked, 60000);
}

TEST(GaugeMath, AnglesAreExactWhereTheyCanBeAndCloseEverywhere) {
    constexpr double kPi = 3.14159265358979323846;
    for (int quarter = -8; quarter <= 8; ++quarter) {
        double s = 0, c = 0;
        GaugeMath::SinCosDegrees(90.0 * quarter, &s, &c);
        const int q = ((quarter % 4) + 4) % 4;
        EXPECT_EQ(s, q == 1 ? 1.0 : q == 3 ? -1.0 : 0.0) << quarter;
        EXPECT_EQ(c, q == 0 ? 1.0 : q == 2 ? -1.0 : 0.0) << quarter;
    }
    for (double d = -725.0; d <= 725.0; d += 0.37) {
        double s = 0, c = 0;
        GaugeMath::SinCosDegrees(d, &s, &c);
        EXPECT_NEAR(s, std::sin(d * kPi / 180.0), 1e-12) << d;
        EXPECT_NEAR(c, std::cos(d * kPi / 180.0), 1e-12) << d;
    }
    for (double x : {0.0, 1e-9, 0.1, 0.26, 0.27, 0.5, 1.0, 1.5, 3.7, 1e6, -2.0}) {
        EXPECT_NEAR(GaugeMath::AtanDegrees(x), std::atan(x) * 180.0 / kPi, 1e-12) << x;
    }
    EXPECT_EQ(GaugeMath::AtanDegrees(std::numeric_limits<double>::infinity()), 90.0);
    double s = 0, c = 0;
    GaugeMath::SinCosDegrees(std::numeric_limits<double>::infinity(), &s, &c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c));

    struct Case {
        float in, out;
    };
    const Case cases[] = {{-90, 270}, {360, 360}, {720.5f, 0.5f}, {-720, 0}, {1e9f, 280}};
    for (const Case& k : cases)
        EXPECT_FLOAT_EQ(GaugeMath::NormaliseDegrees(k.in), k.out) << k.in;
    EXPECT_TRUE(std::isnan(GaugeMath::NormaliseDegrees(std::numeric_limits<float>::infinity())));
}

}  // namespace
}  // namespace Orv
