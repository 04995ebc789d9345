// What every backend of the XML and COM ports must do: the DOM document
// behaviour that the configuration readers rely on.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com.h"
#include "platform/xml.h"
#include "tests/ports/port_test_support.h"

namespace Orv::Platform {
namespace {

// Keeps each character below 0x80 as its byte and writes '?' for any other, so trace and failure
// messages stay plain ASCII; tests compare the narrowed forms first for a readable message, then
// the wide forms exactly.
std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// A folder of its own for the files of a test.
class TempFolder : public PortTest::TempFolder {
public:
    // Passes the prefix "orv-xml" to the shared helper; the tests write files through Native()
    // with std::ofstream and give File() paths to the port.
    TempFolder() : PortTest::TempFolder("orv-xml") {}
};

// Each test gets COM on its own thread and a fresh document in doc_, set up as the configuration
// readers set one up; TearDown releases the document before it uninitialises COM.
class XmlConformance : public ::testing::Test {
protected:
    void SetUp() override {
        // Any success code is accepted here, including the S_FALSE that a repeated initialisation
        // on a thread gives (see DocumentsNeedComOnTheCallingThread); a failure ends SetUp before
        // comInitialised_ is set.
        ASSERT_FALSE(Failed(Com().InitializeCom()));
        comInitialised_ = true;
        doc_ = NewDocument();
        ASSERT_TRUE(doc_);
    }
    void TearDown() override {
        // The document is released while COM is still initialised, before the UninitializeCom that
        // balances SetUp.
        doc_.reset();
        if (comInitialised_)
            Com().UninitializeCom();
    }

    // A document set up as the configuration readers set it up.
    static std::unique_ptr<IXmlDocument> NewDocument() {
        std::unique_ptr<IXmlDocument> doc;
        int32_t hr = Xml().CreateDocument(&doc);
        EXPECT_EQ(hr, kSOk);
        // If creation failed, the EXPECT above has recorded it and null is returned; SetUp then
        // stops at ASSERT_TRUE(doc_), and other callers dereference the result.
        if (!doc)
            return doc;
        // Synchronous loads, no validation and no resolving of externals: every document in these
        // tests gets the same three settings, including the second documents some tests make.
        EXPECT_EQ(doc->SetAsync(false), kSOk);
        EXPECT_EQ(doc->SetValidateOnParse(false), kSOk);
        EXPECT_EQ(doc->SetResolveExternals(false), kSOk);
        return doc;
    }

    // An ASSERT in a helper returns only from the helper, so a caller keeps running after a failed
    // load; the parser's reason is printed with the failure.
    void LoadText(const std::wstring& text) {
        bool loaded = false;
        ASSERT_EQ(doc_->LoadXml(text, &loaded), kSOk) << Narrow(doc_->GetParseError().reason);
        ASSERT_TRUE(loaded);
    }

    // Expects S_OK, so a selection that matches nothing (S_FALSE) is reported here; the node is
    // then null, and callers check it with ASSERT_TRUE before use.
    XmlNode Single(const std::wstring& xpath) {
        XmlNode node;
        EXPECT_EQ(doc_->SelectSingleNode(xpath, &node), kSOk) << Narrow(xpath);
        return node;
    }

    std::wstring Text(const XmlNode& node) {
        // Starts as "junk" so that a GetText which succeeds without writing the string shows up as
        // a mismatch instead of passing as empty.
        std::wstring text = L"junk";
        EXPECT_EQ(node->GetText(&text), kSOk);
        return text;
    }

    // Node names in list order; Item(i) is taken as non-null for each i below Length().
    static std::vector<std::wstring> Names(const XmlNodeList& list) {
        std::vector<std::wstring> names;
        for (size_t i = 0; i < list.Length(); ++i)
            names.push_back(list.Item(i)->NodeName());
        return names;
    }

    std::unique_ptr<IXmlDocument> doc_;
    // Set only after InitializeCom succeeds, so TearDown undoes exactly the initialisation that
    // SetUp made.
    bool comInitialised_ = false;
};

// Three WapProgramming sections with Ids ABC, XYZ and the empty string; ABC has two Lense elements
// with a comment between them, and its second Assignment has a leading blank that GetText drops.
const wchar_t kProgramming[] =
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    L"<Profiles>\n"
    L"  <Wap>\n"
    L"    <WapProgramming Id=\"ABC\">\n"
    L"      <Lense><Id>EngineFire</Id><Colour>Red</Colour><Assignment>5</Assignment></Lense>\n"
    L"      <!-- the gear -->\n"
    L"      <Lense><Id>GearUnsafe</Id><Colour>Amber</Colour><Assignment> 7</Assignment></Lense>\n"
    L"    </WapProgramming>\n"
    L"    <WapProgramming Id=\"XYZ\">\n"
    L"      <Lense><Id>BeaconLight</Id></Lense>\n"
    L"    </WapProgramming>\n"
    L"    <WapProgramming Id=\"\"><Lense><Id>NoSerial</Id></Lense></WapProgramming>\n"
    L"  </Wap>\n"
    L"</Profiles>\n";

TEST_F(XmlConformance, SelectsNodeListsAndSingleNodesWithAttributePredicates) {
    LoadText(kProgramming);

    XmlNodeList lenses;
    // The predicate compares the attribute exactly; the comment between the two lenses is no Lense
    // element, so the list holds two nodes.
    ASSERT_EQ(doc_->SelectNodes(L"//Wap/WapProgramming[@Id='ABC']/Lense", &lenses), kSOk);
    ASSERT_EQ(lenses.Length(), 2u);
    // An index past the end gives null rather than failing.
    EXPECT_EQ(lenses.Item(2), nullptr);
    XmlNodeList children;
    ASSERT_EQ(lenses.Item(1)->GetChildNodes(&children), kSOk);
    EXPECT_EQ(Names(children), (std::vector<std::wstring>{L"Id", L"Colour", L"Assignment"}));
    EXPECT_EQ(Text(children.Item(0)), L"GearUnsafe");
    // " 7" in the source comes back as "7": an element's text loses white space at its ends (see
    // TextOfNodes).
    EXPECT_EQ(Text(children.Item(2)), L"7");

    // Relative to a selected node, and the empty serial.
    XmlNodeList ids;
    ASSERT_EQ(lenses.Item(0)->SelectNodes(L"Id", &ids), kSOk);
    ASSERT_EQ(ids.Length(), 1u);
    EXPECT_EQ(Text(ids.Item(0)), L"EngineFire");
    // An empty literal selects the section whose Id is present and empty.
    XmlNode empty = Single(L"//Wap/WapProgramming[@Id='']/Lense/Id");
    ASSERT_TRUE(empty);
    EXPECT_EQ(Text(empty), L"NoSerial");

    // No match: an empty list, S_FALSE and null.
    ASSERT_EQ(doc_->SelectNodes(L"//Wap/WapProgramming[@Id='abc']/Lense", &lenses), kSOk);
    // Attribute values compare with case: 'abc' matches nothing, and the reused list is emptied
    // rather than left holding the two lenses from before.
    EXPECT_EQ(lenses.Length(), 0u);
    // none starts as the document node, so the check below sees SelectSingleNode write null on no
    // match, along with S_FALSE.
    XmlNode none = doc_->Root();
    EXPECT_EQ(doc_->SelectSingleNode(L"//Gdp", &none), kSFalse);
    EXPECT_EQ(none, nullptr);

    // Every child element, and attributes as nodes.
    XmlNodeList sections;
    // * takes element children only: the three WapProgramming sections.
    ASSERT_EQ(doc_->SelectNodes(L"//Profiles/Wap/*", &sections), kSOk);
    EXPECT_EQ(sections.Length(), 3u);
    XmlNodeList attributes;
    ASSERT_EQ(doc_->SelectNodes(L"//WapProgramming/@Id", &attributes), kSOk);
    // Attributes are returned as nodes in document order, so Item(1) is the Id of the XYZ section,
    // and an attribute node's text is its value.
    ASSERT_EQ(attributes.Length(), 3u);
    EXPECT_EQ(attributes.Item(1)->NodeType(), XmlNodeType::Attribute);
    EXPECT_EQ(attributes.Item(1)->NodeName(), L"Id");
    EXPECT_EQ(Text(attributes.Item(1)), L"XYZ");
}

TEST_F(XmlConformance, BadExpressionsFail) {
    LoadText(kProgramming);
    // Syntax errors, an empty expression, and expressions whose value is a number or a string
    // rather than a node-set: each fails both kinds of selection.
    for (const wchar_t* xpath : {L"//Wap[", L"//Wap/WapProgramming[@Id='ABC]", L"count(//Lense)",
                                 L"string(//Id)", L"", L"1 + 1"}) {
        XmlNodeList list;
        EXPECT_TRUE(Failed(doc_->SelectNodes(xpath, &list))) << Narrow(xpath);
        // Even on failure the list is empty and the node null, so a caller that ignores the result
        // finds nothing to walk.
        EXPECT_EQ(list.Length(), 0u);
        XmlNode node;
        EXPECT_TRUE(Failed(doc_->SelectSingleNode(xpath, &node))) << Narrow(xpath);
        EXPECT_EQ(node, nullptr);
    }
}

TEST_F(XmlConformance, XPathLiteralsSelectAnyValue) {
    const std::wstring values[] = {L"ABC",  L"",   L"O'Neil",   L"say \"hi\"", L"it's \"x\"",
                                   L"'\"'", L"''", L"a'b'c\"d", L"\"'"};
    // Each value goes into a double-quoted attribute with only the double quote escaped as &quot;;
    // apostrophes stand as they are inside double quotes.
    std::wstring xml = L"<List>";
    for (size_t i = 0; i < std::size(values); ++i) {
        std::wstring escaped;
        for (wchar_t c : values[i])
            escaped += c == L'"' ? std::wstring(L"&quot;") : std::wstring(1, c);
        xml += L"<Gdp Serial=\"" + escaped + L"\" Name=\"g" + std::to_wstring(i) + L"\"/>";
    }
    LoadText(xml + L"</List>");
    for (size_t i = 0; i < std::size(values); ++i) {
        // XPathLiteral has to quote any value, including both quote kinds together, and the
        // literal it builds must select exactly the one Gdp whose Name records its index.
        std::wstring xpath = L"//List/Gdp[@Serial=" + XPathLiteral(values[i]) + L"]";
        XmlNodeList list;
        ASSERT_EQ(doc_->SelectNodes(xpath, &list), kSOk) << Narrow(xpath);
        ASSERT_EQ(list.Length(), 1u) << Narrow(xpath);
        std::wstring name;
        EXPECT_EQ(list.Item(0)->GetAttribute(L"Name", &name), kSOk);
        EXPECT_EQ(name, L"g" + std::to_wstring(i)) << Narrow(xpath);
    }
    // Worked example: a'b"c is split at the apostrophe: 'a' in apostrophes, the apostrophe itself
    // in double quotes, then 'b"c' in apostrophes because it holds only a double quote.
    EXPECT_EQ(XPathLiteral(L"a'b\"c"), L"concat('a', \"'\", 'b\"c')");
}

TEST_F(XmlConformance, ChildNodesKeepCommentsAndDropWhiteSpaceOnlyText) {
    // Without preserved white space, whitespace-only text between children is dropped, but the run
    // holding "text" stays, and a CDATA section stays even when it holds only a blank.
    LoadText(
        L"<Root>\n  <!-- note -->\n  <A/>\n  text <![CDATA[ <raw> ]]>\n  <?pi data?>\n"
        L"  <![CDATA[ ]]>\n</Root>");
    XmlNode root;
    ASSERT_EQ(doc_->GetDocumentElement(&root), kSOk);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->NodeType(), XmlNodeType::Element);
    XmlNodeList children;
    ASSERT_EQ(root->GetChildNodes(&children), kSOk);
    EXPECT_EQ(Names(children),
              (std::vector<std::wstring>{L"#comment", L"A", L"#text", L"#cdata-section", L"pi",
                                         L"#cdata-section"}));
    const XmlNodeType types[] = {XmlNodeType::Comment,
                                 XmlNodeType::Element,
                                 XmlNodeType::Text,
                                 XmlNodeType::CDataSection,
                                 XmlNodeType::ProcessingInstruction,
                                 XmlNodeType::CDataSection};
    // Bounded by both counts, so a list that is too short or too long fails on the names above
    // instead of calling Item out of range.
    for (size_t i = 0; i < children.Length() && i < std::size(types); ++i)
        EXPECT_EQ(children.Item(i)->NodeType(), types[i]) << i;
    // Root() is the document node, one level above the element that GetDocumentElement gives.
    EXPECT_EQ(doc_->Root()->NodeType(), XmlNodeType::Document);
    EXPECT_EQ(doc_->Root()->NodeName(), L"#document");

    // Preserved white space keeps every text node.
    auto preserving = NewDocument();
    // With white space preserved, each whitespace-only run becomes a #text node of its own: five
    // children here, where a default document would have only the comment and A.
    ASSERT_EQ(preserving->SetPreserveWhiteSpace(true), kSOk);
    bool loaded = false;
    ASSERT_EQ(preserving->LoadXml(L"<R>\n <!--c-->\n <A/>\n</R>", &loaded), kSOk);
    XmlNode preservedRoot;
    ASSERT_EQ(preserving->GetDocumentElement(&preservedRoot), kSOk);
    ASSERT_EQ(preservedRoot->GetChildNodes(&children), kSOk);
    EXPECT_EQ(Names(children),
              (std::vector<std::wstring>{L"#text", L"#comment", L"#text", L"A", L"#text"}));
    ASSERT_EQ(preserving->LoadXml(L"<R>\n <A> x </A>\n</R>", &loaded), kSOk);
    ASSERT_EQ(preserving->GetDocumentElement(&preservedRoot), kSOk);
    std::wstring text;
    EXPECT_EQ(preservedRoot->GetText(&text), kSOk);
    // Worked example: the text is "\n " before A, A's " x ", and "\n" after it, joined as they
    // stand and with nothing trimmed.
    EXPECT_EQ(text, L"\n  x \n");
}

TEST_F(XmlConformance, TextOfNodes) {
    struct Case {
        const wchar_t* xml;
        const wchar_t* xpath;
        const wchar_t* text;
    };
    // The end white space of the whole result is trimmed, but inside it text stays as it stands: "
    // x ", " y ", " z " give "x  y  z". A dropped whitespace-only node between two pieces counts
    // as one blank ("x " then "y" gives "x  y"). Comments and processing instructions add nothing.
    // CDATA, attribute, comment and no-break-space content keep their blanks.
    const Case cases[] = {
        {L"<a>Red</a>", L"/a", L"Red"},
        {L"<a>  Red  </a>", L"/a", L"Red"},
        {L"<a>\n\t 7a \r\n</a>", L"/a", L"7a"},
        {L"<a>one  two</a>", L"/a", L"one  two"},
        {L"<a/>", L"/a", L""},
        {L"<a>   </a>", L"/a", L""},
        {L"<a>x<!-- c -->y</a>", L"/a", L"xy"},
        {L"<a><b>x</b><c>y</c></a>", L"/a", L"xy"},
        {L"<a>\n  <b>x</b>\n  <c>y</c>\n</a>", L"/a", L"x y"},
        {L"<a> x <b> y </b> z </a>", L"/a", L"x  y  z"},
        {L"<a>x<b> y</b></a>", L"/a", L"x y"},
        {L"<a>x  <b></b>  y</a>", L"/a", L"x    y"},
        // Dropped white space between pieces: one blank.
        {L"<a>x<b> </b>y</a>", L"/a", L"x y"},
        {L"<a>x<c>  </c><d>  </d>y</a>", L"/a", L"x y"},
        {L"<a><b>x</b>\n<c/>\n<d>y</d></a>", L"/a", L"x y"},
        {L"<a>x<!--c-->\n<b>y</b></a>", L"/a", L"x y"},
        {L"<a>x <c> </c>y</a>", L"/a", L"x  y"},
        {L"<a><b> </b>x<b/>\n</a>", L"/a", L"x"},
        {L"<a>x <!--c--> y</a>", L"/a", L"x  y"},
        {L"<a>x\n<!--c-->\ny</a>", L"/a", L"x\n\ny"},
        {L"<a>x <?p d?> y</a>", L"/a", L"x  y"},
        {L"<a> <![CDATA[ c ]]> </a>", L"/a", L" c "},
        {L"<a>x<![CDATA[  ]]>y</a>", L"/a", L"x  y"},
        {L"<a>\u00a0x\u00a0</a>", L"/a", L"\u00a0x\u00a0"},
        {L"<a xml:space='preserve'> x <b> y </b> </a>", L"/a", L" x  y  "},
        {L"<a>x<b>y</b>z</a>", L"/", L"xyz"},
        {L"<a> t </a>", L"/a/text()", L"t"},
        {L"<a><?p  some data ?></a>", L"/a/processing-instruction()", L"some data "},
        {L"<a>x <b>y</b></a>", L"/a", L"x y"},
        {L"<a><![CDATA[ raw ]]></a>", L"/a", L" raw "},
        {L"<a>1 &lt; 2 &amp; &#x41;</a>", L"/a", L"1 < 2 & A"},
        {L"<a><!-- only --></a>", L"/a/comment()", L" only "},
        {L"<a k=' v '/>", L"/a/@k", L" v "},
        {L"<a>caf\u00e9 \u6771</a>", L"/a", L"caf\u00e9 \u6771"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.xml));
        // LoadText reuses doc_, so each case's document replaces the one before it.
        LoadText(c.xml);
        XmlNode node = Single(c.xpath);
        ASSERT_TRUE(node);
        // The narrowed comparison gives a readable failure message; the wide one then checks the
        // characters above 0x7F that Narrow turns into '?'.
        EXPECT_EQ(Narrow(Text(node)), Narrow(c.text));
        EXPECT_EQ(Text(node), c.text);
    }
}

TEST_F(XmlConformance, AttributesPresentAndAbsent) {
    LoadText(
        L"<GaugeList><Gauge File='a.xml' Empty='' Tab='x&#9;y'><B Id='3'/></Gauge></GaugeList>");
    XmlNode gauge = Single(L"//GaugeList/Gauge");
    ASSERT_TRUE(gauge);
    // "junk" shows that a successful GetAttribute overwrites the value.
    std::wstring value = L"junk";
    EXPECT_EQ(gauge->GetAttribute(L"File", &value), kSOk);
    EXPECT_EQ(value, L"a.xml");
    EXPECT_EQ(gauge->GetAttribute(L"Empty", &value), kSOk);
    EXPECT_EQ(value, L"");
    EXPECT_EQ(gauge->GetAttribute(L"Tab", &value), kSOk);
    // &#9; is a character reference, so it stays a tab, where a literal tab in the value would be
    // normalised to a blank.
    EXPECT_EQ(value, L"x\ty");
    value = L"junk";
    // Attribute names compare with case: "file" is absent, which gives S_FALSE and sets the value
    // to empty instead of leaving the old one.
    EXPECT_EQ(gauge->GetAttribute(L"file", &value), kSFalse);
    EXPECT_EQ(value, L"");
    EXPECT_EQ(gauge->GetAttribute(L"Missing", &value), kSFalse);

    // Not an element.
    XmlNodeList children;
    LoadText(L"<a>text</a>");
    ASSERT_EQ(Single(L"/a")->GetChildNodes(&children), kSOk);
    ASSERT_EQ(children.Length(), 1u);
    // On a text node or on the document node, GetAttribute fails outright rather than reporting
    // the attribute absent.
    EXPECT_TRUE(Failed(children.Item(0)->GetAttribute(L"x", &value)));
    EXPECT_TRUE(Failed(doc_->Root()->GetAttribute(L"x", &value)));
}

TEST_F(XmlConformance, NotWellFormedInputFailsAndLeavesAnEmptyDocument) {
    // Empty input, plain text, unclosed and mismatched tags, two document elements, a repeated
    // attribute, an undefined entity, a control character, and two document type declarations.
    const wchar_t* inputs[] = {
        L"",
        L"just text",
        L"<a>",
        L"<a></b>",
        L"<a/><b/>",
        L"<a x='1' x='2'/>",
        L"<a>&undefined;</a>",
        L"<a>\u0001</a>",
        L"<!DOCTYPE a [<!ENTITY e 'boom'>]><a>&e;</a>",
        L"<!DOCTYPE a SYSTEM 'http://localhost:1/a.dtd'><a/>",
        L"<?xml version='1.0'?><a><b></a>",
    };
    for (const wchar_t* input : inputs) {
        SCOPED_TRACE(Narrow(input));
        // A good document is loaded first, so each case shows that a failed load leaves no
        // document element behind, not the previous one.
        LoadText(L"<Previous/>");
        bool loaded = true;
        // A parse failure returns S_FALSE with loaded false; the failing code and its reason are
        // found only through GetParseError.
        EXPECT_EQ(doc_->LoadXml(input, &loaded), kSFalse);
        EXPECT_FALSE(loaded);
        XmlParseError error = doc_->GetParseError();
        EXPECT_TRUE(Failed(error.errorCode)) << std::hex << error.errorCode;
        EXPECT_FALSE(error.reason.empty());
        XmlNode root;
        EXPECT_EQ(doc_->GetDocumentElement(&root), kSFalse);
        XmlNodeList list;
        EXPECT_EQ(doc_->SelectNodes(L"//*", &list), kSOk);
        EXPECT_EQ(list.Length(), 0u);
    }

    // The line of the fault, for the trace, where the parser tells it.
    bool loaded = true;
    EXPECT_EQ(doc_->LoadXml(L"<a>\n<b>\n</c>\n</a>", &loaded), kSFalse);
    int32_t line = doc_->GetParseError().line;
    // The mismatched end tag stands on the third line of the input; 0 is accepted for a parser
    // that reports no line.
    EXPECT_TRUE(line == 3 || line == 0) << line;
    // A good load clears the error.
    LoadText(L"<a/>");
    // After a good load, errorCode is 0: the earlier error is not kept.
    EXPECT_EQ(doc_->GetParseError().errorCode, 0);
}

TEST_F(XmlConformance, LoadsFilesAndFailsForMissingOnes) {
    TempFolder folder;
    {
        // The streams live in this block, so each file is closed and its bytes written before Load
        // reads it.
        std::ofstream out(folder.Native("WapProgramming.xml"), std::ios::binary);
        // UTF-8 with a byte order mark, CRLF line ends and a two-byte character in the Id.
        out << "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "<Wap><WapProgramming Id=\"S1\"><Lense><Id>Caf\xC3\xA9</Id></Lense>"
               "</WapProgramming></Wap>\r\n";
        std::ofstream latin(folder.Native("latin.xml"), std::ios::binary);
        // The encoding declaration decides how the single byte after "caf" is read; read as
        // ISO-8859-1 it gives é.
        latin << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>";
        std::ofstream bad(folder.Native("bad.xml"), std::ios::binary);
        // WapProgramming is never closed.
        bad << "<Wap><WapProgramming></Wap>";
    }
    bool loaded = false;
    ASSERT_EQ(doc_->Load(folder.File(L"WapProgramming.xml"), &loaded), kSOk);
    EXPECT_TRUE(loaded);
    XmlNode id = Single(L"//Wap/WapProgramming[@Id='S1']/Lense/Id");
    ASSERT_TRUE(id);
    EXPECT_EQ(Text(id), L"Caf\u00e9");

    ASSERT_EQ(doc_->Load(folder.File(L"latin.xml"), &loaded), kSOk);
    EXPECT_EQ(Text(Single(L"/a")), L"caf\u00e9");

    EXPECT_EQ(doc_->Load(folder.File(L"bad.xml"), &loaded), kSFalse);
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(Failed(doc_->GetParseError().errorCode));

    // Missing files and folders, and what is no file, fail as loads do.
    struct Missing {
        std::wstring path;
        int32_t errorCode;
    };
    // A missing file gives one code; a missing folder, an empty path and an HTTP URL all give the
    // other, so a URL fails as a missing path does.
    const Missing missing[] = {
        {folder.File(L"Missing.xml"), static_cast<int32_t>(0x80070002u)},
        {folder.File(L"NoFolder\\Missing.xml"), static_cast<int32_t>(0x80070003u)},
        {std::wstring(), static_cast<int32_t>(0x80070003u)},
        {L"http://127.0.0.1:9/WapProgramming.xml", static_cast<int32_t>(0x80070003u)},
    };
    for (const Missing& m : missing) {
        SCOPED_TRACE(Narrow(m.path));
        loaded = true;
        EXPECT_EQ(doc_->Load(m.path, &loaded), kSFalse);
        EXPECT_FALSE(loaded);
        XmlParseError error = doc_->GetParseError();
        EXPECT_EQ(error.errorCode, m.errorCode) << std::hex << error.errorCode;
        EXPECT_FALSE(error.reason.empty());
    }
    // A folder is no document.
    std::wstring self = folder.File(L"");
    // File(L"") with its last character removed is used as the folder's own path, which Load must
    // refuse.
    self.pop_back();
    EXPECT_EQ(doc_->Load(self, &loaded), kSFalse);
    EXPECT_TRUE(Failed(doc_->GetParseError().errorCode));
}

TEST_F(XmlConformance, CreatesAppendsSavesAndReadsBack) {
    TempFolder folder;
    const std::wstring path = folder.File(L"XValduraGdp.xml");
    bool loaded = true;
    // The file does not exist yet, so this load fails; LoadText then builds the document that is
    // saved.
    EXPECT_NE(doc_->Load(path, &loaded), kSOk);
    LoadText(L"<GdpList> </GdpList>");
    ASSERT_EQ(doc_->Save(path), kSOk);
    ASSERT_EQ(doc_->Load(path, &loaded), kSOk);

    XmlNode list;
    ASSERT_EQ(doc_->GetDocumentElement(&list), kSOk);
    // The second serial holds an apostrophe, an ampersand, double quotes and angle brackets: Save
    // has to escape them all, and the XPathLiteral query below has to find the value again.
    for (const wchar_t* serial : {L"S1", L"O'Neil & \"Co\" <2>"}) {
        XmlNode gdp;
        ASSERT_EQ(doc_->CreateElement(L"Gdp", &gdp), kSOk);
        ASSERT_TRUE(gdp);
        EXPECT_EQ(gdp->NodeName(), L"Gdp");
        ASSERT_EQ(gdp->SetAttribute(L"Serial", serial), kSOk);
        ASSERT_EQ(gdp->SetAttribute(L"Name", L"Altimeter"), kSOk);
        ASSERT_EQ(list->AppendChild(gdp), kSOk);
    }
    XmlNode note;
    ASSERT_EQ(doc_->CreateElement(L"Note", &note), kSOk);
    // Leading and trailing blanks are written; GetText on the reloaded node returns "café & more"
    // without them.
    ASSERT_EQ(note->PutText(L" caf\u00e9 & more "), kSOk);
    ASSERT_EQ(list->AppendChild(note), kSOk);
    ASSERT_EQ(doc_->Save(path), kSOk);

    // A separate document reads the saved file, so only what Save wrote is checked.
    auto again = NewDocument();
    ASSERT_EQ(again->Load(path, &loaded), kSOk);
    XmlNodeList entries;
    ASSERT_EQ(again->SelectNodes(L"//GdpList/*", &entries), kSOk);
    EXPECT_EQ(Names(entries), (std::vector<std::wstring>{L"Gdp", L"Gdp", L"Note"}));
    XmlNode second;
    ASSERT_EQ(again->SelectSingleNode(
                  L"//GdpList/Gdp[@Serial=" + XPathLiteral(L"O'Neil & \"Co\" <2>") + L"]", &second),
              kSOk);
    std::wstring name;
    EXPECT_EQ(second->GetAttribute(L"Name", &name), kSOk);
    EXPECT_EQ(name, L"Altimeter");
    XmlNode readNote;
    ASSERT_EQ(again->SelectSingleNode(L"//Note", &readNote), kSOk);
    std::wstring text;
    EXPECT_EQ(readNote->GetText(&text), kSOk);
    EXPECT_EQ(text, L"caf\u00e9 & more");

    // Changing an attribute in place, and text replacing children.
    ASSERT_EQ(second->SetAttribute(L"Name", L"Compass"), kSOk);
    EXPECT_EQ(second->GetAttribute(L"Name", &name), kSOk);
    EXPECT_EQ(name, L"Compass");
    XmlNode root;
    ASSERT_EQ(again->GetDocumentElement(&root), kSOk);
    // PutText on an element replaces all of its children with one text node.
    ASSERT_EQ(root->PutText(L"gone"), kSOk);
    XmlNodeList children;
    ASSERT_EQ(root->GetChildNodes(&children), kSOk);
    EXPECT_EQ(Names(children), std::vector<std::wstring>{L"#text"});
    // The detached node is still safe to use.
    EXPECT_EQ(second->GetAttribute(L"Name", &name), kSOk);

    // A file in a folder that does not exist cannot be saved.
    EXPECT_TRUE(Failed(doc_->Save(folder.File(L"NoFolder\\XValduraGdp.xml"))));
}

TEST_F(XmlConformance, EditsRefuseWhatAWellFormedDocumentCannotHold) {
    LoadText(L"<a><b>text</b></a>");
    XmlNode a = Single(L"/a");
    XmlNode b = Single(L"/a/b");
    XmlNode text = Single(L"/a/b/text()");
    XmlNode c;
    ASSERT_EQ(doc_->CreateElement(L"c", &c), kSOk);
    EXPECT_TRUE(Failed(b->AppendChild(a)));             // an ancestor
    EXPECT_TRUE(Failed(b->AppendChild(b)));             // itself
    EXPECT_TRUE(Failed(text->AppendChild(c)));          // under text
    EXPECT_TRUE(Failed(doc_->Root()->AppendChild(c)));  // a second document element
    EXPECT_TRUE(Failed(a->AppendChild(nullptr)));
    // Names that are no XML names: empty, starting with a digit or a hyphen, holding a blank or a
    // '<'. CreateElement must give null for them, and SetAttribute must fail.
    for (const wchar_t* name : {L"", L"1bad", L"a b", L"a<b", L"-a"}) {
        XmlNode bad;
        EXPECT_TRUE(Failed(doc_->CreateElement(name, &bad))) << Narrow(name);
        EXPECT_EQ(bad, nullptr);
        EXPECT_TRUE(Failed(b->SetAttribute(name, L"v"))) << Narrow(name);
    }
    // An element created by another document cannot be appended to this one.
    auto other = NewDocument();
    XmlNode foreign;
    ASSERT_EQ(other->CreateElement(L"f", &foreign), kSOk);
    EXPECT_TRUE(Failed(a->AppendChild(foreign)));

    // Appending a node that has a parent moves it.
    ASSERT_EQ(a->AppendChild(c), kSOk);
    ASSERT_EQ(c->AppendChild(b), kSOk);
    XmlNodeList all;
    ASSERT_EQ(doc_->SelectNodes(L"//*", &all), kSOk);
    EXPECT_EQ(Names(all), (std::vector<std::wstring>{L"a", L"c", L"b"}));
    EXPECT_EQ(Text(a), L"text");
}

TEST_F(XmlConformance, NodesOutliveTheirDocument) {
    LoadText(kProgramming);
    XmlNode lense = Single(L"//WapProgramming[@Id='XYZ']/Lense");
    ASSERT_TRUE(lense);
    // A new load replaces the tree, but the node taken before it keeps its subtree, both now and
    // after doc_ is reset.
    LoadText(L"<Other/>");
    EXPECT_EQ(Text(lense), L"BeaconLight");
    doc_.reset();
    XmlNodeList children;
    ASSERT_EQ(lense->GetChildNodes(&children), kSOk);
    EXPECT_EQ(Names(children), std::vector<std::wstring>{L"Id"});
}

TEST_F(XmlConformance, HugeAndDeepInputIsRefusedWithoutHarm) {
    bool loaded = true;
    // The content alone equals kMaxXmlDocumentSize, and "<a>" plus "</a>" add seven more
    // characters, so the whole is just over the limit.
    std::wstring huge = L"<a>" + std::wstring(kMaxXmlDocumentSize, L'x') + L"</a>";
    EXPECT_EQ(doc_->LoadXml(huge, &loaded), kSFalse);
    EXPECT_FALSE(loaded);
    // Too large is a parse failure (S_FALSE) with a code of its own, the same for text and for
    // files.
    EXPECT_EQ(doc_->GetParseError().errorCode, kEXmlTooLarge);

    TempFolder folder;
    {
        std::ofstream out(folder.Native("huge.xml"), std::ios::binary);
        // The same size in bytes, written to a file, for the Load path.
        std::string text = "<a>" + std::string(kMaxXmlDocumentSize, 'x') + "</a>";
        out << text;
    }
    EXPECT_EQ(doc_->Load(folder.File(L"huge.xml"), &loaded), kSFalse);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(doc_->GetParseError().errorCode, kEXmlTooLarge);

    // Nesting far beyond any configuration file.
    std::wstring deep;
    // 20000 nested d elements, each opened and closed, so the input is well formed and only its
    // depth is refused.
    for (int i = 0; i < 20000; ++i)
        deep += L"<d>";
    for (int i = 0; i < 20000; ++i)
        deep += L"</d>";
    EXPECT_EQ(doc_->LoadXml(deep, &loaded), kSFalse);
    EXPECT_FALSE(loaded);

    // Many attributes and siblings are fine.
    std::wstring wide = L"<a>";
    // 20000 siblings, each with an attribute i from 0 upwards; the predicate > 19990 selects i =
    // 19991 to 19999, nine nodes.
    for (int i = 0; i < 20000; ++i)
        wide += L"<b i='" + std::to_wstring(i) + L"'/>";
    LoadText(wide + L"</a>");
    XmlNodeList list;
    ASSERT_EQ(doc_->SelectNodes(L"/a/b[@i > 19990]", &list), kSOk);
    EXPECT_EQ(list.Length(), 9u);
}

TEST(XmlComConformance, DocumentsNeedComOnTheCallingThread) {
    // A new thread, on which COM has never been initialised.
    PortTest::PortThread thread([] {
        std::unique_ptr<IXmlDocument> doc;
        int32_t without = Xml().CreateDocument(&doc);
        // The exit codes 1 to 3 tell which step failed: without COM, creation must give
        // kCoENotInitialized and leave doc null.
        if (without != kCoENotInitialized || doc)
            return 1u;
        if (Failed(Com().InitializeCom()))
            return 2u;
        // A second InitializeCom on the same thread must give S_FALSE, and each successful call is
        // balanced by an UninitializeCom of its own, hence the second call below.
        int32_t again = Com().InitializeCom();
        int32_t with = Xml().CreateDocument(&doc);
        bool ok = with == kSOk && doc != nullptr;
        // The document is released before COM is uninitialised.
        doc.reset();
        Com().UninitializeCom();
        if (again == kSFalse)
            Com().UninitializeCom();
        return again == kSFalse && ok ? 0u : 3u;
    });
    ASSERT_TRUE(thread.handle());
    ASSERT_EQ(thread.Join(), kWaitObject0);
    EXPECT_EQ(thread.ExitCode(), 0u);
}


// Streaming reads (the SAX reader the gauge files are read with).  A record
// of the events joins the character chunks between two element events, since
// where a chunk ends is each backend's own choice; with that, both backends
// give the same record for the same bytes, and so the same tree.
class Recorder final : public IXmlContentHandler {
public:
    // Writes <name a="v" ...> with local names and raw values, nothing escaped, so a value that
    // holds a quote appears as it is.
    int32_t StartElement(std::wstring_view name, const XmlAttribute* attributes,
                         size_t count) override {
        record += L"<" + std::wstring(name);
        for (size_t i = 0; i < count; ++i)
            record += L" " + std::wstring(attributes[i].localName) + L"=\"" +
                      std::wstring(attributes[i].value) + L"\"";
        record += L">";
        return Step();
    }
    // Every end tag is written as </> whatever its name; only the nesting of the record is
    // compared.
    int32_t EndElement() override {
        record += L"</>";
        return Step();
    }
    // Chunks are appended with nothing between them, so any split of the text gives the same
    // record; chunks counts how many calls there were.
    int32_t Characters(std::wstring_view chunk) override {
        record += chunk;
        ++chunks;
        return Step();
    }

    std::wstring record;
    int chunks = 0;
    // The event (counted from 1) that returns failCode (a failure, or a
    // success code other than S_OK); 0: none.
    int failAt = 0;
    int32_t failCode = kEFail;
    // The event that throws std::bad_alloc instead; 0: none.
    int throwAt = 0;

private:
    // Each event of any kind counts one. For "<a><b>x</b>..." event 1 is <a>, 2 is <b>, 3 is the
    // text and 4 is </b>. throwAt is checked before failAt, so when both name one event the throw
    // wins.
    int32_t Step() {
        ++events_;
        if (events_ == throwAt)
            throw std::bad_alloc();
        return events_ == failAt ? failCode : kSOk;
    }
    int events_ = 0;
};

// Whether a streaming read keeps a carriage return by reference (&#13;) in
// text as the character it is: the simulation does; Wine's reader gives a
// line feed (see ElementsAttributesAndTextInDocumentOrder).
#ifdef _WIN32
constexpr bool kTextKeepsReferencedCarriageReturns = false;
#else
// Outside _WIN32 builds the kept form is required exactly; on _WIN32 either form passes, as the
// check after the cases shows.
constexpr bool kTextKeepsReferencedCarriageReturns = true;
#endif

// Built on XmlConformance, so each test also has COM initialised and a document, though the
// streaming reads go through Xml() directly.
class XmlReadConformance : public XmlConformance {
protected:
    // Passes a pointer and a length, so zero bytes inside the input, as in UTF-16 text or "x\0y",
    // reach the reader.
    int32_t ReadBytes(const std::string& bytes, Recorder* recorder, XmlParseError* error = nullptr) {
        return Xml().ReadBytes(bytes.data(), bytes.size(), recorder, error);
    }
    std::wstring Record(const std::string& bytes) {
        Recorder recorder;
        XmlParseError error;
        // Record requires a successful read; the tests of failures call ReadBytes themselves.
        EXPECT_EQ(ReadBytes(bytes, &recorder, &error), kSOk) << Narrow(error.reason);
        return recorder.record;
    }
    // ASCII text as UTF-16 with its byte order mark.
    static std::string Utf16(std::string_view ascii, bool bigEndian) {
        // Each ASCII byte becomes two, the zero byte after it for little-endian and before it for
        // big-endian, behind the matching mark: "<a" little-endian gives FF FE 3C 00 61 00.
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : ascii) {
            bytes += bigEndian ? '\0' : c;
            bytes += bigEndian ? c : '\0';
        }
        return bytes;
    }
};

TEST_F(XmlReadConformance, ElementsAttributesAndTextInDocumentOrder) {
    struct Case {
        const char* xml;
        const wchar_t* record;
    };
    // Worked example for attribute normalisation: in k='x\ty\r\nz&#9;w' the CRLF first becomes one
    // line feed, then the literal tab and that line feed each become a blank, while the referenced
    // tab stays, giving x y z, a tab, then w.
    const Case cases[] = {
        {"<Gauge Name='Airspeed'><Element><Position X='80' Y=\"40\"/></Element></Gauge>",
         L"<Gauge Name=\"Airspeed\"><Element><Position X=\"80\" Y=\"40\"></></></>"},
        {"<a>\n  <b/>\n</a>", L"<a>\n  <b></>\n</>"},
        {"<a></a>", L"<a></>"},
        {"\r\n\t <a/>\n", L"<a></>"},
        {"<a>x<b>y</b>z</a>", L"<a>x<b>y</>z</>"},
        // References of every kind, in text and in attributes.
        {"<V>(A:X,knots) 100 &gt; if{ 1 } (&gt;L:Y,bool)</V>",
         L"<V>(A:X,knots) 100 > if{ 1 } (>L:Y,bool)</>"},
        {"<a k='&lt;&amp;&quot;&apos;&#65;&#x42;'>&lt;&amp;&quot;&apos;&#65;&#x42;&#x6771;</a>",
         L"<a k=\"<&\"'AB\"><&\"'AB\u6771</>"},
        // CDATA content is character data, markup and references untouched.
        {"<a>x<![CDATA[<b>&gt; ]]>y<![CDATA[]]></a>", L"<a>x<b>&gt; y</>"},
        // Comments and processing instructions are not reported, wherever
        // they stand.
        {"<?xml version='1.0'?><!-- c --><?pi d?><a>x<!-- c -->y<?pi d?>z</a><!-- c --><?p?>",
         L"<a>xyz</>"},
        // Namespaces: local names; declarations are no attributes.
        {"<g:Gauge xmlns:g='urn:g' xmlns='urn:d' g:Name='N' other='1'><Element g:k='v'/>"
         "</g:Gauge>",
         L"<Gauge Name=\"N\" other=\"1\"><Element k=\"v\"></></>"},
        {"<a xml:lang='en' xmlnsx='1' xml:space='preserve'> x </a>",
         L"<a lang=\"en\" xmlnsx=\"1\" space=\"preserve\"> x </>"},
        {"<caf\xC3\xA9 \xC3\xA9t\xC3\xA9='1'/>", L"<caf\u00e9 \u00e9t\u00e9=\"1\"></>"},
        // Attribute names keep their case and their order; equal names in
        // other cases are separate attributes.
        {"<a Name='1' NAME='2' name='3'/>", L"<a Name=\"1\" NAME=\"2\" name=\"3\"></>"},
        // Line ends become line feeds; attribute values are normalised.
        {"<a k='x\ty\r\nz&#9;w'>1\r\n2\r3</a>", L"<a k=\"x y z\tw\">1\n2\n3</>"},
        // Characters by reference are not normalised (but see below for
        // carriage returns in text).
        {"<a k='1&#13;&#10;2&#9;3'>x&#10;y&#9;</a>", L"<a k=\"1\r\n2\t3\">x\ny\t</>"},
        // Beyond the Basic Multilingual Plane, literally and by reference.
        {"<a k='\xF0\x9F\x98\x80&#x1F601;'>\xF0\x9F\x98\x80&#x1F601;</a>",
         L"<a k=\"\U0001F600\U0001F601\">\U0001F600\U0001F601</>"},
        // White space is character data like any other.
        {"<a> <b> </b>\t</a>", L"<a> <b> </>\t</>"},
        {"\xEF\xBB\xBF<a>caf\xC3\xA9</a>", L"<a>caf\u00e9</>"},
        {"<?xml version='1.0' encoding='ISO-8859-1'?><a k='\xE9'>caf\xE9</a>",
         L"<a k=\"\u00e9\">caf\u00e9</>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        // The narrowed form first, for a readable message; then the exact wide form, which checks
        // the characters above 0x7F.
        EXPECT_EQ(Narrow(Record(c.xml)), Narrow(c.record));
        EXPECT_EQ(Record(c.xml), c.record);
    }
    // A carriage return by reference is no line end: XML keeps it, and so
    // does the simulation.  Wine's reader gives a line feed for each in text
    // (not in attribute values), so on Windows either is taken, and the core
    // must not rely on a carriage return in text.
    const std::wstring kept = L"<a k=\"\r\">x\ry\r\nz\r</>";
    const std::wstring lineFeeds = L"<a k=\"\r\">x\ny\n\nz\n</>";
    // The hexadecimal &#xD; counts the same as the decimal &#13;, and the one in the attribute is
    // kept on every backend.
    const std::wstring returns = Record("<a k='&#13;'>x&#13;y&#13;&#10;z&#xD;</a>");
    if (kTextKeepsReferencedCarriageReturns)
        EXPECT_EQ(returns, kept);
    else
        EXPECT_TRUE(returns == kept || returns == lineFeeds) << Narrow(returns);

    // Long text, in whatever chunks.
    const std::string text(100000, 'x');
    // 100000 characters of text: however many Characters calls a backend makes, the joined record
    // must be the whole text.
    EXPECT_EQ(Record("<a k='' l='&gt;&lt;'>" + text + "</a>"),
              L"<a k=\"\" l=\"><\">" + std::wstring(text.begin(), text.end()) + L"</>");
    // UTF-16 with its byte order mark, of either order.
    const char utf16[] = "\xFF\xFE<\0a\0>\0A\0\x71\x67<\0/\0a\0>\0";
    // sizeof minus one drops only the literal's closing zero; the zero bytes inside it are kept
    // because the string is built from a pointer and a length.
    EXPECT_EQ(Record(std::string(utf16, sizeof utf16 - 1)), L"<a>A\u6771</>");
    const char utf16be[] = "\xFE\xFF\0<\0a\0>\0A\x67\x71\0<\0/\0a\0>";
    EXPECT_EQ(Record(std::string(utf16be, sizeof utf16be - 1)), L"<a>A\u6771</>");
}

TEST_F(XmlReadConformance, FilesAreReadWithTheDocumentsRules) {
    TempFolder folder;
    {
        std::ofstream out(folder.Native("gauge.xml"), std::ios::binary);
        out << "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "<Gauge Name=\"Caf\xC3\xA9\"><Image Name=\"b.bmp\"/></Gauge>\r\n";
        // empty.xml is created with no bytes.
        std::ofstream empty(folder.Native("empty.xml"), std::ios::binary);
        std::ofstream huge(folder.Native("huge.xml"), std::ios::binary);
        huge << "<a>" + std::string(kMaxXmlDocumentSize, 'x') + "</a>";
    }
    Recorder recorder;
    XmlParseError error;
    ASSERT_EQ(Xml().ReadFile(folder.File(L"gauge.xml"), &recorder, &error), kSOk)
        << Narrow(error.reason);
    // The byte order mark, the declaration and the CRLF outside the element produce no events.
    EXPECT_EQ(recorder.record, L"<Gauge Name=\"Caf\u00e9\"><Image Name=\"b.bmp\"></></>");
    // A successful read leaves errorCode 0 in the error it is given.
    EXPECT_EQ(error.errorCode, 0);

    struct Refused {
        std::wstring path;
        int32_t errorCode;
    };
    // The same codes as Load gives for missing files and folders, the size limit for huge.xml, and
    // for empty.xml the 0 means any failing code is taken.
    const Refused refused[] = {
        {folder.File(L"Missing.xml"), static_cast<int32_t>(0x80070002u)},
        {folder.File(L"NoFolder\\Missing.xml"), static_cast<int32_t>(0x80070003u)},
        {std::wstring(), static_cast<int32_t>(0x80070003u)},
        {L"http://127.0.0.1:9/gauge.xml", static_cast<int32_t>(0x80070003u)},
        {folder.File(L"huge.xml"), kEXmlTooLarge},
        {folder.File(L"empty.xml"), 0},  // any failure
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(Narrow(r.path));
        Recorder nothing;
        // Reset for each case, so an errorCode left by an earlier case cannot pass the check.
        error = XmlParseError();
        int32_t hr = Xml().ReadFile(r.path, &nothing, &error);
        EXPECT_TRUE(Failed(hr)) << std::hex << hr;
        if (r.errorCode != 0) {
            EXPECT_EQ(hr, r.errorCode) << std::hex << hr;
        }
        // The error must carry the very code returned, with a reason, and no event may have
        // reached the recorder.
        EXPECT_EQ(error.errorCode, hr);
        EXPECT_FALSE(error.reason.empty());
        EXPECT_EQ(nothing.record, L"");
    }
    std::wstring self = folder.File(L"");
    self.pop_back();
    // A null error pointer is accepted.
    EXPECT_TRUE(Failed(Xml().ReadFile(self, &recorder, nullptr)));
}

TEST_F(XmlReadConformance, BadInputFailsWithoutHarm) {
    // Among the inputs are a byte that is not UTF-8, a zero byte inside text, 20000 '<' after an
    // open tag, and a lower-case doctype, which is no valid declaration.
    const std::string inputs[] = {
        "",
        "just text",
        "<a>",
        "<a></b>",
        "<a/><b/>",
        "<a x='1' x='2'/>",
        "<a>&undefined;</a>",
        "<a>\x01</a>",
        "<a>caf\xE9</a>",  // not UTF-8
        "<?xml version='1.0'?><a><b></a>",
        std::string("<a>x\0y</a>", 10),
        "<a>" + std::string(20000, '<'),
        "<!doctype a><a/>",
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input.substr(0, 40));
        Recorder recorder;
        XmlParseError error;
        // Each failure must also be reported in error, with the same code and a reason.
        int32_t hr = ReadBytes(input, &recorder, &error);
        EXPECT_TRUE(Failed(hr)) << std::hex << hr;
        EXPECT_EQ(error.errorCode, hr);
        EXPECT_FALSE(error.reason.empty());
    }

    // A document type declaration is refused, whatever it would declare or
    // fetch, before any entity of it is expanded.
    const std::string declarations[] = {
        "<!DOCTYPE a [<!ENTITY e 'boom'>]><a>&e;</a>",
        "<!DOCTYPE a SYSTEM 'http://127.0.0.1:9/a.dtd'><a/>",
        "<!DOCTYPE a [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><a>&x;</a>",
        "<!DOCTYPE a><a/>",
        "\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- c --><?p d?>\n<!DOCTYPE a><a/>",
        Utf16("<!DOCTYPE a [<!ENTITY e 'boom'>]><a>&e;</a>", false),
        Utf16("<!DOCTYPE a [<!ENTITY e 'boom'>]><a>&e;</a>", true),
    };
    for (const std::string& input : declarations) {
        SCOPED_TRACE(input);
        Recorder recorder;
        XmlParseError error;
        // Exactly kEXmlDtdProhibited, whatever encoding, byte order mark, comment or processing
        // instruction comes before the declaration, and no entity text reaches the recorder.
        EXPECT_EQ(ReadBytes(input, &recorder, &error), kEXmlDtdProhibited);
        EXPECT_EQ(recorder.record.find(L"boom"), std::wstring::npos);
        EXPECT_EQ(recorder.record.find(L"root"), std::wstring::npos);
    }

    // An encoding that gives ASCII bytes other meanings hides nothing: here
    // a declaration in UTF-7, which a reader may not know at all.
    Recorder shifted;
    XmlParseError error;
    int32_t hr = ReadBytes(
        "<?xml version='1.0' encoding='UTF-7'?>+ADw-!DOCTYPE a +AFs-+ADw-!ENTITY e 'boom'+AD4-"
        "+AF0-+AD4-<a>&e;</a>",
        &shifted, &error);
    // Any failure is taken here, but no "boom" may have been reported.
    EXPECT_TRUE(Failed(hr)) << std::hex << hr;
    EXPECT_EQ(error.errorCode, hr);
    EXPECT_EQ(shifted.record.find(L"boom"), std::wstring::npos);

    // Too large, and far too deep.
    Recorder recorder;
    std::string huge = "<a>" + std::string(kMaxXmlDocumentSize, 'x') + "</a>";
    // Too large is refused with its own code, as for documents.
    EXPECT_EQ(ReadBytes(huge, &recorder), kEXmlTooLarge);
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "<d>";
    for (int i = 0; i < 20000; ++i)
        deep += "</d>";
    // Any failing code is taken for the depth.
    EXPECT_TRUE(Failed(ReadBytes(deep, &recorder)));

    // Arguments.
    EXPECT_EQ(Xml().ReadBytes("<a/>", 4, nullptr, nullptr), kEInvalidArg);
    EXPECT_EQ(Xml().ReadFile(L"x.xml", nullptr, nullptr), kEInvalidArg);
}

// Nesting as deep as every backend reads: an element inside 256 others (the
// limit of the simulation's parser, which the Windows backend keeps too), and
// no deeper.
TEST_F(XmlReadConformance, ElementsNestAsDeepAsEveryBackendReads) {
    // Builds levels open tags, an x, then levels close tags; with 257 levels the innermost d
    // stands inside 256 others.
    auto nested = [](int levels, const char* open, const char* close) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += open;
        text += "x";
        for (int i = 0; i < levels; ++i)
            text += close;
        return text;
    };
    std::string deepest = nested(257, "<d>", "</d>");
    // The expected record writes each close as </>, as the Recorder does.
    std::string expected = nested(257, "<d>", "</>");
    EXPECT_EQ(Record(deepest), std::wstring(expected.begin(), expected.end()));

    Recorder recorder;
    XmlParseError error;
    // One level more than the deepest accepted must fail and report its code and reason.
    int32_t hr = ReadBytes(nested(258, "<d>", "</d>"), &recorder, &error);
    EXPECT_TRUE(Failed(hr)) << std::hex << hr;
    EXPECT_EQ(error.errorCode, hr);
    EXPECT_FALSE(error.reason.empty());
}

TEST_F(XmlReadConformance, AHandlerFailureEndsTheRead) {
    const std::string xml = "<a><b>x</b><c/><d/></a>";
    // The record after the failing event: event 1 is <a>, 2 is <b>, 3 is the text x, 4 is </b>.
    const wchar_t* const seen[] = {L"<a>", L"<a><b>", L"<a><b>x", L"<a><b>x</>"};
    // A failing code, or std::bad_alloc thrown (out of memory).
    for (bool thrown : {false, true}) {
        for (int at = 1; at <= 4; ++at) {
            SCOPED_TRACE(std::to_string(at) + (thrown ? " thrown" : " returned"));
            Recorder recorder;
            (thrown ? recorder.throwAt : recorder.failAt) = at;
            recorder.failCode = kEOutOfMemory;
            XmlParseError error;
            EXPECT_EQ(ReadBytes(xml, &recorder, &error), kEOutOfMemory);
            EXPECT_EQ(error.errorCode, kEOutOfMemory);
            EXPECT_FALSE(error.reason.empty());
            // Nothing is reported after the failing call.
            EXPECT_EQ(recorder.record, seen[at - 1]);
        }
    }

    // Any success code is success: the read goes on.
    Recorder recorder;
    // kSFalse at <b> is a success code, so the read goes on to the end and returns S_OK, not
    // S_FALSE.
    recorder.failAt = 2;
    recorder.failCode = kSFalse;
    XmlParseError error;
    EXPECT_EQ(ReadBytes(xml, &recorder, &error), kSOk);
    EXPECT_EQ(error.errorCode, 0);
    EXPECT_EQ(recorder.record, L"<a><b>x</><c></><d></></>");
}

TEST(XmlReadComConformance, ReadsNeedComOnTheCallingThread) {
    PortTest::PortThread thread([] {
        Recorder recorder;
        // Without COM on this thread, the read fails with kCoENotInitialized.
        if (Xml().ReadBytes("<a/>", 4, &recorder, nullptr) != kCoENotInitialized)
            return 1u;
        if (Failed(Com().InitializeCom()))
            return 2u;
        int32_t with = Xml().ReadBytes("<a/>", 4, &recorder, nullptr);
        Com().UninitializeCom();
        // Only one InitializeCom was made here, so one UninitializeCom balances it.
        return with == kSOk && recorder.record == L"<a></>" ? 0u : 3u;
    });
    ASSERT_TRUE(thread.handle());
    ASSERT_EQ(thread.Join(), kWaitObject0);
    EXPECT_EQ(thread.ExitCode(), 0u);
}

}  // namespace
}  // namespace Orv::Platform
