// The XML and COM ports on MSXML 6 through COM: documents on the
// DOMDocument60 class, streaming reads on the SAXXMLReader60 class.
#include "platform/xml.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com.h"
#include "platform/types.h"
#include "platform/win32/com_ref.h"
#include "platform/win32/files.h"
#include "platform/win32/win32.h"

#include <msxml2.h>
#include <objbase.h>
#include <oleauto.h>

namespace Orv::Platform {

static_assert(kSFalse == S_FALSE && kEOutOfMemory == E_OUTOFMEMORY &&
              kENoInterface == E_NOINTERFACE && kCoENotInitialized == CO_E_NOTINITIALIZED);
static_assert(kEXmlTooLarge == static_cast<int32_t>(0x80070000u | ERROR_FILE_TOO_LARGE) &&
              kEXmlDtdProhibited == static_cast<int32_t>(0x80070000u | ERROR_NOT_SUPPORTED));

namespace {

using Win32Files::LastError;
using Win32Files::ScopedFile;

// The class and interface ids of MSXML 6 (the headers of the tool chain
// lack some of them).
constexpr GUID kClsidDomDocument60 = {
    0x88d96a05, 0xf192, 0x11d4, {0xa6, 0x5f, 0x00, 0x40, 0x96, 0x32, 0x51, 0xe5}};
constexpr GUID kIidDomDocument = {
    0x2933bf81, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
constexpr GUID kIidDomElement = {
    0x2933bf86, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
constexpr GUID kIidDomDocument2 = {
    0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
constexpr GUID kClsidSaxXmlReader60 = {
    0x88d96a0c, 0xf192, 0x11d4, {0xa6, 0x5f, 0x00, 0x40, 0x96, 0x32, 0x51, 0xe5}};
constexpr GUID kIidSaxXmlReader = {
    0xa4f96ed0, 0xf829, 0x476e, {0x81, 0xc0, 0xcd, 0xc7, 0xbd, 0x2a, 0x08, 0x02}};
constexpr GUID kIidSaxContentHandler = {
    0x1545cdfa, 0x9e4e, 0x4497, {0xa8, 0xa4, 0x2b, 0xf7, 0xd0, 0x11, 0x2c, 0x44}};
constexpr GUID kIidSaxErrorHandler = {
    0xa60511c4, 0xccf5, 0x479e, {0x98, 0xa3, 0xdc, 0x8d, 0xc5, 0x45, 0xb7, 0xd0}};
constexpr GUID kIidSaxLexicalHandler = {
    0x7f85d5f5, 0x47a8, 0x4497, {0xbd, 0xa5, 0x84, 0xba, 0x04, 0x81, 0x9e, 0xa6}};

// An owned BSTR.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(const std::wstring& text)
        : b_(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~Bstr() { ::SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return b_; }
    BSTR* out() {
        ::SysFreeString(b_);
        b_ = nullptr;
        return &b_;
    }
    std::wstring str() const { return b_ ? std::wstring(b_, ::SysStringLen(b_)) : std::wstring(); }

private:
    BSTR b_ = nullptr;
};

// A VARIANT holding a string, freed at scope end.
class StringVariant {
public:
    explicit StringVariant(const std::wstring& text) {
        ::VariantInit(&v_);
        v_.vt = VT_BSTR;
        v_.bstrVal = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    ~StringVariant() { ::VariantClear(&v_); }
    StringVariant(const StringVariant&) = delete;
    StringVariant& operator=(const StringVariant&) = delete;
    bool ok() const { return v_.bstrVal != nullptr; }
    const VARIANT& get() const { return v_; }

private:
    VARIANT v_;
};

VARIANT BoolVariant(bool value) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

// Whether text is an XML name (checked for ASCII; other characters are
// taken as name characters): not every DOM refuses a bad name itself, and a
// document saved with one would not load again.
bool IsXmlName(const std::wstring& text) {
    if (text.empty())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        bool start = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' ||
                     c == L':' || c >= 0xC0;
        bool more = (c >= L'0' && c <= L'9') || c == L'-' || c == L'.' || c == 0xB7;
        if (!start && (i == 0 || !more))
            return false;
    }
    return true;
}

// The outcome of the port's own checks of a document file.
struct FileCheck {
    HRESULT code;
    const wchar_t* reason;
};

// Checks that a path names an existing file of at most kMaxXmlDocumentSize
// bytes: the port's own checks, so that every backend reports a missing
// file, a missing folder, a folder and the size alike.  Only existing files
// pass: never a URL, which the DOM would fetch.
FileCheck CheckDocumentFile(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) {
        DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
                    L"The file or its folder does not exist."};
        if (error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
            error == ERROR_BAD_PATHNAME || error == ERROR_DIRECTORY)
            return {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
                    L"The file or its folder does not exist."};
        return {error ? HRESULT_FROM_WIN32(error) : E_FAIL, L"The file cannot be read."};
    }
    if (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), L"The path names a folder."};
    if (attributes.nFileSizeHigh != 0 || attributes.nFileSizeLow > kMaxXmlDocumentSize)
        return {kEXmlTooLarge, L"The document is too large."};
    return {S_OK, nullptr};
}

// Stands for one loaded tree of a document: nodes carry the tree they were
// found in, so that a node of another document or of a tree that a reload
// replaced is never appended (the DOM objects give no reliable identity of
// their document).
using Tree = std::shared_ptr<const int>;

class Win32XmlNode final : public IXmlNode {
public:
    Win32XmlNode(Ref<IXMLDOMNode> node, Tree tree)
        : node_(std::move(node)), tree_(std::move(tree)) {}

    IXMLDOMNode* raw() const { return node_.get(); }

    XmlNodeType NodeType() override {
        DOMNodeType type = NODE_INVALID;
        if (FAILED(node_->get_nodeType(&type)))
            return XmlNodeType::Invalid;
        return static_cast<XmlNodeType>(type);
    }

    std::wstring NodeName() override {
        Bstr name;
        if (FAILED(node_->get_nodeName(name.out())))
            return std::wstring();
        return name.str();
    }

    int32_t GetText(std::wstring* text) override {
        if (!text)
            return E_INVALIDARG;
        text->clear();
        Bstr value;
        HRESULT hr = node_->get_text(value.out());
        if (SUCCEEDED(hr))
            *text = value.str();
        return hr;
    }

    int32_t PutText(const std::wstring& text) override {
        Bstr value(text);
        if (!value.get() && !text.empty())
            return E_OUTOFMEMORY;
        // An element's children are taken out of the tree first, so that
        // handles of them stay valid: Wine's DOM frees the children that
        // text replaces, handles or not.
        DOMNodeType type = NODE_INVALID;
        Ref<IXMLDOMNodeList> children;
        long count = 0;
        if (SUCCEEDED(node_->get_nodeType(&type)) && type == NODE_ELEMENT &&
            SUCCEEDED(node_->get_childNodes(children.out())) && children &&
            SUCCEEDED(children->get_length(&count))) {
            for (long i = 0; i < count; ++i) {
                Ref<IXMLDOMNode> child;
                HRESULT hr = node_->get_firstChild(child.out());
                if (FAILED(hr))
                    return hr;
                if (!child)
                    break;
                Ref<IXMLDOMNode> removed;
                hr = node_->removeChild(child.get(), removed.out());
                if (FAILED(hr))
                    return hr;
            }
        }
        return node_->put_text(value.get());
    }

    int32_t GetChildNodes(XmlNodeList* list) override {
        if (!list)
            return E_INVALIDARG;
        *list = XmlNodeList();
        // An attribute's value is its text; its text node is not handed out.
        DOMNodeType type = NODE_INVALID;
        if (SUCCEEDED(node_->get_nodeType(&type)) && type == NODE_ATTRIBUTE)
            return S_OK;
        Ref<IXMLDOMNodeList> children;
        HRESULT hr = node_->get_childNodes(children.out());
        if (FAILED(hr) || !children)
            return FAILED(hr) ? hr : E_FAIL;
        return Collect(children.get(), tree_, list);
    }

    int32_t GetAttribute(const std::wstring& name, std::wstring* value) override {
        if (!value)
            return E_INVALIDARG;
        value->clear();
        Ref<IXMLDOMElement> element;
        HRESULT hr = node_->QueryInterface(kIidDomElement, reinterpret_cast<void**>(element.out()));
        if (FAILED(hr))
            return hr;
        Bstr attribute(name);
        VARIANT v;
        ::VariantInit(&v);
        hr = element->getAttribute(attribute.get(), &v);
        if (hr == S_OK && v.vt == VT_BSTR && v.bstrVal)
            value->assign(v.bstrVal, ::SysStringLen(v.bstrVal));
        else if (hr == S_OK && v.vt != VT_BSTR)
            hr = S_FALSE;
        ::VariantClear(&v);
        return hr;
    }

    int32_t SetAttribute(const std::wstring& name, const std::wstring& value) override {
        Ref<IXMLDOMElement> element;
        HRESULT hr = node_->QueryInterface(kIidDomElement, reinterpret_cast<void**>(element.out()));
        if (FAILED(hr))
            return hr;
        if (!IsXmlName(name))
            return E_FAIL;
        Bstr attribute(name);
        StringVariant v(value);
        if (!attribute.get() || !v.ok())
            return E_OUTOFMEMORY;
        return element->setAttribute(attribute.get(), v.get());
    }

    int32_t AppendChild(const XmlNode& child) override {
        auto* other = dynamic_cast<Win32XmlNode*>(child.get());
        if (!other || other->tree_ != tree_)
            return E_INVALIDARG;
        // What the tree cannot hold is refused here: not every DOM refuses
        // it itself, and a cycle would hang every later walk of the tree.
        DOMNodeType parentType = NODE_INVALID;
        DOMNodeType childType = NODE_INVALID;
        if (FAILED(node_->get_nodeType(&parentType)) ||
            FAILED(other->node_->get_nodeType(&childType)))
            return E_FAIL;
        switch (childType) {
            case NODE_ELEMENT:
            case NODE_TEXT:
            case NODE_CDATA_SECTION:
            case NODE_COMMENT:
            case NODE_PROCESSING_INSTRUCTION:
                break;
            default:
                return E_INVALIDARG;
        }
        if (parentType == NODE_DOCUMENT) {
            if (childType == NODE_TEXT || childType == NODE_CDATA_SECTION)
                return E_INVALIDARG;
            Ref<IXMLDOMDocument> document;
            Ref<IXMLDOMElement> root;
            if (childType == NODE_ELEMENT &&
                SUCCEEDED(node_->QueryInterface(kIidDomDocument,
                                                reinterpret_cast<void**>(document.out()))) &&
                SUCCEEDED(document->get_documentElement(root.out())) && root &&
                !Within(root.get(), other->node_.get()))
                return E_INVALIDARG;
        } else if (parentType != NODE_ELEMENT) {
            return E_INVALIDARG;
        }
        if (childType == NODE_ELEMENT && Within(node_.get(), other->node_.get()))
            return E_INVALIDARG;
        Ref<IXMLDOMNode> appended;
        return node_->appendChild(other->node_.get(), appended.out());
    }

    int32_t SelectNodes(const std::wstring& xpath, XmlNodeList* list) override {
        if (!list)
            return E_INVALIDARG;
        *list = XmlNodeList();
        Bstr query(xpath);
        Ref<IXMLDOMNodeList> selected;
        HRESULT hr = node_->selectNodes(query.get(), selected.out());
        if (FAILED(hr))
            return hr;
        if (!selected)
            return E_FAIL;
        return Collect(selected.get(), tree_, list);
    }

    int32_t SelectSingleNode(const std::wstring& xpath, XmlNode* node) override {
        if (!node)
            return E_INVALIDARG;
        *node = nullptr;
        Bstr query(xpath);
        Ref<IXMLDOMNode> selected;
        HRESULT hr = node_->selectSingleNode(query.get(), selected.out());
        if (FAILED(hr))
            return hr;
        if (!selected)
            return S_FALSE;
        *node = std::make_shared<Win32XmlNode>(selected, tree_);
        return S_OK;
    }

    static int32_t Collect(IXMLDOMNodeList* nodes, const Tree& tree, XmlNodeList* list) {
        long length = 0;
        HRESULT hr = nodes->get_length(&length);
        if (FAILED(hr))
            return hr;
        std::vector<XmlNode> items;
        items.reserve(static_cast<size_t>(length > 0 ? length : 0));
        for (long i = 0; i < length; ++i) {
            Ref<IXMLDOMNode> item;
            hr = nodes->get_item(i, item.out());
            if (FAILED(hr))
                return hr;
            if (item)
                items.push_back(std::make_shared<Win32XmlNode>(item, tree));
        }
        *list = XmlNodeList(std::move(items));
        return S_OK;
    }

private:
    // Whether node is element or lies inside it.  The DOM objects give no
    // reliable identity, so the element is marked for a moment and looked
    // for among node's ancestors.
    static bool Within(IXMLDOMNode* node, IXMLDOMNode* element) {
        Ref<IXMLDOMElement> marked;
        if (FAILED(element->QueryInterface(kIidDomElement, reinterpret_cast<void**>(marked.out()))))
            return false;
        static std::atomic<unsigned> counter{0};
        const std::wstring value = std::to_wstring(++counter);
        Bstr name(L"orv-append-check");
        StringVariant mark(value);
        if (!name.get() || !mark.ok() || FAILED(marked->setAttribute(name.get(), mark.get())))
            return true;
        Bstr query(L"ancestor-or-self::*[@orv-append-check='" + value + L"']");
        Ref<IXMLDOMNode> found;
        HRESULT hr = node->selectSingleNode(query.get(), found.out());
        marked->removeAttribute(name.get());
        return FAILED(hr) || found;
    }

    Ref<IXMLDOMNode> node_;
    Tree tree_;
};

class Win32XmlDocument final : public IXmlDocument {
public:
    explicit Win32XmlDocument(Ref<IXMLDOMDocument2> document) : document_(std::move(document)) {}

    static HRESULT Create(Ref<IXMLDOMDocument2>* document) {
        HRESULT hr =
            ::CoCreateInstance(kClsidDomDocument60, nullptr, CLSCTX_INPROC_SERVER, kIidDomDocument2,
                               reinterpret_cast<void**>(document->out()));
        if (FAILED(hr))
            return hr;
        if (!*document)
            return E_FAIL;
        Bstr language(L"SelectionLanguage");
        StringVariant xpath(L"XPath");
        hr = (*document)->setProperty(language.get(), xpath.get());
        if (FAILED(hr))
            return hr;
        // Defences of MSXML 6 itself where it has them; the port checks size
        // and document type on its own as well.
        Bstr prohibitDtd(L"ProhibitDTD");
        (*document)->setProperty(prohibitDtd.get(), BoolVariant(true));
        Bstr maxSize(L"MaxXMLSize");
        VARIANT kilobytes;
        ::VariantInit(&kilobytes);
        kilobytes.vt = VT_I4;
        kilobytes.lVal = static_cast<LONG>(kMaxXmlDocumentSize / 1024u);
        (*document)->setProperty(maxSize.get(), kilobytes);
        (*document)->put_async(VARIANT_FALSE);
        (*document)->put_validateOnParse(VARIANT_FALSE);
        (*document)->put_resolveExternals(VARIANT_FALSE);
        (*document)->put_preserveWhiteSpace(VARIANT_FALSE);
        return S_OK;
    }

    int32_t SetAsync(bool async) override {
        if (async)
            return E_INVALIDARG;
        return document_->put_async(VARIANT_FALSE);
    }
    int32_t SetValidateOnParse(bool validate) override {
        validate_ = validate;
        return document_->put_validateOnParse(validate ? VARIANT_TRUE : VARIANT_FALSE);
    }
    int32_t SetResolveExternals(bool resolve) override {
        resolve_ = resolve;
        return document_->put_resolveExternals(resolve ? VARIANT_TRUE : VARIANT_FALSE);
    }
    int32_t SetPreserveWhiteSpace(bool preserve) override {
        preserve_ = preserve;
        return document_->put_preserveWhiteSpace(preserve ? VARIANT_TRUE : VARIANT_FALSE);
    }

    int32_t Load(const std::wstring& path, bool* loaded) override {
        if (!loaded)
            return E_INVALIDARG;
        *loaded = false;
        ownError_ = XmlParseError();
        tree_ = std::make_shared<const int>(0);
        FileCheck check = CheckDocumentFile(path);
        if (FAILED(check.code))
            return Refuse(check.code, check.reason);
        StringVariant source(path);
        if (!source.ok())
            return E_OUTOFMEMORY;
        VARIANT_BOOL success = VARIANT_FALSE;
        HRESULT hr = document_->load(source.get(), &success);
        return Loaded(hr, success, loaded);
    }

    int32_t LoadXml(const std::wstring& text, bool* loaded) override {
        if (!loaded)
            return E_INVALIDARG;
        *loaded = false;
        ownError_ = XmlParseError();
        tree_ = std::make_shared<const int>(0);
        if (text.size() > kMaxXmlDocumentSize)
            return Refuse(kEXmlTooLarge, L"The document is too large.");
        Bstr source(text);
        if (!source.get() && !text.empty())
            return E_OUTOFMEMORY;
        VARIANT_BOOL success = VARIANT_FALSE;
        HRESULT hr = document_->loadXML(source.get(), &success);
        return Loaded(hr, success, loaded);
    }

    XmlParseError GetParseError() override {
        if (ownError_.errorCode != 0)
            return ownError_;
        XmlParseError error;
        Ref<IXMLDOMParseError> parseError;
        if (FAILED(document_->get_parseError(parseError.out())) || !parseError)
            return error;
        long code = 0, line = 0, position = 0;
        parseError->get_errorCode(&code);
        parseError->get_line(&line);
        parseError->get_linepos(&position);
        Bstr reason;
        parseError->get_reason(reason.out());
        error.errorCode = static_cast<int32_t>(code);
        error.line = static_cast<int32_t>(line);
        error.linePosition = static_cast<int32_t>(position);
        error.reason = reason.str();
        while (!error.reason.empty() &&
               (error.reason.back() == L'\n' || error.reason.back() == L'\r' ||
                error.reason.back() == L' '))
            error.reason.pop_back();
        return error;
    }

    int32_t Save(const std::wstring& path) override {
        StringVariant destination(path);
        if (!destination.ok())
            return E_OUTOFMEMORY;
        return document_->save(destination.get());
    }

    XmlNode Root() override {
        document_->AddRef();
        return std::make_shared<Win32XmlNode>(
            Ref<IXMLDOMNode>(static_cast<IXMLDOMNode*>(document_.get())), tree_);
    }

    int32_t GetDocumentElement(XmlNode* element) override {
        if (!element)
            return E_INVALIDARG;
        *element = nullptr;
        Ref<IXMLDOMElement> root;
        HRESULT hr = document_->get_documentElement(root.out());
        if (FAILED(hr))
            return hr;
        if (!root)
            return S_FALSE;
        root->AddRef();
        *element = std::make_shared<Win32XmlNode>(
            Ref<IXMLDOMNode>(static_cast<IXMLDOMNode*>(root.get())), tree_);
        return S_OK;
    }

    int32_t CreateElement(const std::wstring& name, XmlNode* element) override {
        if (!element)
            return E_INVALIDARG;
        *element = nullptr;
        if (!IsXmlName(name))
            return E_FAIL;
        Bstr tag(name);
        Ref<IXMLDOMElement> created;
        HRESULT hr = document_->createElement(tag.get(), created.out());
        if (FAILED(hr))
            return hr;
        if (!created)
            return E_FAIL;
        created->AddRef();
        *element = std::make_shared<Win32XmlNode>(
            Ref<IXMLDOMNode>(static_cast<IXMLDOMNode*>(created.get())), tree_);
        return S_OK;
    }

private:
    HRESULT Loaded(HRESULT hr, VARIANT_BOOL success, bool* loaded) {
        if (FAILED(hr) || success != VARIANT_TRUE)
            return FAILED(hr) ? hr : S_FALSE;
        // A document type declaration is refused (MSXML 6 refuses it itself
        // while ProhibitDTD is set; not every implementation does).
        Ref<IXMLDOMDocumentType> doctype;
        if (SUCCEEDED(document_->get_doctype(doctype.out())) && doctype) {
            return Refuse(kEXmlDtdProhibited, L"A document type declaration is not allowed.");
        }
        *loaded = true;
        return S_OK;
    }

    // Fails a load the port refuses: an empty document (a fresh one, with
    // this one's settings) and the port's own parse error.
    HRESULT Refuse(int32_t code, const wchar_t* reason) {
        Ref<IXMLDOMDocument2> fresh;
        HRESULT hr = Create(&fresh);
        if (SUCCEEDED(hr)) {
            fresh->put_validateOnParse(validate_ ? VARIANT_TRUE : VARIANT_FALSE);
            fresh->put_resolveExternals(resolve_ ? VARIANT_TRUE : VARIANT_FALSE);
            fresh->put_preserveWhiteSpace(preserve_ ? VARIANT_TRUE : VARIANT_FALSE);
            document_ = fresh;
        }
        ownError_.errorCode = code;
        ownError_.reason = reason;
        ownError_.line = 0;
        ownError_.linePosition = 0;
        return S_FALSE;
    }

    Ref<IXMLDOMDocument2> document_;
    Tree tree_ = std::make_shared<const int>(0);
    XmlParseError ownError_;
    bool validate_ = false;
    bool resolve_ = false;
    bool preserve_ = false;
};

// Streaming reads on the SAX reader.
//
// The reader gets the bytes themselves, in a VARIANT holding an array of
// bytes, so that it detects the encoding from a byte order mark or the XML
// declaration as it does for a file; it is never given a URL or a path.  A
// document type declaration is refused before the reader sees the bytes
// (ScanProlog), and the reader is told to refuse one as well, where it
// offers that (the prohibit-dtd feature) and through the lexical handler,
// whose startDTD fails the read.  Wine's reader takes both and uses neither
// (nor does it declare the entities of a DTD), so there the scan alone
// refuses the declaration.

// The data of a SAFEARRAY, accessible (locked) for the scope's life.
class ArrayData {
public:
    explicit ArrayData(SAFEARRAY* array) {
        if (array && SUCCEEDED(::SafeArrayAccessData(array, &data_)))
            array_ = array;
        else
            data_ = nullptr;
    }
    ~ArrayData() {
        if (array_)
            ::SafeArrayUnaccessData(array_);
    }
    ArrayData(const ArrayData&) = delete;
    ArrayData& operator=(const ArrayData&) = delete;
    void* get() const { return data_; }

private:
    SAFEARRAY* array_ = nullptr;
    void* data_ = nullptr;
};

// A VARIANT holding a copy of bytes and then of padding (VT_ARRAY | VT_UI1),
// freed at scope end.
class BytesVariant {
public:
    BytesVariant(const uint8_t* data, size_t size, const uint8_t* padding, size_t paddingSize) {
        ::VariantInit(&v_);
        SAFEARRAY* array =
            ::SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(size + paddingSize));
        if (!array)
            return;
        v_.vt = VT_ARRAY | VT_UI1;
        v_.parray = array;
        ArrayData copy(array);
        if (!copy.get())
            return;
        auto* bytes = static_cast<uint8_t*>(copy.get());
        if (size != 0)
            std::memcpy(bytes, data, size);
        if (paddingSize != 0)
            std::memcpy(bytes + size, padding, paddingSize);
        ok_ = true;
    }
    ~BytesVariant() { ::VariantClear(&v_); }
    BytesVariant(const BytesVariant&) = delete;
    BytesVariant& operator=(const BytesVariant&) = delete;
    bool ok() const { return ok_; }
    const VARIANT& get() const { return v_; }

private:
    VARIANT v_;
    bool ok_ = false;
};

HRESULT Failure(HRESULT code, std::wstring reason, XmlParseError* error, int32_t line = 0,
                int32_t position = 0) {
    error->errorCode = code;
    error->reason = std::move(reason);
    error->line = line;
    error->linePosition = position;
    return code;
}

// Reads a document file whole, after the checks that loads make (the file
// may change in between: the size is checked again as it is read).
HRESULT ReadDocumentFile(const std::wstring& path, std::vector<uint8_t>* bytes,
                         XmlParseError* error) {
    bytes->clear();
    FileCheck check = CheckDocumentFile(path);
    if (FAILED(check.code))
        return Failure(check.code, check.reason, error);
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        HRESULT code = LastError();
        if (code == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
            code == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND))
            return Failure(code, L"The file or its folder does not exist.", error);
        return Failure(code, L"The file cannot be read.", error);
    }
    // A device or a pipe that the path may name is no document (and might
    // never end).
    if (::GetFileType(file.get()) != FILE_TYPE_DISK)
        return Failure(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), L"The path names no file.", error);
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file.get(), &size))
        return Failure(LastError(), L"The file cannot be read.", error);
    if (size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > kMaxXmlDocumentSize)
        return Failure(kEXmlTooLarge, L"The document is too large.", error);
    size_t got = 0;
    try {
        // Room for a byte more than the size: a file that grew shows, and is
        // read on up to a byte over the limit.
        bytes->resize(static_cast<size_t>(size.QuadPart) + 1u);
        for (;;) {
            if (got == bytes->size()) {
                if (got > kMaxXmlDocumentSize)
                    break;
                bytes->resize(std::min<size_t>(kMaxXmlDocumentSize + 1u, got * 2u));
            }
            DWORD chunk = 0;
            DWORD want = static_cast<DWORD>(std::min<size_t>(bytes->size() - got, 1u << 20));
            if (!::ReadFile(file.get(), bytes->data() + got, want, &chunk, nullptr))
                return Failure(LastError(), L"The file cannot be read.", error);
            if (chunk == 0)
                break;
            got += chunk;
        }
    } catch (const std::bad_alloc&) {
        return Failure(E_OUTOFMEMORY, L"Out of memory.", error);
    }
    if (got > kMaxXmlDocumentSize)
        return Failure(kEXmlTooLarge, L"The document is too large.", error);
    bytes->resize(got);
    return S_OK;
}

// Whether a character (a code unit, a byte of UTF-8) may begin an element's
// name: any beyond ASCII is taken as one.
bool IsNameStart(unsigned c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

// How the characters of a document are laid out in its bytes, as far as
// its markup tells: UTF-16 of either byte order (known by its byte order
// mark or its first character), or one byte for each ASCII character (UTF-8
// and the other encodings a configuration file is written in).
struct Layout {
    size_t start = 0;  // after the byte order mark
    size_t width = 1;  // bytes of a code unit
    bool bigEndian = false;
};

Layout LayoutOf(const uint8_t* data, size_t size) {
    Layout layout;
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        layout.start = 3;
    } else if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        layout = {2, 2, false};
    } else if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
        layout = {2, 2, true};
    } else if (size >= 2 && data[0] == '<' && data[1] == 0) {
        layout = {0, 2, false};
    } else if (size >= 2 && data[0] == 0 && data[1] == '<') {
        layout = {0, 2, true};
    }
    return layout;
}

// What stands before the document element, as far as ScanProlog tells it.
enum class Prolog {
    Element,       // the document element's start tag follows
    DocumentType,  // a document type declaration follows
    Unreadable,    // no markup that a document may begin with
};

// Whether an encoding, by its name in lower case without '-' and '_', gives
// ASCII bytes other meanings (UTF-7, the ISO 2022 encodings, HZ), so that
// markup could hide from a reading by ASCII.
bool ShiftsAscii(std::string_view name) {
    return name.find("utf7") != std::string_view::npos ||
           name.find("2022") != std::string_view::npos || name.substr(0, 2) == "hz";
}

// Reads the prolog of a document's bytes (white space, the XML declaration,
// comments, processing instructions) up to the document type declaration or
// the document element, by ASCII code units of the layout.  What it cannot
// read (an empty document, text, another encoding, a declared encoding that
// gives ASCII bytes other meanings) is no document it lets the reader see:
// so no document type declaration passes unseen.
Prolog ScanProlog(const uint8_t* data, size_t size, const Layout& layout) {
    const size_t at = layout.start;
    const size_t width = layout.width;
    const bool bigEndian = layout.bigEndian;
    const size_t units = (size - at) / width;
    auto unit = [&](size_t i) -> unsigned {
        if (i >= units)
            return 0;
        const uint8_t* p = data + at + i * width;
        if (width == 1)
            return p[0];
        return bigEndian ? (p[0] << 8u) | p[1] : (p[1] << 8u) | p[0];
    };
    auto startsWith = [&](size_t i, const char* text) {
        for (; *text; ++text, ++i)
            if (unit(i) != static_cast<unsigned char>(*text))
                return false;
        return true;
    };
    // The position after the next occurrence of text from i, or units.
    auto after = [&](size_t i, const char* text) {
        const size_t length = std::strlen(text);
        for (; i + length <= units; ++i)
            if (startsWith(i, text))
                return i + length;
        return units + 1;
    };
    auto space = [&](size_t i) {
        return unit(i) == ' ' || unit(i) == '\t' || unit(i) == '\r' || unit(i) == '\n';
    };
    // The encoding that the XML declaration from begin to end names, in lower
    // case without '-' and '_' (as much of it as the buffer holds).
    auto encodingOf = [&](size_t begin, size_t end, std::array<char, 32>* buffer) {
        size_t length = 0;
        size_t i = after(begin, "encoding");
        while (i < end && (space(i) || unit(i) == '='))
            ++i;
        const unsigned quote = unit(i);
        if (i < end && (quote == '"' || quote == '\'')) {
            for (++i; i < end && unit(i) != quote && length < buffer->size(); ++i) {
                const unsigned c = unit(i);
                if (c != '-' && c != '_')
                    (*buffer)[length++] =
                        static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            }
        }
        return std::string_view(buffer->data(), length);
    };
    size_t i = 0;
    for (;;) {
        while (i < units && space(i))
            ++i;
        if (i >= units || unit(i) != '<')
            return Prolog::Unreadable;
        if (startsWith(i, "<?")) {
            const size_t end = after(i + 2, "?>");
            std::array<char, 32> encoding;
            if (i == 0 && startsWith(i, "<?xml") && ShiftsAscii(encodingOf(i, end, &encoding)))
                return Prolog::Unreadable;
            i = end;
        } else if (startsWith(i, "<!--")) {
            i = after(i + 4, "-->");
        } else if (startsWith(i, "<!DOCTYPE")) {
            return Prolog::DocumentType;
        } else if (IsNameStart(unit(i + 1))) {
            return Prolog::Element;
        } else {
            return Prolog::Unreadable;
        }
        if (i > units)
            return Prolog::Unreadable;
    }
}

// An element may have at most this many elements around it (257 levels):
// the limit of libxml2, which the simulation's backend and Wine's reader are
// built on (it refuses a start tag while more than 256 elements are open),
// kept here whatever limit the reader has of its own, so that every backend
// reads the same trees and no deeper ones.
constexpr size_t kMaxOpenElements = 256;

// The state of one streaming read, shared by the handler objects that the
// reader calls.  The first failure ends the read, the reader's or ours (the
// port's handler's included): from then on every callback returns it and
// nothing more reaches the port's handler.  Nothing here throws into the
// reader.
struct SaxRead {
    IXmlContentHandler* handler = nullptr;
    HRESULT failure = S_OK;
    const wchar_t* reason = L"";
    // An exception that the port's handler threw: it must not pass through
    // the reader, and is thrown again once the read has ended.
    std::exception_ptr exception;
    size_t depth = 0;
    bool element = false;
    std::vector<XmlAttribute> attributes;
    // The reader's own first fatal error (after which failure stays S_OK).
    HRESULT parseError = S_OK;
    std::wstring parseReason;
    int32_t line = 0;
    int32_t linePosition = 0;

    // S_OK while the read goes on, its first failure once it has failed.
    HRESULT Going() const { return FAILED(failure) ? failure : parseError; }

    HRESULT Fail(HRESULT code, const wchar_t* text) {
        if (SUCCEEDED(Going())) {
            failure = code;
            reason = text;
        }
        return Going();
    }

    // The result of a call of the port's handler.
    template <typename Call>
    HRESULT Pass(Call call) {
        HRESULT hr;
        try {
            hr = call();
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        } catch (...) {
            exception = std::current_exception();
            hr = E_ABORT;
        }
        if (FAILED(hr))
            return Fail(hr, L"The content handler stopped the read.");
        return S_OK;
    }
};

// A COM object of ours with one interface I besides IUnknown: an interlocked
// reference count, the object deleted when it reaches 0.  Created with one
// reference, which a Ref takes over.  The interface is no public base: the
// object is handed out as Interface() and only ever deleted by Release.
template <typename I, const GUID& kIid>
class ComObject : protected I {
public:
    I* Interface() { return this; }

    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (::IsEqualGUID(iid, IID_IUnknown) || ::IsEqualGUID(iid, kIid)) {
            *object = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG WINAPI AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&count_)); }
    ULONG WINAPI Release() override {
        LONG count = ::InterlockedDecrement(&count_);
        if (count == 0)
            delete this;
        return static_cast<ULONG>(count);
    }

    // Ends the object's part in a read: a reference the reader might keep
    // no longer reaches the read's state.
    void Detach() { read_ = nullptr; }

protected:
    explicit ComObject(SaxRead* read) : read_(read) {}
    virtual ~ComObject() = default;

    SaxRead* read_;

private:
    LONG count_ = 1;
};

// Hands the reader's elements and character data to the port's handler.
class SaxContent final : public ComObject<ISAXContentHandler, kIidSaxContentHandler> {
public:
    explicit SaxContent(SaxRead* read) : ComObject(read) {}

    HRESULT WINAPI putDocumentLocator(ISAXLocator*) override { return Going(); }
    HRESULT WINAPI startDocument() override { return Going(); }
    HRESULT WINAPI endDocument() override { return Going(); }
    HRESULT WINAPI startPrefixMapping(const wchar_t*, int, const wchar_t*, int) override {
        return Going();
    }
    HRESULT WINAPI endPrefixMapping(const wchar_t*, int) override { return Going(); }

    HRESULT WINAPI startElement(const wchar_t*, int, const wchar_t* localName, int localLength,
                                const wchar_t*, int, ISAXAttributes* attributes) override {
        HRESULT hr = Going();
        if (FAILED(hr))
            return hr;
        if (read_->depth > kMaxOpenElements)
            return read_->Fail(E_FAIL, L"The elements are nested too deeply.");
        hr = Attributes(attributes);
        if (FAILED(hr))
            return hr;
        ++read_->depth;
        read_->element = true;
        SaxRead* read = read_;
        return read->Pass([&] {
            return read->handler->StartElement(View(localName, localLength),
                                               read->attributes.data(), read->attributes.size());
        });
    }

    HRESULT WINAPI endElement(const wchar_t*, int, const wchar_t*, int, const wchar_t*,
                              int) override {
        HRESULT hr = Going();
        if (FAILED(hr))
            return hr;
        if (read_->depth == 0)
            return read_->Fail(E_FAIL, L"An element ended that never started.");
        --read_->depth;
        SaxRead* read = read_;
        return read->Pass([&] { return read->handler->EndElement(); });
    }

    HRESULT WINAPI characters(const wchar_t* chars, int length) override {
        HRESULT hr = Going();
        // Only the document element's content is character data.
        if (FAILED(hr) || read_->depth == 0 || length <= 0 || !chars)
            return hr;
        SaxRead* read = read_;
        return read->Pass([&] { return read->handler->Characters(View(chars, length)); });
    }

    HRESULT WINAPI ignorableWhitespace(const wchar_t*, int) override { return Going(); }
    HRESULT WINAPI processingInstruction(const wchar_t*, int, const wchar_t*, int) override {
        return Going();
    }
    HRESULT WINAPI skippedEntity(const wchar_t*, int) override { return Going(); }

private:
    static std::wstring_view View(const wchar_t* text, int length) {
        return text && length > 0 ? std::wstring_view(text, static_cast<size_t>(length))
                                  : std::wstring_view();
    }

    HRESULT Going() const { return read_ ? read_->Going() : E_UNEXPECTED; }

    // The element's attributes by local name and value, in their order;
    // namespace declarations are no attributes.  The views are the reader's,
    // valid during the call.
    HRESULT Attributes(ISAXAttributes* attributes) {
        read_->attributes.clear();
        int count = 0;
        if (!attributes)
            return S_OK;
        if (FAILED(attributes->getLength(&count)))
            return read_->Fail(E_FAIL, L"The attributes cannot be read.");
        try {
            for (int i = 0; i < count; ++i) {
                const wchar_t* qName = nullptr;
                const wchar_t* name = nullptr;
                const wchar_t* value = nullptr;
                int qLength = 0, nameLength = 0, valueLength = 0;
                if (FAILED(attributes->getQName(i, &qName, &qLength)) ||
                    FAILED(attributes->getLocalName(i, &name, &nameLength)) ||
                    FAILED(attributes->getValue(i, &value, &valueLength)))
                    return read_->Fail(E_FAIL, L"The attributes cannot be read.");
                std::wstring_view qualified = View(qName, qLength);
                if (qualified == L"xmlns" || qualified.substr(0, 6) == L"xmlns:")
                    continue;
                read_->attributes.push_back({View(name, nameLength), View(value, valueLength)});
            }
        } catch (const std::bad_alloc&) {
            return read_->Fail(E_OUTOFMEMORY, L"Out of memory.");
        }
        return S_OK;
    }
};

// Keeps the reader's first fatal error, with its place.
class SaxErrors final : public ComObject<ISAXErrorHandler, kIidSaxErrorHandler> {
public:
    explicit SaxErrors(SaxRead* read) : ComObject(read) {}

    HRESULT WINAPI error(ISAXLocator*, const wchar_t*, HRESULT) override { return S_OK; }
    HRESULT WINAPI fatalError(ISAXLocator* locator, const wchar_t* message, HRESULT code) override {
        HRESULT stop = FAILED(code) ? code : E_FAIL;
        if (!read_ || FAILED(read_->Going()))
            return stop;
        read_->parseError = stop;
        try {
            read_->parseReason = message ? message : L"";
        } catch (const std::bad_alloc&) {
            read_->parseReason.clear();
        }
        int line = 0, column = 0;
        if (locator && SUCCEEDED(locator->getLineNumber(&line)) &&
            SUCCEEDED(locator->getColumnNumber(&column))) {
            read_->line = line;
            read_->linePosition = column;
        }
        return stop;
    }
    HRESULT WINAPI ignorableWarning(ISAXLocator*, const wchar_t*, HRESULT) override { return S_OK; }
};

// Fails the read at a document type declaration.
class SaxLexical final : public ComObject<ISAXLexicalHandler, kIidSaxLexicalHandler> {
public:
    explicit SaxLexical(SaxRead* read) : ComObject(read) {}

    HRESULT WINAPI startDTD(const wchar_t*, int, const wchar_t*, int, const wchar_t*,
                            int) override {
        if (!read_)
            return E_UNEXPECTED;
        return read_->Fail(kEXmlDtdProhibited, L"A document type declaration is not allowed.");
    }
    HRESULT WINAPI endDTD() override { return Going(); }
    HRESULT WINAPI startEntity(const wchar_t*, int) override { return Going(); }
    HRESULT WINAPI endEntity(const wchar_t*, int) override { return Going(); }
    HRESULT WINAPI startCDATA() override { return Going(); }
    HRESULT WINAPI endCDATA() override { return Going(); }
    HRESULT WINAPI comment(const wchar_t*, int) override { return Going(); }

private:
    HRESULT Going() const { return read_ ? read_->Going() : E_UNEXPECTED; }
};

// Holds one of a read's handler objects for the read's scope: when the scope
// ends the object lets the read's state go (the reader may keep the object
// a little longer).
template <typename T>
class Attached {
public:
    explicit Attached(Ref<T> object) : object_(std::move(object)) {}
    ~Attached() {
        if (object_)
            object_->Detach();
    }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;
    T* get() const { return object_.get(); }
    explicit operator bool() const { return static_cast<bool>(object_); }

private:
    Ref<T> object_;
};

HRESULT CreateReader(Ref<ISAXXMLReader>* reader) {
    HRESULT hr = ::CoCreateInstance(kClsidSaxXmlReader60, nullptr, CLSCTX_INPROC_SERVER,
                                    kIidSaxXmlReader, reinterpret_cast<void**>(reader->out()));
    if (FAILED(hr))
        return hr;
    return *reader ? S_OK : E_FAIL;
}

// Reads a document's bytes with a new reader, handing its content to the
// port's handler.
HRESULT Read(ISAXXMLReader* reader, const uint8_t* data, size_t size, IXmlContentHandler* handler,
             XmlParseError* error) {
    const Layout layout = LayoutOf(data, size);
    switch (ScanProlog(data, size, layout)) {
        case Prolog::Element:
            break;
        case Prolog::DocumentType:
            return Failure(kEXmlDtdProhibited, L"A document type declaration is not allowed.",
                           error);
        case Prolog::Unreadable:
            return Failure(E_FAIL, L"The document does not begin with an element.", error);
    }

    SaxRead read;
    read.handler = handler;
    Attached<SaxContent> content(Ref<SaxContent>(new (std::nothrow) SaxContent(&read)));
    Attached<SaxErrors> errors(Ref<SaxErrors>(new (std::nothrow) SaxErrors(&read)));
    Attached<SaxLexical> lexical(Ref<SaxLexical>(new (std::nothrow) SaxLexical(&read)));
    // The reader gets the document and a space after it (in the document's
    // layout), where white space may always stand: Wine's reader reads an
    // array one byte short, and so loses a byte of the space instead of the
    // document's last (a lone byte of UTF-16 it takes for the end).  MSXML
    // reads the space as the white space it is.
    static const uint8_t kSpace[] = {' ', 0};
    static const uint8_t kSpaceBigEndian[] = {0, ' '};
    BytesVariant input(data, size, layout.bigEndian ? kSpaceBigEndian : kSpace, layout.width);
    if (!content || !errors || !lexical || !input.ok())
        return Failure(E_OUTOFMEMORY, L"Out of memory.", error);

    // Defences of the reader itself where it has them (not every
    // implementation has all): no document type declaration, no external
    // entity.
    reader->putFeature(L"prohibit-dtd", VARIANT_TRUE);
    reader->putFeature(L"http://xml.org/sax/features/external-general-entities", VARIANT_FALSE);
    reader->putFeature(L"http://xml.org/sax/features/external-parameter-entities", VARIANT_FALSE);
    VARIANT lexicalHandler;
    ::VariantInit(&lexicalHandler);
    lexicalHandler.vt = VT_UNKNOWN;
    lexicalHandler.punkVal = lexical.get()->Interface();
    HRESULT hr =
        reader->putProperty(L"http://xml.org/sax/properties/lexical-handler", lexicalHandler);
    if (SUCCEEDED(hr))
        hr = reader->putContentHandler(content.get()->Interface());
    if (SUCCEEDED(hr))
        hr = reader->putErrorHandler(errors.get()->Interface());
    if (FAILED(hr))
        return Failure(hr, L"The reader cannot be set up.", error);

    hr = reader->parse(input.get());

    if (read.exception)
        std::rethrow_exception(read.exception);
    if (FAILED(read.failure))
        return Failure(read.failure, read.reason, error);
    if (FAILED(hr) || FAILED(read.parseError)) {
        HRESULT code = FAILED(read.parseError) ? read.parseError : hr;
        std::wstring reason = read.parseReason;
        while (!reason.empty() &&
               (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' '))
            reason.pop_back();
        if (reason.empty())
            reason = L"The document is not well-formed.";
        return Failure(code, std::move(reason), error, read.line, read.linePosition);
    }
    // What a reader that reported success must have seen.
    if (!read.element || read.depth != 0)
        return Failure(E_FAIL, L"The document is not well-formed.", error);
    return S_OK;
}

class Win32Xml final : public IXml {
public:
    int32_t CreateDocument(std::unique_ptr<IXmlDocument>* document) override {
        if (!document)
            return E_INVALIDARG;
        document->reset();
        Ref<IXMLDOMDocument2> created;
        HRESULT hr = Win32XmlDocument::Create(&created);
        if (FAILED(hr))
            return hr;
        try {
            *document = std::make_unique<Win32XmlDocument>(std::move(created));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    int32_t ReadFile(const std::wstring& path, IXmlContentHandler* handler,
                     XmlParseError* error) override {
        XmlParseError local;
        error = error ? error : &local;
        *error = XmlParseError();
        if (!handler)
            return E_INVALIDARG;
        Ref<ISAXXMLReader> reader;
        HRESULT hr = CreateReader(&reader);
        if (FAILED(hr))
            return hr;
        std::vector<uint8_t> bytes;
        hr = ReadDocumentFile(path, &bytes, error);
        if (FAILED(hr))
            return hr;
        return Read(reader.get(), bytes.data(), bytes.size(), handler, error);
    }

    int32_t ReadBytes(const void* data, size_t size, IXmlContentHandler* handler,
                      XmlParseError* error) override {
        XmlParseError local;
        error = error ? error : &local;
        *error = XmlParseError();
        if (!handler || (!data && size != 0))
            return E_INVALIDARG;
        Ref<ISAXXMLReader> reader;
        HRESULT hr = CreateReader(&reader);
        if (FAILED(hr))
            return hr;
        if (size > kMaxXmlDocumentSize)
            return Failure(kEXmlTooLarge, L"The document is too large.", error);
        return Read(reader.get(), static_cast<const uint8_t*>(data), size, handler, error);
    }
};

class Win32Com final : public ICom {
public:
    int32_t InitializeCom() override { return ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void UninitializeCom() override { ::CoUninitialize(); }
};

}  // namespace

IXml& Xml() {
    static Win32Xml instance;
    return instance;
}

ICom& Com() {
    static Win32Com instance;
    return instance;
}

}  // namespace Orv::Platform
