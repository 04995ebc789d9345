// The sample gauges of data/gauges, each as the panel would load it: the
// file loads, every picture it names is there, the pictures are the sizes
// the file says, every script reads a dataref, and every element shows on
// the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/com.h"
#include "plugin/gauges/gauge_document.h"
#include "plugin/gauges/gauge_raster.h"
#include "plugin/gauges/gauge_script.h"

namespace Orv {
namespace {

namespace fs = std::filesystem;

// Every gauge file of data/gauges, one folder each, in name order.
std::vector<fs::path> SampleGauges() {
    std::vector<fs::path> gauges;
    std::error_code error;
    for (const auto& folder :
         fs::directory_iterator(fs::path(ORV_SOURCE_DIR) / "data/gauges", error))
        if (folder.is_directory())
            for (const auto& file : fs::directory_iterator(folder.path()))
                if (file.path().extension() == ".xml")
                    gauges.push_back(file.path());
    std::sort(gauges.begin(), gauges.end());
    return gauges;
}

TEST(SampleGauges, AreThere) {
    EXPECT_FALSE(SampleGauges().empty());
}

class SampleGaugeTest : public ::testing::TestWithParam<fs::path> {
protected:
    void SetUp() override {
        ASSERT_TRUE(com_.succeeded());
        std::wstring reason;
        ASSERT_TRUE(document_.Load(GetParam().wstring(), &store_, &reason)) << reason;
    }

    // The screen with every variable at value.
    std::vector<uint8_t> Draw(float value) {
        std::fill(store_.working.begin(), store_.working.end(), value);
        GaugeSurface surface;
        document_.Draw(surface);
        return std::vector<uint8_t>(surface.Bytes(), surface.Bytes() + kGaugeScreenBytes);
    }

    Platform::ComScope com_;
    GaugeVariableStore store_;
    GaugeDocument document_;
};

TEST_P(SampleGaugeTest, NamesPicturesThatAreThereInTheirSizes) {
    ASSERT_TRUE(document_.background.HasBitmap());
    const bool older = document_.loresWidth != 0;
    if (older) {
        EXPECT_FALSE(document_.name.empty());
        // ImageSizes gives the pictures' size as its second pair.
        EXPECT_EQ(document_.hiresWidth, document_.background.Width());
        EXPECT_EQ(document_.hiresHeight, document_.background.Height());
    }
    EXPECT_LE(document_.ScreenWidth(), kGaugeScreenWidth);
    EXPECT_LE(document_.ScreenHeight(), kGaugeScreenHeight);
    ASSERT_FALSE(document_.elements.empty());
    for (size_t i = 0; i < document_.elements.size(); ++i) {
        SCOPED_TRACE("element " + std::to_string(i + 1));
        const GaugeElement& element = *document_.elements[i];
        EXPECT_TRUE(element.hasImage && element.image.HasBitmap());
        EXPECT_EQ(element.hasMask, element.mask.HasBitmap());
        // Alpha="Yes" on a picture without alpha of its own is copied keyed:
        // the soft edges it was drawn for would show as fringes.
        EXPECT_EQ(element.image.alpha, element.image.FileHasAlpha());
        // Rotated through the mask, the image is cut to the mask's size.
        if (element.hasMask && element.hasRotate) {
            EXPECT_LE(element.image.Width(), element.mask.Width());
            EXPECT_LE(element.image.Height(), element.mask.Height());
        }
        // A table is read between its neighbouring points in rising order.
        if (!element.nonlinearity.empty()) {
            EXPECT_GE(element.nonlinearity.size(), 2u);
            for (size_t p = 1; p < element.nonlinearity.size(); ++p)
                EXPECT_LT(element.nonlinearity[p - 1].value, element.nonlinearity[p].value);
        }
    }
}

TEST_P(SampleGaugeTest, ScriptsReadDatarefs) {
    ASSERT_GT(store_.count, 0);
    for (const std::wstring& name : store_.names)
        EXPECT_EQ(name.rfind(L"sim/", 0), 0u) << std::string(name.begin(), name.end());
    for (const auto& element : document_.elements) {
        for (const std::wstring* script :
             {&element->visibleScript, &element->shiftScript, &element->rotateScript}) {
            if (script->empty())
                continue;
            GaugeVariableStore own;
            own.RegisterScript(script->c_str());
            EXPECT_GT(own.count, 0) << std::string(script->begin(), script->end());
        }
    }
}

// Each element, drawn or left out, changes the screen: none lies outside
// the gauge, under a later element, or is all black (transparent).  Every
// variable is 1; an element with a Visible script is drawn as if it gave 1.
TEST_P(SampleGaugeTest, EveryElementShows) {
    auto drawWith = [this](GaugeElement& element, const wchar_t* visible) {
        element.hasVisible = true;
        element.visibleScript = visible;
        return Draw(1.0f);
    };
    for (size_t i = 0; i < document_.elements.size(); ++i) {
        GaugeElement& element = *document_.elements[i];
        const bool hadVisible = element.hasVisible;
        const std::wstring visible = element.visibleScript;
        EXPECT_TRUE(drawWith(element, L"1") != drawWith(element, L"0")) << "element " << i + 1;
        element.hasVisible = hadVisible;
        element.visibleScript = visible;
    }
}

INSTANTIATE_TEST_SUITE_P(DataGauges, SampleGaugeTest, ::testing::ValuesIn(SampleGauges()),
                         [](const ::testing::TestParamInfo<fs::path>& gauge) {
                             return gauge.param.parent_path().filename().string();
                         });

}  // namespace
}  // namespace Orv
