// The XML port on libxml2, behaving as the DOM of MSXML 6 does for
// what the configuration readers use.
//
// Parsing never touches the network, loads no DTD and expands no entity of
// one: a document with a document type declaration is refused.  Input is
// limited to kMaxXmlDocumentSize.  As the DOM does without preserved white
// space, text nodes of white space only are dropped when a document is
// loaded; each leaves a mark on its previous sibling (or on its parent when
// it was the first child), so that the text property still puts one blank
// where white space separated two pieces of text.
//
// Nodes are never freed while a handle could refer to them: a loaded tree
// lives until its document and every node handle of it are gone, and nodes
// cut out of the tree (the children an element loses to PutText, elements
// created and never appended) are freed with it.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/com.h"
#include "platform/sim/sim_internal.h"
#include "platform/sim/sim_platform.h"
#include "platform/xml.h"

namespace Orv::Sim {
namespace {

using Detail::NativePath;
using Detail::ParentOf;
using Platform::IXmlDocument;
using Platform::IXmlNode;
using Platform::kEAccessDenied;
using Platform::kEFileNotFound;
using Platform::kEPathNotFound;
using Platform::XmlNode;
using Platform::XmlNodeList;
using Platform::XmlNodeType;
using Platform::XmlParseError;

constexpr int32_t kSOk = Platform::kSOk;
constexpr int32_t kSFalse = Platform::kSFalse;
constexpr int32_t kEFail = Platform::kEFail;
constexpr int32_t kEInvalidArg = Platform::kEInvalidArg;

// Marks of dropped white space, in a node's _private field.
constexpr uintptr_t kTrailingWhiteSpace = 1;  // after this node
constexpr uintptr_t kChildWhiteSpace = 2;     // before this node's first child

// The marks are bits of _private read as an integer, so no other code may use that field on these
// nodes. Mark ORs a bit in, so one node can carry both: an element with dropped white space before
// its first child and after itself reads 1 | 2 = 3.
uintptr_t Marks(xmlNodePtr node) {
    return reinterpret_cast<uintptr_t>(node->_private);
}
void Mark(xmlNodePtr node, uintptr_t mark) {
    node->_private = reinterpret_cast<void*>(Marks(node) | mark);
}

// Discards a libxml2 error. It is installed as the thread's structured error handler and as each
// XPath context's error callback, so no message is printed.
void IgnoreError(void*, xmlErrorPtr) {}

// Called before any parse, XPath evaluation, save or document creation. xmlInitParser runs once
// for the process; the thread-local flag then sets the handler once on each calling thread.
void InitialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    // libxml2 keeps its error handlers per thread: nothing goes to stderr.
    thread_local bool quiet = false;
    if (!quiet) {
        xmlSetStructuredErrorFunc(nullptr, &IgnoreError);
        quiet = true;
    }
}

// A view of the string's bytes as libxml2 text, valid only while text lives unchanged, so callers
// pass it straight into a call.
const xmlChar* Utf8(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

std::wstring Wide(const xmlChar* text) {
    return text ? FromUtf8(reinterpret_cast<const char*>(text)) : std::wstring();
}

// Only for strings that libxml2 allocates for the caller (xmlNodeGetContent,
// xmlNodeListGetString): it converts them, then frees the buffer.
std::wstring TakeWide(xmlChar* text) {
    std::wstring wide = Wide(text);
    xmlFree(text);
    return wide;
}

// These are the four white-space characters of XML; other spaces, such as a non-breaking space,
// count as content.
bool IsSpace(xmlChar c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Also true for a null or empty text, so a text node with no content counts as white space only.
bool AllSpace(const xmlChar* text) {
    for (; text && *text; ++text)
        if (!IsSpace(*text))
            return false;
    return true;
}

// One loaded (or empty) tree and the nodes cut out of it.
struct Tree {
    xmlDocPtr doc = nullptr;
    // Nodes taken out of the tree or created outside it. AppendChild relinks such nodes without
    // removing them from this set, so membership alone does not mean a node is loose; the
    // destructor checks parent.
    std::unordered_set<xmlNodePtr> detached;
    bool declaration = false;  // the document began with an XML declaration
    // The preserveWhiteSpace setting at load time. When it is true, nothing is dropped and no text
    // is trimmed.
    bool preserveWhiteSpace = false;

    explicit Tree(xmlDocPtr document) : doc(document) {}
    ~Tree() {
        // Only the roots of detached pieces: freeing one frees what it holds.
        std::vector<xmlNodePtr> roots;
        for (xmlNodePtr node : detached)
            if (node->parent == nullptr)
                roots.push_back(node);
        // The roots are freed only after the scan: freeing a root frees its descendants, some of
        // which may also be in detached, and reading their parent afterwards would touch freed
        // memory.
        for (xmlNodePtr node : roots)
            xmlFreeNode(node);
        xmlFreeDoc(doc);
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // Builds a version 1.0 document with no children, for CreateDocument and for a refused load.
    // It gives null when libxml2 cannot allocate it.
    static std::shared_ptr<Tree> Empty(bool preserve) {
        xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
        if (!doc)
            return nullptr;
        auto tree = std::make_shared<Tree>(doc);
        tree->preserveWhiteSpace = preserve;
        return tree;
    }

    // White space is preserved for the document, or by xml:space on the
    // nearest element that has it.
    bool Preserving(xmlNodePtr node) const {
        if (preserveWhiteSpace)
            return true;
        // From a text node, climb to the nearest element; reaching the document node first means
        // nothing preserves. xmlNodeGetSpacePreserve gives 1 for preserve, 0 for default and -1
        // when no ancestor says, so only an explicit preserve counts.
        while (node && node->type != XML_ELEMENT_NODE && node->type != XML_DOCUMENT_NODE)
            node = node->parent;
        return node && node->type == XML_ELEMENT_NODE && xmlNodeGetSpacePreserve(node) == 1;
    }

    // Drops the text nodes of white space only, marking where they were.
    void DropWhiteSpace() {
        // Visits nodes in document order without recursion, starting at the root element. Siblings
        // of the root at document level are reached through Following but never descended into,
        // and neither are non-element nodes.
        xmlNodePtr node = xmlDocGetRootElement(doc);
        while (node) {
            xmlNodePtr next = nullptr;
            // In <a><b>one</b> <b>two</b></a>, the blank's previous sibling is the first b, which
            // gets kTrailingWhiteSpace. In <a> <b/></a>, the blank is a's first child, so a gets
            // kChildWhiteSpace.
            if (node->type == XML_TEXT_NODE && AllSpace(node->content) && !Preserving(node)) {
                if (node->prev)
                    Mark(node->prev, kTrailingWhiteSpace);
                else if (node->parent)
                    Mark(node->parent, kChildWhiteSpace);
                // The next node is found before unlinking, which clears the node's sibling and
                // parent links, and before the node is freed.
                next = Following(node);
                xmlUnlinkNode(node);
                xmlFreeNode(node);
                node = next;
                continue;
            }
            if (node->type == XML_ELEMENT_NODE && node->children)
                node = node->children;
            else
                node = Following(node);
        }
    }

    // The next node in document order that is not inside node.
    static xmlNodePtr Following(xmlNodePtr node) {
        // Climbs until some node on the way up has a next sibling. The document node ends the
        // climb, so after the last node under a root with no siblings the result is null.
        while (node && node->type != XML_DOCUMENT_NODE) {
            if (node->next)
                return node->next;
            node = node->parent;
        }
        return nullptr;
    }
};

// The text property of an element or the document: the text and CDATA
// sections below it; without preserved white space the ends are trimmed of
// the white space of text nodes, and dropped white space between pieces
// becomes one blank.
std::wstring ContainerText(const Tree& tree, xmlNodePtr container) {
    // Preservation is decided once, for the container, and applies to every text node below it.
    const bool preserving = tree.Preserving(container);
    std::string out;
    // first and last are byte offsets in out that bound the pieces that count. out keeps every
    // piece whole, and trimming happens only when out[first, last) is cut at the end, so white
    // space inside and between pieces stays.
    size_t first = std::string::npos;
    size_t last = 0;
    // White space before the first piece never shows.
    bool pending = false;
    // A pending blank is added only after something has been appended. Dropped white space at the
    // start therefore never shows, and since a blank only goes in ahead of a piece, none is left
    // at the end.
    auto emit = [&](const xmlChar* content, bool trimmable) {
        std::string piece = content ? reinterpret_cast<const char*>(content) : "";
        if (pending && !out.empty())
            out += ' ';
        pending = false;
        size_t begin = 0;
        size_t end = piece.size();
        if (trimmable) {
            while (begin < end && IsSpace(static_cast<xmlChar>(piece[begin])))
                ++begin;
            while (end > begin && IsSpace(static_cast<xmlChar>(piece[end - 1])))
                --end;
        }
        // A piece counts toward the bounds when it has content after trimming or is not trimmable,
        // so a CDATA section of blanks, or an empty one, still sets first and last.
        if (begin < end || !trimmable) {
            if (first == std::string::npos || out.size() + begin < first)
                first = out.size() + begin;
            if (out.size() + end > last)
                last = out.size() + end;
        }
        out += piece;
    };
    // Walks in pre-order without recursion: kChildWhiteSpace is read on entering an element, and
    // kTrailingWhiteSpace on each node as the walk leaves it, ancestors included. For
    // <a><b>one</b> <b>two</b></a> with a as the container, "one" is appended, leaving the first b
    // sets pending, and "two" follows a blank: "one two".
    xmlNodePtr node = container->children;
    while (node) {
        switch (node->type) {
            case XML_ELEMENT_NODE:
                if (Marks(node) & kChildWhiteSpace)
                    pending = true;
                break;
            case XML_TEXT_NODE:
                emit(node->content, !preserving);
                break;
            case XML_CDATA_SECTION_NODE:
                emit(node->content, false);
                break;
            default:
                break;
        }
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        for (;;) {
            if (Marks(node) & kTrailingWhiteSpace)
                pending = true;
            if (node->next) {
                node = node->next;
                break;
            }
            node = node->parent;
            // The climb stops at the container, so the container's own trailing mark, which
            // concerns its siblings, is never read.
            if (node == container || node == nullptr) {
                node = nullptr;
                break;
            }
        }
    }
    // With white space preserved, all of out is returned, leading and trailing white space
    // included.
    if (preserving)
        return FromUtf8(out);
    // When nothing counted, for example in an element holding only text of white space, the result
    // is an empty string.
    if (first == std::string::npos)
        return std::wstring();
    return FromUtf8(out.substr(first, last - first));
}

// Gives the prefix and local name as written, through the node's namespace; with a default
// namespace, which has no prefix, only the local name. It serves both for names handed out and for
// attribute lookup.
std::wstring QualifiedName(xmlNodePtr node) {
    std::wstring name = Wide(node->name);
    if (node->ns && node->ns->prefix)
        return Wide(node->ns->prefix) + L":" + name;
    return name;
}

// A handle to one libxml2 node. The shared Tree keeps the document, and every node cut out of it,
// alive as long as any handle lives, which lets node_ be a raw pointer.
class SimXmlNode final : public IXmlNode {
public:
    SimXmlNode(std::shared_ptr<Tree> tree, xmlNodePtr node) : tree_(std::move(tree)), node_(node) {}

    // Node kinds with no counterpart here, such as document type nodes, map to Invalid.
    XmlNodeType NodeType() override {
        switch (node_->type) {
            case XML_ELEMENT_NODE:
                return XmlNodeType::Element;
            case XML_ATTRIBUTE_NODE:
                return XmlNodeType::Attribute;
            case XML_TEXT_NODE:
                return XmlNodeType::Text;
            case XML_CDATA_SECTION_NODE:
                return XmlNodeType::CDataSection;
            case XML_ENTITY_REF_NODE:
                return XmlNodeType::EntityReference;
            case XML_PI_NODE:
                return XmlNodeType::ProcessingInstruction;
            case XML_COMMENT_NODE:
                return XmlNodeType::Comment;
            case XML_DOCUMENT_NODE:
                return XmlNodeType::Document;
            default:
                return XmlNodeType::Invalid;
        }
    }

    // Character data and the document take fixed names, and a processing instruction is named by
    // its target. Elements, attributes and any other kind take QualifiedName.
    std::wstring NodeName() override {
        switch (node_->type) {
            case XML_TEXT_NODE:
                return L"#text";
            case XML_CDATA_SECTION_NODE:
                return L"#cdata-section";
            case XML_COMMENT_NODE:
                return L"#comment";
            case XML_DOCUMENT_NODE:
                return L"#document";
            case XML_PI_NODE:
                return Wide(node_->name);
            default:
                return QualifiedName(node_);
        }
    }

    // Elements and the document get ContainerText. A lone text node is trimmed at both ends unless
    // preserved, so "  a b  " gives "a b". Attributes, comments, CDATA and processing instructions
    // give their content unchanged. An allocation failure leaves *text cleared.
    int32_t GetText(std::wstring* text) override {
        if (!text)
            return kEInvalidArg;
        text->clear();
        try {
            switch (node_->type) {
                case XML_ELEMENT_NODE:
                case XML_DOCUMENT_NODE:
                    *text = ContainerText(*tree_, node_);
                    break;
                case XML_TEXT_NODE:
                    if (tree_->Preserving(node_)) {
                        *text = Wide(node_->content);
                    } else {
                        std::string piece = reinterpret_cast<const char*>(node_->content);
                        size_t begin = piece.find_first_not_of(" \t\r\n");
                        size_t end = piece.find_last_not_of(" \t\r\n");
                        *text = begin == std::string::npos
                                    ? std::wstring()
                                    : FromUtf8(piece.substr(begin, end + 1 - begin));
                    }
                    break;
                default:
                    *text = TakeWide(xmlNodeGetContent(node_));
                    break;
            }
        } catch (const std::bad_alloc&) {
            return Platform::kEOutOfMemory;
        }
        return kSOk;
    }

    // Elements, character data, comments, processing instructions and attributes take text; any
    // other node gives kEFail.
    int32_t PutText(const std::wstring& text) override {
        std::string value = ToUtf8(text);
        switch (node_->type) {
            case XML_ELEMENT_NODE: {
                // The children leave the tree but stay alive for their handles.
                while (xmlNodePtr child = node_->children) {
                    xmlUnlinkNode(child);
                    tree_->detached.insert(child);
                }
                // The marks described the dropped white space of the old children; if they were
                // kept, they would add blanks to the new text.
                node_->_private = nullptr;
                // An empty value leaves the element with no children at all.
                if (!value.empty()) {
                    xmlNodePtr textNode =
                        xmlNewDocTextLen(tree_->doc, Utf8(value), static_cast<int>(value.size()));
                    if (!textNode)
                        return Platform::kEOutOfMemory;
                    Link(node_, textNode);
                }
                return kSOk;
            }
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
            case XML_COMMENT_NODE:
            case XML_PI_NODE:
                xmlNodeSetContentLen(node_, Utf8(value), static_cast<int>(value.size()));
                return kSOk;
            case XML_ATTRIBUTE_NODE:
                // An attribute on an element is set through the element by namespace and name,
                // which replaces the value's text nodes; an attribute with no parent has its
                // content set directly.
                if (node_->parent)
                    return xmlSetNsProp(node_->parent, node_->ns, node_->name, Utf8(value))
                               ? kSOk
                               : Platform::kEOutOfMemory;
                xmlNodeSetContent(node_, Utf8(value));
                return kSOk;
            default:
                return kEFail;
        }
    }

    int32_t GetChildNodes(XmlNodeList* list) override {
        if (!list)
            return kEInvalidArg;
        std::vector<XmlNode> children;
        try {
            // An attribute's value is its text; its text nodes are never
            // handed out (setting the value frees them).
            if (node_->type == XML_ELEMENT_NODE || node_->type == XML_DOCUMENT_NODE) {
                // Only elements and the document list children; any other node gives an empty list
                // with kSOk. Each entry is a fresh handle sharing this node's tree.
                for (xmlNodePtr child = node_->children; child; child = child->next)
                    if (child->type != XML_DTD_NODE)
                        children.push_back(std::make_shared<SimXmlNode>(tree_, child));
            }
        } catch (const std::bad_alloc&) {
            *list = XmlNodeList();
            return Platform::kEOutOfMemory;
        }
        *list = XmlNodeList(std::move(children));
        return kSOk;
    }

    int32_t GetAttribute(const std::wstring& name, std::wstring* value) override {
        if (!value)
            return kEInvalidArg;
        value->clear();
        // Non-elements give kENoInterface. A name that is not found gives kSFalse with an empty
        // value.
        if (node_->type != XML_ELEMENT_NODE)
            return Platform::kENoInterface;
        if (xmlAttrPtr attribute = FindAttribute(name)) {
            *value = TakeWide(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute)));
            return kSOk;
        }
        // Namespace declarations are attributes in the DOM.
        for (xmlNsPtr ns = node_->nsDef; ns; ns = ns->next) {
            // Declarations live in nsDef, not among the attributes: "xmlns:x" matches the
            // declaration of prefix x, and plain "xmlns" matches the default one. The value is the
            // namespace URI.
            std::wstring declared = ns->prefix ? L"xmlns:" + Wide(ns->prefix) : L"xmlns";
            if (declared == name) {
                *value = Wide(ns->href);
                return kSOk;
            }
        }
        return kSFalse;
    }

    int32_t SetAttribute(const std::wstring& name, const std::wstring& value) override {
        if (node_->type != XML_ELEMENT_NODE)
            return Platform::kENoInterface;
        std::string utf8Name = ToUtf8(name);
        // The name must be a valid qualified name (xmlValidateQName gives 0 for one), otherwise
        // the call gives kEFail.
        if (xmlValidateQName(Utf8(utf8Name), 0) != 0)
            return kEFail;
        std::string utf8Value = ToUtf8(value);
        // An existing attribute with that qualified name keeps its namespace and gets the new
        // value. Otherwise a new attribute is made with the whole name and no namespace.
        if (xmlAttrPtr attribute = FindAttribute(name))
            return xmlSetNsProp(node_, attribute->ns, attribute->name, Utf8(utf8Value))
                       ? kSOk
                       : Platform::kEOutOfMemory;
        return xmlNewProp(node_, Utf8(utf8Name), Utf8(utf8Value)) ? kSOk : Platform::kEOutOfMemory;
    }

    int32_t AppendChild(const XmlNode& child) override {
        auto* other = dynamic_cast<SimXmlNode*>(child.get());
        // Only handles of this implementation on the same Tree are accepted, compared by the
        // shared Tree's address, so nodes never move between documents.
        if (!other || other->tree_ != tree_)
            return kEInvalidArg;
        xmlNodePtr node = other->node_;
        switch (node->type) {
            case XML_ELEMENT_NODE:
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
            case XML_COMMENT_NODE:
            case XML_PI_NODE:
                break;
            default:
                return kEInvalidArg;
        }
        // The document takes no text and at most one element. Appending a second root is refused,
        // while appending the current root again moves it after the document's other children.
        if (node_->type == XML_DOCUMENT_NODE) {
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
                return kEInvalidArg;
            xmlNodePtr root = xmlDocGetRootElement(tree_->doc);
            if (node->type == XML_ELEMENT_NODE && root && root != node)
                return kEInvalidArg;
        } else if (node_->type != XML_ELEMENT_NODE) {
            return kEInvalidArg;
        }
        // Refuses to append a node to itself or to one of its own descendants, which would make a
        // cycle.
        for (xmlNodePtr up = node_; up; up = up->parent)
            if (up == node)
                return kEInvalidArg;
        // The node leaves its old place first, because Link expects it out of every list. A node
        // from detached stays in that set; having a parent keeps the Tree's destructor from
        // freeing it twice.
        if (node->parent)
            xmlUnlinkNode(node);
        Link(node_, node);
        return kSOk;
    }

    // On failure the list stays empty and the code is returned. An expression that matches nothing
    // gives an empty list with kSOk.
    int32_t SelectNodes(const std::wstring& xpath, XmlNodeList* list) override {
        if (!list)
            return kEInvalidArg;
        *list = XmlNodeList();
        std::vector<XmlNode> nodes;
        int32_t hr = Evaluate(xpath, &nodes, false);
        if (hr == kSOk)
            *list = XmlNodeList(std::move(nodes));
        return hr;
    }

    int32_t SelectSingleNode(const std::wstring& xpath, XmlNode* node) override {
        if (!node)
            return kEInvalidArg;
        *node = nullptr;
        std::vector<XmlNode> nodes;
        int32_t hr = Evaluate(xpath, &nodes, true);
        if (hr != kSOk)
            return hr;
        if (nodes.empty())
            return kSFalse;
        *node = nodes.front();
        return kSOk;
    }

private:
    // Appends without merging text nodes (libxml2's own append frees a text
    // node it merges, which a handle may still refer to).
    static void Link(xmlNodePtr parent, xmlNodePtr child) {
        // The child must already be out of any list, since its old neighbours and parent are not
        // updated. Only the parent's children and last fields change, which also works when the
        // parent is the document node.
        child->parent = parent;
        child->prev = parent->last;
        child->next = nullptr;
        if (parent->last)
            parent->last->next = child;
        else
            parent->children = child;
        parent->last = child;
    }

    // Scans the element's attributes in order and returns the first with that qualified name, or
    // null.
    xmlAttrPtr FindAttribute(const std::wstring& name) {
        for (xmlAttrPtr attribute = node_->properties; attribute; attribute = attribute->next)
            if (QualifiedName(reinterpret_cast<xmlNodePtr>(attribute)) == name)
                return attribute;
        return nullptr;
    }

    // Evaluates with this node as the context node, so relative paths start here. A syntax error,
    // or a number, string or boolean result, gives kEFail. An empty set, which may come as a null
    // nodesetval, gives kSOk and no nodes.
    int32_t Evaluate(const std::wstring& xpath, std::vector<XmlNode>* nodes, bool firstOnly) {
        InitialiseLibrary();
        std::string expression = ToUtf8(xpath);
        xmlXPathContextPtr context = xmlXPathNewContext(tree_->doc);
        if (!context)
            return Platform::kEOutOfMemory;
        context->node = node_;
        context->error = &IgnoreError;
        xmlXPathObjectPtr result = xmlXPathEvalExpression(Utf8(expression), context);
        int32_t hr = kSOk;
        if (!result || result->type != XPATH_NODESET) {
            hr = kEFail;
        } else if (xmlNodeSetPtr set = result->nodesetval) {
            try {
                for (int i = 0; i < set->nodeNr; ++i) {
                    xmlNodePtr found = set->nodeTab[i];
                    // Namespace nodes in a node set are not nodes of the tree, so no handle is
                    // made for them.
                    if (!found || found->type == XML_NAMESPACE_DECL)
                        continue;
                    nodes->push_back(std::make_shared<SimXmlNode>(tree_, found));
                    if (firstOnly)
                        break;
                }
            } catch (const std::bad_alloc&) {
                hr = Platform::kEOutOfMemory;
            }
        }
        xmlXPathFreeObject(result);
        xmlXPathFreeContext(context);
        return hr;
    }

    std::shared_ptr<Tree> tree_;
    xmlNodePtr node_;
};

// Stops the parser at a document type declaration.
struct ParseState {
    bool doctype = false;
};

// Installed as the SAX internalSubset callback, which libxml2 calls at <!DOCTYPE. The context's
// _private points at the ParseState on ParseDocument's stack, valid only during that parse;
// stopping here means nothing of the DTD is read.
void OnDoctype(void* parser, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto context = static_cast<xmlParserCtxtPtr>(parser);
    static_cast<ParseState*>(context->_private)->doctype = true;
    xmlStopParser(context);
}

XmlParseError Failure(int32_t code, std::wstring reason, int32_t line = 0, int32_t position = 0) {
    XmlParseError error;
    error.errorCode = code;
    error.reason = std::move(reason);
    error.line = line;
    error.linePosition = position;
    return error;
}

// Reads the bytes of a document file, with the port's own checks (a missing
// file or folder, a folder, the size), so that every backend reports them
// alike.  kSOk, or the failure code with *error set.
int32_t ReadDocumentFile(const std::wstring& path, std::string* bytes, XmlParseError* error) {
    // Checks with stat before opening, so a missing file, a folder and an oversized file each get
    // their own code and reason before any byte is read.
    bytes->clear();
    std::string native = NativePath(path);
    struct stat info;
    if (native.empty() || ::stat(native.c_str(), &info) != 0) {
        int32_t code = Detail::OpenFailure(native, errno);
        *error = Failure(code, code == kEFileNotFound || code == kEPathNotFound
                                   ? L"The file or its folder does not exist."
                                   : L"The file cannot be read.");
        return error->errorCode;
    }
    if (S_ISDIR(info.st_mode)) {
        *error = Failure(kEAccessDenied, L"The path names a folder.");
        return error->errorCode;
    }
    if (static_cast<uint64_t>(info.st_size) > Platform::kMaxXmlDocumentSize) {
        *error = Failure(Platform::kEXmlTooLarge, L"The document is too large.");
        return error->errorCode;
    }
    Detail::File file(native, "rb");
    if (!file) {
        *error = Failure(errno == EACCES ? kEAccessDenied : kEFail, L"The file cannot be read.");
        return error->errorCode;
    }
    char buffer[65536];
    size_t got = 0;
    // The size is checked again while reading, because the file can grow after stat. The loop
    // stops once the limit is passed, so at most one buffer beyond it is held.
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        bytes->append(buffer, got);
        if (bytes->size() > Platform::kMaxXmlDocumentSize)
            break;
    }
    if (bytes->size() > Platform::kMaxXmlDocumentSize) {
        *error = Failure(Platform::kEXmlTooLarge, L"The document is too large.");
        return error->errorCode;
    }
    return kSOk;
}

// Parses a whole document: never from the network, no document type
// declaration.  kSOk and *doc (the caller's to free), or the failure code
// with *error set.
int32_t ParseDocument(const std::string& bytes, const std::string& url, const char* encoding,
                      xmlDocPtr* doc, XmlParseError* error) {
    *doc = nullptr;
    InitialiseLibrary();
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (!parser) {
        *error = Failure(Platform::kEOutOfMemory, L"Out of memory.");
        return error->errorCode;
    }
    ParseState state;
    parser->_private = &state;
    parser->sax->internalSubset = &OnDoctype;
    // NONET keeps external resources off the network, and NOERROR and NOWARNING keep reports
    // quiet. When an encoding is given, as LoadXml does for its UTF-8 copy, IGNORE_ENC makes the
    // parser disregard the document's own encoding declaration.
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    if (encoding)
        options |= XML_PARSE_IGNORE_ENC;
    xmlDocPtr parsed = xmlCtxtReadMemory(parser, bytes.data(), static_cast<int>(bytes.size()),
                                         url.empty() ? nullptr : url.c_str(), encoding, options);
    // A parser stopped at a document type declaration may still return a partial document; it
    // counts as not well-formed and is freed below.
    bool wellFormed = parsed && parser->wellFormed && !state.doctype;
    if (state.doctype) {
        *error =
            Failure(Platform::kEXmlDtdProhibited, L"A document type declaration is not allowed.");
    } else if (!wellFormed) {
        // The last error of this context gives the reason, the line and the column (int2). Its
        // message may end in a newline, which is trimmed along with trailing blanks.
        xmlErrorPtr last = xmlCtxtGetLastError(parser);
        std::wstring reason = last && last->message
                                  ? Wide(BAD_CAST last->message)
                                  : std::wstring(L"The document is not well-formed.");
        while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L' '))
            reason.pop_back();
        *error = Failure(kEFail, std::move(reason), last ? last->line : 0, last ? last->int2 : 0);
    }
    xmlFreeParserCtxt(parser);
    if (!wellFormed) {
        xmlFreeDoc(parsed);
        return error->errorCode;
    }
    *doc = parsed;
    return kSOk;
}

// The document object. Each successful or refused load replaces tree_ with a new Tree; handles
// taken earlier keep the old tree alive and go on seeing its nodes, not the new content.
class SimXmlDocument final : public IXmlDocument {
public:
    explicit SimXmlDocument(std::shared_ptr<Tree> tree) : tree_(std::move(tree)) {}

    // Only synchronous loading is offered. Validation and external resolution are accepted and
    // ignored, since the parser never validates and never loads anything external.
    int32_t SetAsync(bool async) override { return async ? kEInvalidArg : kSOk; }
    int32_t SetValidateOnParse(bool) override { return kSOk; }
    int32_t SetResolveExternals(bool) override { return kSOk; }
    // The setting takes effect at the next load, refused loads included; the current tree keeps
    // the setting it was loaded with.
    int32_t SetPreserveWhiteSpace(bool preserve) override {
        preserve_ = preserve;
        return kSOk;
    }

    int32_t Load(const std::wstring& path, bool* loaded) override {
        if (!loaded)
            return kEInvalidArg;
        *loaded = false;
        std::string bytes;
        XmlParseError error;
        // A file that cannot be read is refused like a malformed one: the result is an empty
        // document, kSFalse, *loaded false, and the reason in GetParseError.
        if (ReadDocumentFile(path, &bytes, &error) != kSOk)
            return Refuse(error);
        return Parse(bytes, NativePath(path), nullptr, Declared(bytes), loaded);
    }

    int32_t LoadXml(const std::wstring& text, bool* loaded) override {
        if (!loaded)
            return kEInvalidArg;
        *loaded = false;
        // The limit is compared with the count of wide characters, before the text is converted to
        // UTF-8.
        if (text.size() > Platform::kMaxXmlDocumentSize)
            return Refuse(Failure(Platform::kEXmlTooLarge, L"The document is too large."));
        // The declaration is remembered when the text starts with "<?xml"; an rfind at position 0
        // tests only the start.
        return Parse(ToUtf8(text), std::string(), "UTF-8", text.rfind(L"<?xml", 0) == 0, loaded);
    }

    XmlParseError GetParseError() override { return error_; }

    // Writes the tree as UTF-8 over the file. A document with no children writes an empty file.
    int32_t Save(const std::wstring& path) override {
        InitialiseLibrary();
        std::string bytes;
        if (xmlDocGetRootElement(tree_->doc) || tree_->doc->children) {
            // The bytes are UTF-8, and so says the declaration, if any.
            if (tree_->doc->encoding)
                xmlFree(const_cast<xmlChar*>(tree_->doc->encoding));
            tree_->doc->encoding = xmlStrdup(BAD_CAST "UTF-8");
            xmlBufferPtr buffer = xmlBufferCreate();
            if (!buffer)
                return Platform::kEOutOfMemory;
            xmlSaveCtxtPtr save =
                xmlSaveToBuffer(buffer, "UTF-8", tree_->declaration ? 0 : XML_SAVE_NO_DECL);
            if (!save) {
                xmlBufferFree(buffer);
                return Platform::kEOutOfMemory;
            }
            // The buffer is read only after the save context is closed. If saving fails, the file
            // is never opened.
            long written = xmlSaveDoc(save, tree_->doc);
            xmlSaveClose(save);
            if (written >= 0)
                bytes.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                             static_cast<size_t>(xmlBufferLength(buffer)));
            xmlBufferFree(buffer);
            if (written < 0)
                return kEFail;
        }
        std::string native = NativePath(path);
        Detail::File file(native, "wb");
        // Open failures map to these codes: an empty path or a missing folder gives
        // kEPathNotFound, and no permission or a folder gives kEAccessDenied.
        if (!file) {
            if (native.empty() || errno == ENOENT || errno == ENOTDIR)
                return kEPathNotFound;
            return errno == EACCES || errno == EISDIR ? kEAccessDenied : kEFail;
        }
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
        // Close runs even after a failed write, and its own failure also makes the save fail.
        ok = file.Close() && ok;
        return ok ? kSOk : kEFail;
    }

    XmlNode Root() override {
        // A handle on the document node itself; xmlDoc begins with the same fields as xmlNode, so
        // the node code can treat it as one.
        return std::make_shared<SimXmlNode>(tree_, reinterpret_cast<xmlNodePtr>(tree_->doc));
    }

    int32_t GetDocumentElement(XmlNode* element) override {
        if (!element)
            return kEInvalidArg;
        *element = nullptr;
        xmlNodePtr root = xmlDocGetRootElement(tree_->doc);
        // An empty or refused document has no root element, which gives kSFalse and a null handle.
        if (!root)
            return kSFalse;
        *element = std::make_shared<SimXmlNode>(tree_, root);
        return kSOk;
    }

    int32_t CreateElement(const std::wstring& name, XmlNode* element) override {
        if (!element)
            return kEInvalidArg;
        *element = nullptr;
        std::string utf8 = ToUtf8(name);
        if (xmlValidateQName(Utf8(utf8), 0) != 0)
            return kEFail;
        // The element belongs to the document but has no parent and no namespace, even when its
        // name has a prefix. Recorded in detached, it is freed with the tree if it is never
        // appended.
        xmlNodePtr node = xmlNewDocNode(tree_->doc, nullptr, Utf8(utf8), nullptr);
        if (!node)
            return Platform::kEOutOfMemory;
        tree_->detached.insert(node);
        *element = std::make_shared<SimXmlNode>(tree_, node);
        return kSOk;
    }

private:
    static bool Declared(const std::string& bytes) {
        // A UTF-8 byte order mark is skipped before looking for "<?xml"; at is 3 only when the
        // mark is present.
        size_t at = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
        if (bytes.compare(at, 5, "<?xml") == 0)
            return true;
        // UTF-16 with a byte order mark.
        static const char le[] = "\xFF\xFE<\0?\0x\0m\0l\0";
        // The patterns hold NUL bytes, so they are compared with explicit lengths, sizeof minus
        // the terminating NUL. UTF-16 without a mark, and other encodings, count as having no
        // declaration.
        static const char be[] = "\xFE\xFF\0<\0?\0x\0m\0l";
        return bytes.compare(0, sizeof le - 1, le, sizeof le - 1) == 0 ||
               bytes.compare(0, sizeof be - 1, be, sizeof be - 1) == 0;
    }

    int32_t Parse(const std::string& bytes, const std::string& url, const char* encoding,
                  bool declaration, bool* loaded) {
        xmlDocPtr doc = nullptr;
        XmlParseError error;
        // The current tree and error are replaced only after the new document has been parsed and
        // wrapped; a parse failure goes to Refuse.
        if (ParseDocument(bytes, url, encoding, &doc, &error) != kSOk)
            return Refuse(error);
        std::shared_ptr<Tree> tree;
        try {
            tree = std::make_shared<Tree>(doc);
        } catch (const std::bad_alloc&) {
            xmlFreeDoc(doc);
            return Platform::kEOutOfMemory;
        }
        tree->declaration = declaration;
        tree->preserveWhiteSpace = preserve_;
        // White space is dropped only at load; text set later by PutText is never trimmed this
        // way.
        if (!preserve_)
            tree->DropWhiteSpace();
        tree_ = std::move(tree);
        error_ = XmlParseError();
        *loaded = true;
        return kSOk;
    }

    // A failed load: an empty document and the reason.
    int32_t Refuse(const XmlParseError& error) {
        // If even the empty document cannot be allocated, the previous tree stays in place; the
        // error is recorded either way.
        if (auto empty = Tree::Empty(preserve_))
            tree_ = std::move(empty);
        error_ = error;
        return kSFalse;
    }

    std::shared_ptr<Tree> tree_;
    XmlParseError error_;
    bool preserve_ = false;
};

// A handler's result: its failure, or S_OK for any success code (S_FALSE
// included), with which the read goes on.
int32_t Handled(int32_t hr) {
    return Platform::Failed(hr) ? hr : kSOk;
}

// Hands a parsed document to a content handler, element by element, in
// document order (without recursion, however deep the tree).
int32_t Walk(xmlDocPtr doc, Platform::IXmlContentHandler* handler) {
    // The walk stays inside the root element, and comments and processing instructions are
    // skipped. For <a><b/>x</a> it gives StartElement a, StartElement b, EndElement, Characters x,
    // EndElement.
    xmlNodePtr root = xmlDocGetRootElement(doc);
    xmlNodePtr node = root;
    std::vector<std::pair<std::wstring, std::wstring>> values;
    std::vector<Platform::XmlAttribute> attributes;
    int32_t hr = kSOk;
    while (node && hr == kSOk) {
        bool descend = false;
        if (node->type == XML_ELEMENT_NODE) {
            values.clear();
            // Attribute names are local names without a prefix; each value is joined from the
            // attribute's children with entity references replaced.
            for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
                values.emplace_back(Wide(attribute->name),
                                    TakeWide(xmlNodeListGetString(doc, attribute->children, 1)));
            // Entries are built only once values is complete, so none is made while values may
            // still grow and move its strings.
            attributes.clear();
            for (const auto& [name, value] : values)
                attributes.push_back({name, value});
            hr = Handled(
                handler->StartElement(Wide(node->name), attributes.data(), attributes.size()));
            // A childless element is closed at once; one with children is closed when the climb
            // passes back up through it.
            descend = node->children != nullptr;
            if (hr == kSOk && !descend)
                hr = Handled(handler->EndElement());
        } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            hr = Handled(handler->Characters(Wide(node->content)));
        }
        if (hr != kSOk)
            break;
        if (descend) {
            node = node->children;
            continue;
        }
        // The next sibling, closing the elements that end on the way up.
        while (node != root && !node->next && hr == kSOk) {
            node = node->parent;
            hr = Handled(handler->EndElement());
        }
        // Reaching the root means it has just been closed, either by the climb or above as a
        // childless element, so the walk ends.
        if (node == root)
            break;
        node = node->next;
    }
    return hr;
}

// Reads a document for a content handler: a file or block of bytes is parsed into a whole libxml2
// tree, handed over by Walk, then freed. No white space is dropped, so the handler also receives
// text of white space only.
class SimXml final : public Platform::IXml {
public:
    int32_t ReadFile(const std::wstring& path, Platform::IXmlContentHandler* handler,
                     XmlParseError* error) override {
        XmlParseError local;
        // A null error pointer is allowed; the local record then takes what is written, so the
        // code below always has a place to write.
        error = error ? error : &local;
        *error = XmlParseError();
        if (!handler)
            return kEInvalidArg;
        if (!Detail::ComInitialized())
            return Platform::kCoENotInitialized;
        std::string bytes;
        int32_t hr = ReadDocumentFile(path, &bytes, error);
        if (hr != kSOk)
            return hr;
        return Read(bytes, NativePath(path), handler, error);
    }

    int32_t ReadBytes(const void* data, size_t size, Platform::IXmlContentHandler* handler,
                      XmlParseError* error) override {
        XmlParseError local;
        error = error ? error : &local;
        *error = XmlParseError();
        // A null data pointer is accepted only with a size of zero, which reads as an empty
        // document and fails to parse.
        if (!handler || (!data && size != 0))
            return kEInvalidArg;
        if (!Detail::ComInitialized())
            return Platform::kCoENotInitialized;
        if (size > Platform::kMaxXmlDocumentSize) {
            *error = Failure(Platform::kEXmlTooLarge, L"The document is too large.");
            return error->errorCode;
        }
        std::string bytes(static_cast<const char*>(data), size);
        return Read(bytes, std::string(), handler, error);
    }

    int32_t CreateDocument(std::unique_ptr<IXmlDocument>* document) override {
        if (!document)
            return kEInvalidArg;
        document->reset();
        if (!Detail::ComInitialized())
            return Platform::kCoENotInitialized;
        InitialiseLibrary();
        try {
            auto tree = Tree::Empty(false);
            if (!tree)
                return Platform::kEOutOfMemory;
            *document = std::make_unique<SimXmlDocument>(std::move(tree));
        } catch (const std::bad_alloc&) {
            return Platform::kEOutOfMemory;
        }
        return kSOk;
    }

private:
    static int32_t Read(const std::string& bytes, const std::string& url,
                        Platform::IXmlContentHandler* handler, XmlParseError* error) {
        xmlDocPtr parsed = nullptr;
        int32_t hr = ParseDocument(bytes, url, nullptr, &parsed, error);
        if (hr != kSOk)
            return hr;
        // Freed however the walk ends, a handler's exception included.
        std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(parsed, &xmlFreeDoc);
        try {
            hr = Walk(doc.get(), handler);
        } catch (const std::bad_alloc&) {
            hr = Platform::kEOutOfMemory;
        }
        // Each failure after parsing, whether the handler's own code or an allocation failure,
        // gets the same reason; line and position stay 0.
        if (hr != kSOk)
            *error = Failure(hr, L"The content handler stopped the read.");
        return hr;
    }
};

}  // namespace
}  // namespace Orv::Sim

namespace Orv::Platform {

IXml& Xml() {
    // The reader is made on the first call and never deleted; initialising a function-local static
    // is thread-safe.
    static IXml* xml = new Sim::SimXml;
    return *xml;
}

}  // namespace Orv::Platform
