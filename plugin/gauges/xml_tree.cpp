/*
 * Turns the platform reader's stream of element, text and end events into an XmlNode tree.
 * ParseXmlFile and ParseXmlBytes each run a fresh TreeBuilder through Platform::Xml(). They pass
 * the reader's result, its error details and the builder to Finish, which either takes the built
 * root or writes one reason for the failure to the trace and to the caller. The builder tracks the
 * open element in current_ and the nesting in depth_, which StartElement and EndElement keep in
 * step.
 */
#include "plugin/gauges/xml_tree.h"

#include <cwchar>
#include <new>
#include <string>
#include <utility>

#include "platform/xml.h"
#include "plugin/core/trace.h"

namespace Orv {

namespace {

constexpr int32_t kKeyword = TRACE_KEYWORD_GDP_PANEL;

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r';
}

// Builds the tree from the reader's events.
class TreeBuilder final : public Platform::IXmlContentHandler {
public:
    int32_t StartElement(std::wstring_view localName, const Platform::XmlAttribute* attributes,
                         size_t count) override {
        // Checked before any node is made: with 128 elements open, a 129th is refused. tooDeep_
        // lets Finish report the depth rather than the reader's own failure code.
        if (depth_ >= kMaxXmlTreeDepth) {
            tooDeep_ = true;
            return Platform::kEFail;
        }
        if (!current_ && root_)
            return Platform::kEFail;  // a reader never gives two roots
        try {
            auto node = std::make_unique<XmlNode>();
            node->name = localName;
            for (size_t i = 0; i < count; ++i)
                node->attributes.insert_or_assign(std::wstring(attributes[i].localName),
                                                  std::wstring(attributes[i].value));
            // insert_or_assign keeps the key already there: the first spelling.
            node->parent = current_;
            // Kept before the move, since node is empty once ownership passes to the parent or to
            // root_.
            XmlNode* raw = node.get();
            if (current_)
                current_->children.push_back(std::move(node));
            else
                root_ = std::move(node);
            current_ = raw;
        } catch (const std::bad_alloc&) {
            return Platform::kEOutOfMemory;
        }
        // Only after success, so a refused or failed element leaves depth_ in step with current_.
        ++depth_;
        return Platform::kSOk;
    }

    int32_t EndElement() override {
        // An end with no open element changes nothing, so depth_ never goes below zero.
        if (current_) {
            // Done at the element's end, once all its text chunks are joined: one chunk can be
            // blank while the whole is not.
            Finish(*current_);
            current_ = current_->parent;
            --depth_;
        }
        return Platform::kSOk;
    }

    int32_t Characters(std::wstring_view chunk) override {
        // Text outside the root element has nowhere to go and is dropped.
        if (!current_)
            return Platform::kSOk;
        try {
            current_->text.append(chunk);
        } catch (const std::bad_alloc&) {
            return Platform::kEOutOfMemory;
        }
        return Platform::kSOk;
    }

    std::unique_ptr<XmlNode> Take() { return std::move(root_); }
    // The builder itself ended the read: the tree would be too deep.
    bool TooDeep() const { return tooDeep_; }

private:
    // Text of white space only counts as no text.
    static void Finish(XmlNode& node) {
        for (wchar_t c : node.text)
            if (!IsBlank(c))
                return;
        node.text.clear();
        // Also releases the buffer that the blank chunks grew.
        node.text.shrink_to_fit();
    }

    std::unique_ptr<XmlNode> root_;
    XmlNode* current_ = nullptr;
    size_t depth_ = 0;
    bool tooDeep_ = false;
};

std::unique_ptr<XmlNode> Finish(int32_t hr, const Platform::XmlParseError& error,
                                TreeBuilder& builder, const std::wstring& source,
                                std::wstring* reason) {
    std::wstring why;
    std::unique_ptr<XmlNode> root;
    // Checked first: the builder's refusal also makes the reader fail, and the depth is the more
    // useful reason.
    if (builder.TooDeep()) {
        why = L"its elements nest deeper than " + std::to_wstring(kMaxXmlTreeDepth);
    } else if (Platform::Failed(hr)) {
        wchar_t code[16];
        // Sixteen characters hold "0x", eight hex digits and the terminator.
        std::swprintf(code, 16, L"0x%08x", static_cast<unsigned>(hr));
        why = error.reason + L" (" + code;
        if (error.line > 0)
            why += L", line " + std::to_wstring(error.line);
        why += L")";
    } else {
        root = builder.Take();
        if (!root)
            why = L"it holds no element";
    }
    // A successful read with no element also lands here, so every null return is traced with a
    // reason.
    if (!root) {
        WriteTrace(TRACE_LEVEL_DETAIL, kKeyword, TRACE_KIND_MESSAGE,
                   L"The XML file cannot be read: %s: %s", source.c_str(), why.c_str());
        if (reason)
            *reason = why;
    }
    return root;
}

}  // namespace

std::unique_ptr<XmlNode> ParseXmlFile(const std::wstring& path, std::wstring* reason) {
    ORV_TRACE_SCOPE(kKeyword);
    TreeBuilder builder;
    Platform::XmlParseError error;
    int32_t hr = Platform::Xml().ReadFile(path, &builder, &error);
    return Finish(hr, error, builder, path, reason);
}

std::unique_ptr<XmlNode> ParseXmlBytes(const void* data, size_t size, std::wstring* reason) {
    ORV_TRACE_SCOPE(kKeyword);
    TreeBuilder builder;
    Platform::XmlParseError error;
    int32_t hr = Platform::Xml().ReadBytes(data, size, &builder, &error);
    return Finish(hr, error, builder, L"(bytes)", reason);
}

}  // namespace Orv
