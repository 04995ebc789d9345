// What every backend of the label-text port must do: one line drawn as
// DrawTextW draws it with DT_SINGLELINE | DT_VCENTER, in the font that
// CreateFontW makes with a positive height (the cell) and
// NONANTIALIASED_QUALITY, clipped to the rectangle, as a map of 0 and 1.
//
// The boxes and rows below were measured on both backends: the simulation
// (FreeType, Liberation Sans) and Wine's GDI, where "Arial" is Liberation
// Sans (scripts/wine-prefix.sh names it as Arial's replacement), set the
// same pixels for every label here, and the same rows for every rectangle.
// Windows draws Arial itself, whose widths and heights are Liberation
// Sans' but whose glyphs its own instructions hint, so a box is held to a
// pixel on each edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "platform/types.h"
#include "tests/ports/port_test_support.h"

namespace Orv::Platform {
namespace {

using PortTest::PortThread;

// The rectangle of a soft-button label (the display's is 40 high too).
constexpr int32_t kWidth = 200;
constexpr int32_t kHeight = 40;
// How far an edge of a label's box may lie from the one measured.
constexpr int32_t kBoxSlack = 1;

TextFont Font(int32_t height = 18, int32_t weight = 400) {
    TextFont font;
    font.height = height;
    font.weight = weight;
    return font;
}

// Renders text, holding the map to what every map must be: width * height
// bytes, each 0 or 1.  The vector starts with bytes that must not stay.
std::vector<uint8_t> Render(std::wstring_view text, int32_t width = kWidth,
                            int32_t height = kHeight, const TextFont& font = Font()) {
    std::vector<uint8_t> map(7, 9);
    EXPECT_EQ(Text().RenderLine(text, font, width, height, &map), kErrorSuccess);
    EXPECT_EQ(map.size(), static_cast<size_t>(width) * static_cast<size_t>(height));
    EXPECT_TRUE(std::all_of(map.begin(), map.end(), [](uint8_t v) { return v <= 1; }));
    return map;
}

size_t Count(const std::vector<uint8_t>& map) {
    return static_cast<size_t>(std::count(map.begin(), map.end(), uint8_t{1}));
}

// The smallest box around the set pixels, edges included; right < left when
// none is set.
struct Box {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = -1;
    int32_t bottom = -1;

    bool operator==(const Box&) const = default;
    bool empty() const { return right < left; }
    bool Near(const Box& other, int32_t slack) const {
        auto near = [slack](int32_t a, int32_t b) { return a - b <= slack && b - a <= slack; };
        return near(left, other.left) && near(top, other.top) && near(right, other.right) &&
               near(bottom, other.bottom);
    }
    friend std::ostream& operator<<(std::ostream& out, const Box& box) {
        return out << "{" << box.left << ", " << box.top << ", " << box.right << ", " << box.bottom
                   << "}";
    }
};

Box BoxOf(const std::vector<uint8_t>& map, int32_t width) {
    Box box{INT32_MAX, INT32_MAX, -1, -1};
    for (size_t i = 0; i < map.size(); ++i) {
        if (!map[i])
            continue;
        const auto x = static_cast<int32_t>(i % static_cast<size_t>(width));
        const auto y = static_cast<int32_t>(i / static_cast<size_t>(width));
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
               std::max(box.bottom, y)};
    }
    return box.right < 0 ? Box{} : box;
}

// The part of a map from column x and row y, width x height.
std::vector<uint8_t> Crop(const std::vector<uint8_t>& map, int32_t mapWidth, int32_t x, int32_t y,
                          int32_t width, int32_t height) {
    std::vector<uint8_t> out;
    for (int32_t row = y; row < y + height; ++row) {
        auto from = map.begin() + static_cast<ptrdiff_t>(row) * mapWidth + x;
        out.insert(out.end(), from, from + width);
    }
    return out;
}

std::string Narrow(std::wstring_view text) {
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// ---- Where a label's pixels are --------------------------------------------

TEST(TextConformance, LabelsOccupyTheMeasuredBoxOnEveryBackend) {
    struct Case {
        const wchar_t* text;
        int32_t height;
        int32_t weight;
        Box box;
    };
    const Case cases[] = {
        // The soft-button labels: 18-pixel Arial in a 40-pixel rectangle.
        // The baseline is row 26: capitals take rows 14 to 25, descenders
        // reach row 28.
        {L"NAV 1", 18, 400, {1, 14, 44, 25}},
        {L"COM", 18, 400, {1, 14, 35, 25}},
        {L"Gauge", 18, 400, {1, 14, 45, 28}},
        {L"XPDR 7000", 18, 400, {1, 14, 83, 25}},
        {L"Wg", 18, 400, {0, 14, 22, 28}},
        {L"H\u00f6he", 18, 400, {1, 14, 35, 25}},
        {L"NAV 1", 18, 700, {1, 14, 46, 25}},
        {L"COM", 18, 700, {1, 14, 35, 25}},
        {L"Gauge", 18, 700, {1, 14, 48, 28}},
        {L"XPDR 7000", 18, 700, {0, 14, 84, 25}},
        {L"Wg", 18, 700, {0, 14, 23, 28}},
        {L"H\u00f6he", 18, 700, {1, 14, 39, 25}},
        // "&&" draws one ampersand.
        {L"A&&B", 18, 400, {0, 14, 31, 25}},
        // Other heights: the em and the line grow with the cell.
        {L"NAV 1", 12, 400, {1, 16, 31, 23}},
        {L"Gauge", 12, 700, {0, 16, 34, 25}},
        {L"NAV 1", 24, 400, {2, 14, 56, 27}},
        {L"Gauge", 24, 700, {1, 14, 64, 31}},
        {L"NAV 1", 30, 400, {2, 10, 75, 28}},
        {L"Gauge", 30, 700, {1, 10, 83, 34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text) + " height " + std::to_string(c.height) + " weight " +
                     std::to_string(c.weight));
        const Box box = BoxOf(Render(c.text, kWidth, kHeight, Font(c.height, c.weight)), kWidth);
        EXPECT_TRUE(box.Near(c.box, kBoxSlack))
            << "box " << box << ", measured " << c.box
            << " (on Windows these are Arial's: under Wine, Arial must be Liberation Sans)";
    }
}

// DT_VCENTER puts the line's top at rectHeight / 2 - lineHeight / 2 (both
// divisions whole numbers), the baseline an ascent below, whatever the
// rectangle: a line taller than its rectangle starts above it.  The line
// heights and ascents are GDI's for a positive height: 18 gives a line of
// 17 with an ascent of 14 (the em is 16 pixels).  A capital H stands on the
// baseline, as tall as measured on both backends.
TEST(TextConformance, LineIsCentredAsDrawTextCentresIt) {
    struct Case {
        int32_t fontHeight;
        int32_t lineHeight;
        int32_t ascent;
        int32_t capitalHeight;
    };
    for (Case c :
         {Case{18, 17, 14, 12}, Case{19, 19, 15, 12}, Case{24, 23, 19, 14}, Case{30, 30, 24, 19}}) {
        for (int32_t height = 1; height <= 60; ++height) {
            SCOPED_TRACE("font " + std::to_string(c.fontHeight) + ", rectangle height " +
                         std::to_string(height));
            const int32_t baseline = height / 2 - c.lineHeight / 2 + c.ascent;
            const int32_t top = std::max(0, baseline - c.capitalHeight);
            const int32_t bottom = std::min(height - 1, baseline - 1);
            const Box box = BoxOf(Render(L"H", 40, height, Font(c.fontHeight)), 40);
            if (bottom < top) {
                EXPECT_TRUE(box.empty()) << box;
                continue;
            }
            EXPECT_EQ(box.bottom, bottom) << box;
            EXPECT_LE(std::abs(box.top - top), kBoxSlack) << box;
        }
    }
}

// ---- Clipping -----------------------------------------------------------------

// A narrower rectangle shows the left part of what a wide one shows: the
// text is cut, never squeezed, wrapped or moved.  A shorter one shows the
// rows of a taller one around the same line: a rectangle 2k taller moves
// the line down by k exactly.
TEST(TextConformance, ClipsToTheRectangle) {
    const std::wstring text = L"The quick brown fox jumps over the lazy dog";
    const std::vector<uint8_t> wide = Render(text, 400, kHeight);
    for (int32_t width : {1, 2, 5, 17, 60, 199, 399}) {
        SCOPED_TRACE("width " + std::to_string(width));
        EXPECT_EQ(Render(text, width, kHeight), Crop(wide, 400, 0, 0, width, kHeight));
    }
    for (int32_t height : {1, 2, 5, 10, 16, 17, 18}) {
        SCOPED_TRACE("height " + std::to_string(height));
        const int32_t k = 20;
        const std::vector<uint8_t> tall = Render(text, kWidth, height + 2 * k);
        EXPECT_EQ(Render(text, kWidth, height), Crop(tall, kWidth, 0, k, kWidth, height));
    }
    // Both at once, with a descender and an accent cut.
    const std::vector<uint8_t> tall = Render(L"\u00c5gypt", 400, 60);
    EXPECT_EQ(Render(L"\u00c5gypt", 9, 6), Crop(tall, 400, 0, 27, 9, 6));
}

// A label far wider than its rectangle: the rectangle shows the start of
// it, as it shows the start of a short text, however long the rest is.
TEST(TextConformance, LongTextShowsItsStart) {
    std::wstring text;
    while (text.size() < 20000)
        text += L"XPDR 7000 NAV 1 COM ";
    const std::vector<uint8_t> start = Render(std::wstring_view(text).substr(0, 60), 400, kHeight);
    EXPECT_EQ(Render(text), Crop(start, 400, 0, 0, kWidth, kHeight));
    EXPECT_EQ(Render(text, 3, 3), Crop(Render(text.substr(0, 60), 400, 3), 400, 0, 0, 3, 3));
}

TEST(TextConformance, EmptyTextAndRectanglesWithoutArea) {
    EXPECT_EQ(Count(Render(L"")), 0u);
    EXPECT_EQ(Count(Render(L"", 1, 1)), 0u);
    EXPECT_EQ(Count(Render(L"   ")), 0u);

    struct Size {
        int32_t width;
        int32_t height;
    };
    for (Size s : {Size{0, kHeight}, Size{kWidth, 0}, Size{0, 0}, Size{-1, kHeight},
                   Size{kWidth, -40}, Size{-5, 5}, Size{INT32_MIN, INT32_MIN}}) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        std::vector<uint8_t> map(5, 1);
        EXPECT_EQ(Text().RenderLine(L"NAV 1", Font(), s.width, s.height, &map), kErrorSuccess);
        EXPECT_TRUE(map.empty());
    }
}

// ---- What is refused -----------------------------------------------------------

TEST(TextConformance, RefusesWhatIsOutOfRange) {
    // Rectangles larger than the port takes: nothing is allocated for them.
    struct Size {
        int32_t width;
        int32_t height;
    };
    for (Size s : {Size{kTextMaxSize + 1, kHeight}, Size{kWidth, kTextMaxSize + 1},
                   Size{INT32_MAX, INT32_MAX}, Size{INT32_MAX, 0}, Size{-1, INT32_MAX}}) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        std::vector<uint8_t> map(5, 1);
        EXPECT_EQ(Text().RenderLine(L"NAV 1", Font(), s.width, s.height, &map),
                  kErrorInvalidParameter);
        EXPECT_TRUE(map.empty());
    }
    // The largest are taken.
    const Box box = BoxOf(Render(L"NAV 1"), kWidth);
    EXPECT_EQ(BoxOf(Render(L"NAV 1", kTextMaxSize, kHeight), kTextMaxSize), box);
    const Box tall = BoxOf(Render(L"NAV 1", kWidth, kTextMaxSize), kWidth);
    EXPECT_EQ(tall.right - tall.left, box.right - box.left);
    EXPECT_EQ(tall.bottom, kTextMaxSize / 2 - kHeight / 2 + box.bottom);

    // Fonts outside what CreateFontW is asked for here: the map is all 0.
    for (TextFont font : {Font(0), Font(-18), Font(kTextMaxSize + 1), Font(INT32_MIN), Font(18, -1),
                          Font(18, 1001), Font(18, INT32_MAX)}) {
        SCOPED_TRACE("height " + std::to_string(font.height) + " weight " +
                     std::to_string(font.weight));
        std::vector<uint8_t> map(5, 1);
        EXPECT_EQ(Text().RenderLine(L"NAV 1", font, kWidth, kHeight, &map), kErrorInvalidParameter);
        EXPECT_EQ(map, std::vector<uint8_t>(kWidth * kHeight, 0));
    }
}

// ---- Weight, face, prefixes ----------------------------------------------------

TEST(TextConformance, BoldIsWiderThanRegular) {
    for (const wchar_t* text : {L"NAV 1", L"Gauge", L"XPDR 7000", L"H\u00f6he"}) {
        SCOPED_TRACE(Narrow(text));
        const std::vector<uint8_t> regular = Render(text);
        const std::vector<uint8_t> bold = Render(text, kWidth, kHeight, Font(18, 700));
        EXPECT_GT(BoxOf(bold, kWidth).right, BoxOf(regular, kWidth).right);
        EXPECT_GT(Count(bold), Count(regular) * 5 / 4);
    }
    // Between the two the nearer face is drawn; 0 is regular.
    const std::vector<uint8_t> regular = Render(L"NAV 1 COM Gauge");
    const std::vector<uint8_t> bold = Render(L"NAV 1 COM Gauge", kWidth, kHeight, Font(18, 700));
    for (int32_t weight : {0, 100, 400, 500}) {
        SCOPED_TRACE(weight);
        EXPECT_EQ(Render(L"NAV 1 COM Gauge", kWidth, kHeight, Font(18, weight)), regular);
    }
    for (int32_t weight : {600, 700, 800, 1000}) {
        SCOPED_TRACE(weight);
        EXPECT_EQ(Render(L"NAV 1 COM Gauge", kWidth, kHeight, Font(18, weight)), bold);
    }
}

// The core asks for Arial alone.  Another face draws some font without
// failing: the simulation draws Liberation Sans for every face, Windows the
// face or the font that it substitutes.
TEST(TextConformance, AnyFaceDraws) {
    for (const wchar_t* face : {L"Arial", L"arial", L"", L"No Such Face",
                                L"A face name longer than LOGFONT's thirty-two characters"}) {
        SCOPED_TRACE(Narrow(face));
        TextFont font;
        font.face = face;
        EXPECT_GT(Count(Render(L"NAV 1", kWidth, kHeight, font)), 50u);
    }
}

// An ampersand is DrawTextW's prefix: "&&" draws one; "&" before a
// character underlines it (the last one alone); a trailing "&" draws
// itself.
TEST(TextConformance, AmpersandsArePrefixes) {
    EXPECT_EQ(Render(L"&&"), Render(L"&"));
    EXPECT_EQ(Render(L"x&&&"), Render(L"x&&&&"));
    EXPECT_GT(BoxOf(Render(L"AB&"), kWidth).right, BoxOf(Render(L"AB"), kWidth).right + 5);
    EXPECT_EQ(Render(L"&A&B"), Render(L"A&B"));

    // "A&B" is "AB" and one line below the baseline, under the B.
    const std::vector<uint8_t> plain = Render(L"AB");
    const std::vector<uint8_t> prefixed = Render(L"A&B");
    const Box letters = BoxOf(plain, kWidth);
    // B's pen position in "AB": where B alone ends, moved to where AB ends.
    const int32_t bPen = letters.right - BoxOf(Render(L"B"), kWidth).right;
    std::vector<uint8_t> line(prefixed.size(), 0);
    for (size_t i = 0; i < prefixed.size(); ++i) {
        EXPECT_GE(prefixed[i], plain[i]) << "pixel " << i << " of AB is gone";
        line[i] = prefixed[i] > plain[i] ? 1 : 0;
    }
    const Box underline = BoxOf(line, kWidth);
    ASSERT_FALSE(underline.empty());
    EXPECT_EQ(underline.top, underline.bottom) << underline;
    EXPECT_EQ(Count(line), static_cast<size_t>(underline.right - underline.left + 1));
    EXPECT_GT(underline.top, letters.bottom);
    EXPECT_LE(underline.top, letters.bottom + 3);
    EXPECT_LE(std::abs(underline.left - bPen), kBoxSlack) << underline << ", B at " << bPen;
    EXPECT_LE(std::abs(underline.right - letters.right), kBoxSlack) << underline;
}

// ---- Calls -------------------------------------------------------------------------

// Each call is independent: the same call gives the same map, from any
// thread, while other threads draw.
TEST(TextConformance, SameCallSameMapOnEveryThread) {
    struct Case {
        const wchar_t* text;
        int32_t weight;
    };
    std::vector<Case> cases;
    for (int32_t weight : {400, 700})
        for (const wchar_t* text : {L"NAV 1", L"COM", L"Gauge", L"XPDR 7000", L"Wg", L"H\u00f6he"})
            cases.push_back({text, weight});
    std::vector<std::vector<uint8_t>> expected;
    for (const Case& c : cases)
        expected.push_back(Render(c.text, kWidth, kHeight, Font(18, c.weight)));
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(Render(cases[i].text, kWidth, kHeight, Font(18, cases[i].weight)), expected[i]);

    std::atomic<int> mismatches{0};
    std::vector<std::unique_ptr<PortThread>> threads;
    for (size_t t = 0; t < 4; ++t) {
        threads.push_back(std::make_unique<PortThread>([&, t]() -> uint32_t {
            for (size_t n = 0; n < 5 * cases.size(); ++n) {
                const size_t i = (n + t) % cases.size();
                std::vector<uint8_t> map;
                if (Text().RenderLine(cases[i].text, Font(18, cases[i].weight), kWidth, kHeight,
                                      &map) != kErrorSuccess ||
                    map != expected[i])
                    ++mismatches;
            }
            return 0;
        }));
    }
    for (auto& thread : threads) {
        EXPECT_EQ(thread->Join(), kWaitObject0);
        EXPECT_EQ(thread->ExitCode(), 0u);
    }
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace Orv::Platform
