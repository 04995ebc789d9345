// Gauge files: the element tree they are read into, and the document built
// from it in both dialects, with small gauge files and pictures written by
// the tests.
#include "plugin/gauges/gauge_document.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/com.h"
#include "plugin/gauges/xml_tree.h"
#include "tests/ports/port_test_support.h"
#include "tests/support/bmp_writer.h"

namespace Orv {
namespace {

namespace fs = std::filesystem;

// A width x height 24-bit picture of one colour (0xRRGGBB).
std::string SolidBmp(int width, int height, uint32_t colour) {
    // Bmp24 gets one colour value per pixel, width times height of them: SolidBmp(32, 24, ...)
    // passes 768. The product is computed in int before the cast to size_t.
    std::vector<uint8_t> file = TestSupport::Bmp24(
        width, height, std::vector<uint32_t>(static_cast<size_t>(width * height), colour));
    // The picture's bytes go back in a std::string so that Write can stream them unchanged. Write
    // opens its file in binary mode, so no byte is translated on the way out.
    return std::string(file.begin(), file.end());
}

// Each test gets its own temporary folder with a "1024" subfolder and six solid pictures, a COM
// scope that must have started, and one variable store. Every Load in that test shares the store,
// and document_ holds the document of the last Load.
class GaugeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // If COM did not start, an ASSERT in SetUp stops the test before any folder or file is
        // made.
        ASSERT_EQ(com_.result(), Platform::kSOk);
        // Pictures go both here and in the folder itself. The older dialect reads them from the
        // 1024 subfolder, the newer one from the folder itself, as the imageFolder checks show.
        fs::create_directories(folder_.Native("1024"));
        // back.bmp is 32x24, and that pixel size becomes gaugeWidth and gaugeHeight of the
        // elements after it. back2.bmp is 8x8, so a test can tell which background picture was
        // kept.
        Write("1024/back.bmp", SolidBmp(32, 24, 0x102030));
        Write("1024/back2.bmp", SolidBmp(8, 8, 0x405060));
        Write("1024/needle.bmp", SolidBmp(4, 16, 0xFFFFFF));
        Write("1024/mask.bmp", SolidBmp(6, 6, 0x000000));
        // face.bmp and hand.bmp lie outside 1024 for the newer dialect. Face's 20x10 becomes the
        // gauge size there.
        Write("face.bmp", SolidBmp(20, 10, 0x0000FF));
        Write("hand.bmp", SolidBmp(2, 8, 0x00FF00));
    }
    void Write(const std::string& name, const std::string& content) {
        // The temporary ofstream is flushed and closed at the end of this statement, so the file
        // is complete before any parse reads it.
        std::ofstream(folder_.Native(name), std::ios::binary) << content;
    }
    // The path of a file in the folder as the panel gives it: backslashes.
    std::wstring PathOf(const std::string& name) const {
        // The name is widened one char at a time, so only ASCII names come through unchanged.
        return folder_.File(std::wstring(name.begin(), name.end()));
    }

    // Loads a gauge file of this text into document_ with store_.
    bool Load(const std::string& xml) {
        Write("gauge.xml", xml);
        // A fresh document on each Load means elements from an earlier Load never remain. store_
        // is not reset, so its variables add up across the Loads of one test.
        document_ = std::make_unique<GaugeDocument>();
        // document_ is kept even when Load fails, so tests can look at what was built before the
        // failure.
        return document_->Load(PathOf("gauge.xml"), &store_);
    }
    // at() throws on an index past the end, and gtest reports the exception as a failure instead
    // of reading past the vector.
    const GaugeElement& Element(size_t i) const { return *document_->elements.at(i); }

    // Members are built in declaration order and destroyed in reverse. So COM is up before the
    // folder, store and document exist, and stays up until they are gone.
    Platform::ComScope com_;
    PortTest::TempFolder folder_{"orv-gauge-doc"};
    GaugeVariableStore store_;
    std::unique_ptr<GaugeDocument> document_;
};

// ---- The element tree ----

TEST_F(GaugeFileTest, TreeHasLocalNamesMergedAttributesJoinedTextAndParents) {
    // The root has a namespace prefix, three spellings of one attribute name and an xmlns
    // declaration. Value mixes an entity, a CDATA section, a comment and a character reference.
    const std::string xml =
        "<?xml version='1.0'?><!-- a gauge -->\n"
        "<g:Gauge xmlns:g='urn:g' g:Name='first' NAME='second' name='third' Other='o'>\n"
        "  <Value>(A:X,knots) 100 &gt; if{ 1 }<![CDATA[ els{ 0 } ]]><!-- c -->&#x21;</Value>\n"
        "  <Empty>  \n\t</Empty>\n"
        "  <Mixed>a<B>b</B>c</Mixed>\n"
        "</g:Gauge>";
    // The parse works from memory, with no file; an empty pointer means the text was refused.
    std::unique_ptr<XmlNode> root = ParseXmlBytes(xml.data(), xml.size());
    ASSERT_TRUE(root);
    // The "g:" prefix is dropped, so only the local name is kept.
    EXPECT_EQ(root->name, L"Gauge");
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(root->text, L"");
    // One attribute per name in any letter case: the first spelling, the
    // last value.
    ASSERT_EQ(root->attributes.size(), 2u);
    // Attributes are kept one per name in any letter case. The map keeps the first spelling
    // ("g:Name" without its prefix), while the lookup ignores case and finds the last value,
    // "third".
    EXPECT_EQ(root->attributes.begin()->first, L"Name");
    EXPECT_EQ(*root->GetAttribute(L"nAmE"), L"third");
    EXPECT_EQ(*root->GetAttribute(L"OTHER"), L"o");
    // The namespace declaration is not kept as an attribute, which is why there are two attributes
    // and not three.
    EXPECT_EQ(root->GetAttribute(L"xmlns"), nullptr);
    EXPECT_EQ(root->GetAttribute(L"Missing"), nullptr);

    ASSERT_EQ(root->children.size(), 3u);
    const XmlNode& value = *root->children[0];
    EXPECT_EQ(value.name, L"Value");
    EXPECT_EQ(value.parent, root.get());
    // Text pieces are joined in order. &gt; becomes ">", the CDATA is copied as it stands, the
    // comment drops out, and &#x21; becomes "!".
    EXPECT_EQ(value.text, L"(A:X,knots) 100 > if{ 1 } els{ 0 } !");
    // Text that is only whitespace becomes empty.
    EXPECT_EQ(root->children[1]->text, L"");
    const XmlNode& mixed = *root->children[2];
    // An element's text holds only its own direct text: "a" and "c" join, while "b" stays with the
    // child B.
    EXPECT_EQ(mixed.text, L"ac");
    ASSERT_EQ(mixed.children.size(), 1u);
    EXPECT_EQ(mixed.children[0]->text, L"b");
    EXPECT_EQ(mixed.children[0]->parent, &mixed);
    // Is compares element names in any letter case.
    EXPECT_TRUE(mixed.Is(L"MIXED"));
}

TEST_F(GaugeFileTest, TreeRefusesBadAndTooDeepFiles) {
    // Builds depth nested e elements, opened and then closed.
    auto nested = [](size_t depth) {
        std::string xml;
        for (size_t i = 0; i < depth; ++i)
            xml += "<e>";
        for (size_t i = 0; i < depth; ++i)
            xml += "</e>";
        return xml;
    };
    // Exactly kMaxXmlTreeDepth levels still parse; the first case below, one level more, is
    // refused.
    std::string deepest = nested(kMaxXmlTreeDepth);
    EXPECT_TRUE(ParseXmlBytes(deepest.data(), deepest.size()));
    // Each of these is refused: one level too deep, empty input, an unclosed element, a DOCTYPE
    // declaring an internal entity, and a reference to an undeclared entity.
    for (const std::string& bad :
         {nested(kMaxXmlTreeDepth + 1), std::string(), std::string("<a>"),
          std::string("<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>"), std::string("<a>&e;</a>")}) {
        // Only the first 40 characters go into the trace, so the deep case stays readable.
        SCOPED_TRACE(bad.substr(0, 40));
        EXPECT_FALSE(ParseXmlBytes(bad.data(), bad.size()));
    }
    // From a file, both a missing file and mismatched tags fail, and a one-element file parses.
    EXPECT_FALSE(ParseXmlFile(PathOf("missing.xml")));
    Write("bad.xml", "<Gauge><Element></Gauge>");
    EXPECT_FALSE(ParseXmlFile(PathOf("bad.xml")));
    Write("good.xml", "<Gauge/>");
    EXPECT_TRUE(ParseXmlFile(PathOf("good.xml")));
}

// ---- The older dialect ----

TEST_F(GaugeFileTest, OlderDialectBuildsScaledElementsFromTheHighResolutionFolder) {
    // ImageSizes 160,160,320,320 scale low resolution to high resolution by 320/160 = 2. Position
    // 80,40 becomes 160,80, the mask axis 10,5 becomes 20,10, and the image axes become 2,4 then
    // 4,6.
    ASSERT_TRUE(Load(
        "<Gauge Name='Airspeed' Version='1.0'>\n"
        "  <Image Name='back.bmp' ImageSizes='160,160,320,320'/>\n"
        "  <Element>\n"
        "    <Position X='80' Y='40'/>\n"
        "    <Visible>(A:sim/flag,bool)</Visible>\n"
        "    <Select><Value>(A:sim/ignored,bool)</Value></Select>\n"
        "    <MaskImage Name='mask.bmp'><Axis X='10' Y='5'/></MaskImage>\n"
        "    <Image Name='needle.bmp' Alpha='yes'><Axis X='1' Y='2'/><Axis X='2' Y='3'/></Image>\n"
        "    <Rotate>\n"
        "      <Value Minimum='0' Maximum='250'>"
        "(A:sim/cockpit2/gauges/indicators/airspeed_kts_pilot,knots) 100 &gt; if{ 1 }</Value>\n"
        "      <Failures><SYSTEM_PITOT Action='Freeze'/></Failures>\n"
        "    </Rotate>\n"
        "    <Shift><Value Minimum='-5'>(A:sim/shift,feet)</Value><Scale X='1' Y='0.5'/></Shift>\n"
        "  </Element>\n"
        "  <Element><Image Name='needle.bmp'/></Element>\n"
        "  <Mouse><Area Left='0'/></Mouse>\n"
        "</Gauge>\n"));
    const GaugeDocument& d = *document_;
    EXPECT_EQ(d.name, L"Airspeed");
    EXPECT_EQ(d.imageFolder, folder_.File(L"1024"));
    EXPECT_EQ(d.background.Width(), 32);
    EXPECT_EQ(d.background.Pixel(0, 0) & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(d.loresWidth, 160);
    EXPECT_EQ(d.loresHeight, 160);
    EXPECT_EQ(d.hiresWidth, 320);
    EXPECT_EQ(d.hiresHeight, 320);
    // Only Element children add elements: Mouse is accepted but adds none.
    ASSERT_EQ(d.elements.size(), 2u);

    const GaugeElement& e = Element(0);
    EXPECT_EQ(e.store, &store_);
    EXPECT_EQ(e.positionX, 160);
    EXPECT_EQ(e.positionY, 80);
    // The gauge size is the background picture's own pixel size, 32x24, and is not scaled.
    EXPECT_EQ(e.gaugeWidth, 32);
    EXPECT_EQ(e.gaugeHeight, 24);
    EXPECT_TRUE(e.hasVisible);
    EXPECT_EQ(e.visibleScript, L"(A:sim/flag,bool)");
    EXPECT_TRUE(e.hasMask);
    EXPECT_EQ(e.mask.Width(), 6);
    EXPECT_EQ(e.mask.axisX, 20.0f);
    EXPECT_EQ(e.mask.axisY, 10.0f);
    EXPECT_FALSE(e.mask.alpha);
    EXPECT_TRUE(e.hasImage);
    EXPECT_EQ(e.image.Height(), 16);
    // The later Axis wins.
    EXPECT_EQ(e.image.axisX, 4.0f);
    EXPECT_EQ(e.image.axisY, 6.0f);
    EXPECT_TRUE(e.image.alpha);
    EXPECT_TRUE(e.hasRotate);
    EXPECT_EQ(e.rotateScript,
              L"(A:sim/cockpit2/gauges/indicators/airspeed_kts_pilot,knots) 100 > if{ 1 }");
    EXPECT_TRUE(e.hasRotateMin);
    EXPECT_EQ(e.rotateMin, 0.0f);
    EXPECT_TRUE(e.hasRotateMax);
    EXPECT_EQ(e.rotateMax, 250.0f);
    EXPECT_TRUE(e.hasShift);
    EXPECT_TRUE(e.hasShiftMin);
    EXPECT_EQ(e.shiftMin, -5.0f);
    EXPECT_FALSE(e.hasShiftMax);
    // Without Maximum, hasShiftMax stays false and shiftMax keeps its default of 1000000.
    EXPECT_EQ(e.shiftMax, 1000000.0f);
    // Scale is scaled as positions are: X 1 becomes 2, Y 0.5 becomes 1.
    EXPECT_EQ(e.shiftScaleX, 2.0f);
    EXPECT_EQ(e.shiftScaleY, 1.0f);
    EXPECT_TRUE(e.nonlinearity.empty());

    // An element with only an image keeps every default.
    const GaugeElement& plain = Element(1);
    EXPECT_EQ(plain.positionX, 0);
    EXPECT_FALSE(plain.hasVisible || plain.hasMask || plain.hasShift || plain.hasRotate);
    EXPECT_FALSE(plain.image.alpha);
    EXPECT_EQ(plain.shiftScaleX, 1.0f);
    // Rotation limits default to -1000000 and 1000000 when no Value gives them.
    EXPECT_EQ(plain.rotateMin, -1000000.0f);
    EXPECT_EQ(plain.rotateMax, 1000000.0f);

    // Every script's variables are in the store, the visibility script's
    // too; what Select holds is not.
    EXPECT_EQ(store_.count, 3);
    EXPECT_EQ(store_.IndexOf(L"sim/flag", L"bool"), 0);
    EXPECT_EQ(store_.IndexOf(L"sim/cockpit2/gauges/indicators/airspeed_kts_pilot", L"knots"), 1);
    EXPECT_EQ(store_.IndexOf(L"sim/shift", L"feet"), 2);
    EXPECT_EQ(store_.IndexOf(L"sim/ignored", L"bool"), -1);
    // working holds one slot for each variable in the store.
    EXPECT_EQ(store_.working.size(), 3u);
}

TEST_F(GaugeFileTest, ElementAndAttributeNamesMatchInAnyLetterCase) {
    // Sizes 1,1,2,2 double everything: 3,4 becomes 6,8 and axis 1 becomes 2. Alpha is true for
    // "YES" and "Yes" and false for "no".
    ASSERT_TRUE(
        Load("<GAUGE NAME='Case'><image name='back.bmp' imagesizes='1,1,2,2'/>"
             "<element><POSITION x='3' Y='4'/><iMaGe NAME='needle.bmp' alpha='YES'>"
             "<AXIS x='1' y='1'/></iMaGe><VISIBLE>1</VISIBLE></element>"
             "<ELEMENT><image Name='needle.bmp' Alpha='no'/></ELEMENT>"
             "<Element><Image Name='needle.bmp' Alpha='Yes'/></Element></GAUGE>"));
    EXPECT_EQ(document_->name, L"Case");
    EXPECT_TRUE(document_->background.HasBitmap());
    ASSERT_EQ(document_->elements.size(), 3u);
    EXPECT_EQ(Element(0).positionX, 6);
    EXPECT_EQ(Element(0).positionY, 8);
    EXPECT_TRUE(Element(0).image.HasBitmap());
    EXPECT_TRUE(Element(0).image.alpha);
    EXPECT_EQ(Element(0).image.axisX, 2.0f);
    EXPECT_TRUE(Element(0).hasVisible);
    EXPECT_FALSE(Element(1).image.alpha);
    EXPECT_TRUE(Element(2).image.alpha);
}

TEST_F(GaugeFileTest, UnknownChildFailsTheLoadAfterEveryElementIsBuilt) {
    // The unknown root child lies between two elements. The element after it is still built, and
    // only then does Load return false.
    EXPECT_FALSE(
        Load("<Gauge Name='G'><Element><Position X='1'/></Element><Unknown/>"
             "<Element><Position X='2'/></Element></Gauge>"));
    ASSERT_EQ(document_->elements.size(), 2u);
    EXPECT_EQ(Element(1).positionX, 2);

    // Unknown children of an element are not read, and do no harm.
    EXPECT_TRUE(Load("<Gauge><Element><Whatever/><Position X='5'/></Element></Gauge>"));
    // An unknown child inside an element is skipped and the load succeeds.
    EXPECT_EQ(Element(0).positionX, 5);
}

TEST_F(GaugeFileTest, ASecondBackgroundKeepsTheFirstPictureButItsSizesCount) {
    // The second Image keeps the first picture (width 32) but replaces the sizes with
    // 100,100,100,100. So the first element, already read at scale 2, has X 160, while the second
    // keeps X 80.
    ASSERT_TRUE(
        Load("<Gauge><Image Name='back.bmp' ImageSizes='160,160,320,320'/>"
             "<Element><Position X='80' Y='40'/></Element>"
             "<Image Name='back2.bmp' ImageSizes='100,100,100,100'/>"
             "<Element><Position X='80' Y='40'/></Element></Gauge>"));
    EXPECT_EQ(document_->background.Width(), 32);
    EXPECT_EQ(document_->hiresWidth, 100);
    EXPECT_EQ(Element(0).positionX, 160);
    EXPECT_EQ(Element(1).positionX, 80);
    EXPECT_EQ(Element(1).gaugeWidth, 32);

    // An element before any background has no gauge size; one without a
    // picture name gets no picture but keeps its flag.
    ASSERT_TRUE(Load("<Gauge><Element><Image/><MaskImage Name=''/></Element><Image/></Gauge>"));
    // No background has been read yet, so the element's gauge size is 0 by 0.
    EXPECT_EQ(Element(0).gaugeWidth, 0);
    EXPECT_EQ(Element(0).gaugeHeight, 0);
    EXPECT_TRUE(Element(0).hasImage);
    EXPECT_FALSE(Element(0).image.HasBitmap());
    EXPECT_TRUE(Element(0).hasMask);
    EXPECT_FALSE(Element(0).mask.HasBitmap());
    // An Image with no Name gives no background, and a root without a Name attribute leaves name
    // empty.
    EXPECT_FALSE(document_->background.HasBitmap());
    EXPECT_EQ(document_->name, L"");
}

TEST_F(GaugeFileTest, ImageSizesAreTakenApartFromTheRight) {
    struct Case {
        const char* sizes;
        int32_t loresWidth, loresHeight, hiresWidth, hiresHeight;
    };
    // Fields are taken from the right: the last is hiresHeight, then hiresWidth, then loresHeight.
    // loresWidth gets whatever lies left of those, read up to its first non-digit, and fields that
    // are not reached stay 0. So "1,2,3" gives 1,0,2,3, and "9,1,2,3,4" gives loresWidth 9. Values
    // out of range clamp to the int32 limits, "0x10" reads as 0 and "1.9" as 1.
    const Case cases[] = {
        {"160,160,320,320", 160, 160, 320, 320},
        {" 12abc, 5 ,6,+7", 12, 5, 6, 7},
        {"1,2,3", 1, 0, 2, 3},  // fewer commas: the fields reached, from the right
        {"1,2", 1, 0, 0, 2},
        {"7", 7, 0, 0, 0},
        {"", 0, 0, 0, 0},
        {"9,1,2,3,4", 9, 2, 3, 4},  // the rest before the third comma from the right
        {"99999999999,-99999999999,0x10,1.9", 2147483647, -2147483647 - 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizes);
        // Each case loads a new file; only the background's ImageSizes change.
        ASSERT_TRUE(Load(std::string("<Gauge><Image Name='back.bmp' ImageSizes='") + c.sizes +
                         "'/></Gauge>"));
        EXPECT_EQ(document_->loresWidth, c.loresWidth);
        EXPECT_EQ(document_->loresHeight, c.loresHeight);
        EXPECT_EQ(document_->hiresWidth, c.hiresWidth);
        EXPECT_EQ(document_->hiresHeight, c.hiresHeight);
    }
    // Without ImageSizes nothing is scaled.
    ASSERT_TRUE(
        Load("<Gauge><Image Name='back.bmp'/><Element><Position X='80' Y='40'/>"
             "</Element></Gauge>"));
    // With no ImageSizes all four sizes are 0 and the position 80 stays unscaled.
    EXPECT_EQ(document_->loresWidth, 0);
    EXPECT_EQ(Element(0).positionX, 80);
}

TEST_F(GaugeFileTest, NumbersAreReadAsTheCLibraryReadsThem) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* text;
        int32_t position;
        float minimum;
    };
    // The minimum is read as strtod reads text: leading space and a sign are allowed, trailing
    // text is ignored, and hex is accepted. The position takes the same value truncated toward
    // zero: 12.5 gives 12, -3.9 gives -3, 1e2 gives 100. The infinite 1e40 ends as INT32_MIN.
    const Case cases[] = {
        {" 12.5abc", 12, 12.5f}, {"", 0, 0.0f},
        {"abc", 0, 0.0f},        {"-3.9", -3, -3.9f},
        {"1e2", 100, 100.0f},    {"\t+7", 7, 7.0f},
        {"0x10", 16, 16.0f},     {"1e40", INT32_MIN, kInfinity},
        {".5", 0, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(Load(std::string("<Gauge><Element><Position X='") + c.text + "' Y='" + c.text +
                         "'/><Shift><Value Minimum='" + c.text + "'/></Shift></Element></Gauge>"));
        EXPECT_EQ(Element(0).positionX, c.position);
        EXPECT_EQ(Element(0).positionY, c.position);
        EXPECT_EQ(Element(0).shiftMin, c.minimum);
        EXPECT_TRUE(Element(0).hasShiftMin);
    }
    // A missing attribute counts as 0, a missing Scale attribute too.
    ASSERT_TRUE(Load("<Gauge><Element><Position/><Shift><Scale X='3'/></Shift></Element></Gauge>"));
    EXPECT_EQ(Element(0).positionX, 0);
    EXPECT_EQ(Element(0).shiftScaleX, 3.0f);
    EXPECT_EQ(Element(0).shiftScaleY, 0.0f);
    EXPECT_FALSE(Element(0).hasShift);
}

TEST_F(GaugeFileTest, NonlinearityItemsGiveTheirDirectionFromThePosition) {
    // Sizes 100 to 200 double positions. Angles are taken clockwise from straight up around the
    // element's position: above 0, right 90, below 180, left 270. A point on the position gives 0.
    // A Degrees item uses that angle as given. NotAnItem is skipped, and items from Image, Rotate
    // and Shift all go into one list in that order.
    ASSERT_TRUE(
        Load("<Gauge><Image Name='back.bmp' ImageSizes='100,100,200,200'/><Element>"
             "<Position X='50' Y='50'/>"
             "<Image Name='needle.bmp'><Nonlinearity>"
             "<Item Value='0' X='50' Y='25'/>"  // above
             "<Item Value='1' X='75' Y='50'/>"  // right
             "<Item Value='2' X='50' Y='75'/>"  // below
             "<Item Value='3' X='25' Y='50'/>"  // left
             "<Item Value='4' X='75' Y='25'/>"  // above right
             "<Item Value='5' X='75' Y='75'/>"  // below right
             "<Item Value='6' X='25' Y='75'/>"  // below left
             "<Item Value='7' X='25' Y='25'/>"  // above left
             "<Item Value='8' X='50' Y='50'/>"  // on the position
             "<Item Value='9' Degrees='123.5' X='0' Y='0'/>"
             "<NotAnItem Value='10'/>"
             "</Nonlinearity></Image>"
             "<Rotate><Nonlinearity><Item Value='11' X='50' Y='0'/></Nonlinearity></Rotate>"
             "<Shift><Nonlinearity><Item Value='12' X='100' Y='50'/></Nonlinearity></Shift>"
             "</Element></Gauge>"));
    const auto& points = Element(0).nonlinearity;
    ASSERT_EQ(points.size(), 12u);
    const float angles[] = {0, 90, 180, 270, 45, 135, 225, 315, 0, 123.5f, 0, 90};
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(points[i].angle, angles[i], 1e-3);
    }
    EXPECT_EQ(points[1].value, 1.0f);
    // The item at 75,50 is doubled to 150,100.
    EXPECT_EQ(points[1].x, 150.0f);  // scaled, as the position is
    EXPECT_EQ(points[1].y, 100.0f);
    EXPECT_EQ(points[9].value, 9.0f);
    // An item with Degrees keeps its point at 0,0.
    EXPECT_EQ(points[9].x, 0.0f);  // a Degrees item has no point
    EXPECT_EQ(points[11].value, 12.0f);

    // The position as it stands when the item is read: a later Position is
    // not used.
    ASSERT_TRUE(
        Load("<Gauge><Element><Image><Nonlinearity><Item X='0' Y='-10'/><Item X='10' Y='0'/>"
             "</Nonlinearity></Image><Position X='100' Y='100'/></Element></Gauge>"));
    // When the items are read the position is still 0,0, so (0,-10) lies straight above at 0 and
    // (10,0) to the right at 90. From the later 100,100, both would lie up and to the left.
    ASSERT_EQ(Element(0).nonlinearity.size(), 2u);
    EXPECT_NEAR(Element(0).nonlinearity[0].angle, 0.0f, 1e-3);
    EXPECT_NEAR(Element(0).nonlinearity[1].angle, 90.0f, 1e-3);
}

TEST_F(GaugeFileTest, OtherRootsAndUnreadableFilesFailWithTheirReason) {
    struct Case {
        const char* xml;
        const wchar_t* reason;  // the start of it
    };
    // Each reason is checked only for how it begins.
    const Case cases[] = {
        {"<Panel><Element/></Panel>", L"The root element Panel is neither Gauge nor"},
        {"<Gauge><Element></Gauge>", L"The file cannot be read: "},
        {"<!DOCTYPE Gauge><Gauge/>", L"The file cannot be read: "},
        {"", L"The file cannot be read: "},
        {"<Gauge><Element/><Knob/><Dial/></Gauge>",
         L"Gauge holds an element it does not know: Knob."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        Write("gauge.xml", c.xml);
        GaugeDocument document;
        std::wstring reason;
        EXPECT_FALSE(document.Load(PathOf("gauge.xml"), &store_, &reason));
        // rfind starting at position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << std::string(reason.begin(), reason.end());
        // Only a tree too deep is called one.
        EXPECT_EQ(reason.find(L"nest deeper"), std::wstring::npos);
    }
    // A wrong root builds no element at all.
    EXPECT_FALSE(Load("<Panel><Element/></Panel>"));
    EXPECT_TRUE(document_->elements.empty());
    GaugeDocument missing;
    std::wstring reason;
    EXPECT_FALSE(missing.Load(PathOf("missing.xml"), &store_, &reason));
    // The reason for a missing file carries the error code as a hexadecimal number.
    EXPECT_NE(reason.find(L"0x80070002"), std::wstring::npos);
    std::string deep;
    // One level more than kMaxXmlTreeDepth; only this failure gives the depth reason, with the
    // limit in its text.
    for (size_t i = 0; i < kMaxXmlTreeDepth + 1; ++i)
        deep += "<Gauge>";
    for (size_t i = 0; i < kMaxXmlTreeDepth + 1; ++i)
        deep += "</Gauge>";
    Write("deep.xml", deep);
    EXPECT_FALSE(missing.Load(PathOf("deep.xml"), &store_, &reason));
    EXPECT_NE(reason.find(L"nest deeper than 128"), std::wstring::npos);
    // Any letter case of the root.
    EXPECT_TRUE(Load("<gauge/>"));
    // The newer root is matched in any letter case too.
    EXPECT_TRUE(Load("<simbase.document/>"));
}

// ---- The newer dialect ----

TEST_F(GaugeFileTest, NewerDialectIsReadUnscaledFromTheFilesFolder) {
    // In the newer dialect, positions, Axis and Scale are "x,y" text, and limits and the script
    // are children of Expression. Visibility and Rotation take the place of Visible and Rotate.
    // ImageSizes is ignored, Other is skipped and MouseArea adds no element.
    ASSERT_TRUE(Load(
        "<SimBase.Document Type='AceXML' id='x'>\n"
        "  <Descr>AceXML Document</Descr>\n"
        "  <SimGauge.Gauge id='Gauge'>\n"
        "    <FloatPosition>0.000,0.000</FloatPosition>\n"
        "    <Image Name='face.bmp' ImageSizes='1,1,2,2'/>\n"
        "    <Element>\n"
        "      <FloatPosition> 12.7, 30.2 </FloatPosition>\n"
        "      <Visibility>(A:sim/on,bool)</Visibility>\n"
        "      <MaskImage Name='hand.bmp'><Axis>1.5,2.5</Axis></MaskImage>\n"
        "      <Image Name='hand.bmp' Alpha='Yes'><Axis>3,4</Axis><Axis>5.5,6.5</Axis></Image>\n"
        "      <Shift><Scale>2,3</Scale><Expression><Minimum>-1</Minimum><Maximum> 9.5</Maximum>"
        "<Script>(A:sim/shift,feet) 2 &lt;</Script></Expression></Shift>\n"
        "      <Rotation><Expression><Minimum>5</Minimum></Expression></Rotation>\n"
        "    </Element>\n"
        "    <MouseArea/>\n"
        "    <Element><FloatPosition>7</FloatPosition></Element>\n"
        "  </SimGauge.Gauge>\n"
        "  <Other><Element/></Other>\n"
        "</SimBase.Document>\n"));
    const GaugeDocument& d = *document_;
    EXPECT_EQ(d.name, L"");
    // Pictures come from the gauge file's own folder, not 1024.
    EXPECT_EQ(d.imageFolder, folder_.Path().wstring());
    EXPECT_EQ(d.background.Width(), 20);
    EXPECT_EQ(d.hiresWidth, 0);
    EXPECT_EQ(d.loresWidth, 0);
    ASSERT_EQ(d.elements.size(), 2u);
    const GaugeElement& e = Element(0);
    // 12.7 and 30.2 are truncated to 12 and 30 and not scaled.
    EXPECT_EQ(e.positionX, 12);
    EXPECT_EQ(e.positionY, 30);
    EXPECT_EQ(e.gaugeWidth, 20);
    EXPECT_EQ(e.gaugeHeight, 10);
    EXPECT_TRUE(e.hasVisible);
    EXPECT_EQ(e.visibleScript, L"(A:sim/on,bool)");
    EXPECT_TRUE(e.mask.HasBitmap());
    EXPECT_EQ(e.mask.axisX, 1.5f);
    EXPECT_EQ(e.mask.axisY, 2.5f);
    EXPECT_TRUE(e.image.HasBitmap());
    EXPECT_EQ(e.image.axisX, 5.5f);
    EXPECT_EQ(e.image.axisY, 6.5f);
    EXPECT_FALSE(e.image.alpha);  // no alpha in this dialect
    EXPECT_TRUE(e.hasShift);
    EXPECT_EQ(e.shiftScript, L"(A:sim/shift,feet) 2 <");
    EXPECT_TRUE(e.hasShiftMin);
    EXPECT_EQ(e.shiftMin, -1.0f);
    EXPECT_EQ(e.shiftMax, 9.5f);
    EXPECT_EQ(e.shiftScaleX, 2.0f);
    EXPECT_EQ(e.shiftScaleY, 3.0f);
    // An Expression without Script: present, with an empty script.
    EXPECT_TRUE(e.hasRotate);
    EXPECT_EQ(e.rotateScript, L"");
    EXPECT_TRUE(e.hasRotateMin);
    EXPECT_EQ(e.rotateMin, 5.0f);
    EXPECT_FALSE(e.hasRotateMax);
    // One number and no comma: x, and y 0.
    EXPECT_EQ(Element(1).positionX, 7);
    EXPECT_EQ(Element(1).positionY, 0);
    // Only two variables: the rotation's empty script adds none.
    EXPECT_EQ(store_.count, 2);
    EXPECT_EQ(store_.IndexOf(L"sim/on", L"bool"), 0);
    EXPECT_EQ(store_.IndexOf(L"sim/shift", L"feet"), 1);
}

// ---- Button events ----

TEST_F(GaugeFileTest, TheFirstButtonEventOfAnIdWins) {
    GaugeDocument document;
    // A later event with an id already present is dropped; ids keep the order they were first
    // added in.
    document.AddButtonEvent(3, L"NAV", L"sim/radios/nav1_standy_flip", 3, true);
    document.AddButtonEvent(1, L"COM", L"F1", 1, false);
    document.AddButtonEvent(3, L"Other", L"x", 5, false);
    ASSERT_EQ(document.buttonEvents.size(), 2u);
    const GaugeButtonEvent& first = document.buttonEvents[0];
    EXPECT_EQ(first.id, 3);
    EXPECT_EQ(first.label, L"NAV");
    EXPECT_EQ(first.action, L"sim/radios/nav1_standy_flip");
    EXPECT_EQ(first.kind, 3);
    EXPECT_TRUE(first.flag);
    // Weight and colour are not passed in, so 400 and 0xFFFFFF are what AddButtonEvent sets
    // itself.
    EXPECT_EQ(first.weight, 400);
    EXPECT_EQ(first.colour, 0xFFFFFFu);
    EXPECT_EQ(document.buttonEvents[1].id, 1);
}

}  // namespace
}  // namespace Orv
