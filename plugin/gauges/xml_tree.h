// The generic element tree a gauge file is read into before the gauge is
// built from it: one XmlNode per element, from the platform's streaming XML
// reader (platform/xml.h), with the same tree on every platform.
//
// - name: the element's local name (no namespace prefix).
// - attributes: local name to value.  Keys compare ignoring ASCII letter
//   case; when an element repeats an attribute in another letter case, the
//   later value wins and the first spelling of the key stays.
// - text: all of the element's own character data (text, CDATA sections,
//   references) joined in document order, the text of child elements not
//   included; empty when that is nothing but spaces, tabs, line feeds and
//   carriage returns.  Joining matters: parsers cut text at references, and
//   a script such as "(A:X,knots) 100 &gt; if{ 1 }" must reach the
//   evaluator whole.
// - children in document order; parent null for the root.
//
// A tree is built on one thread and then read only.  Nesting deeper than
// kMaxXmlTreeDepth elements is refused (no gauge file comes near it), so
// that every walk of a tree may recurse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/gauges/gauge_text.h"

namespace Orv {

inline constexpr size_t kMaxXmlTreeDepth = 128;

struct XmlNode {
    std::wstring name;
    std::wstring text;
    std::map<std::wstring, std::wstring, GaugeText::LessIgnoringCase> attributes;
    std::vector<std::unique_ptr<XmlNode>> children;
    XmlNode* parent = nullptr;

    // The value of the attribute, in any letter case; null when absent.
    const std::wstring* GetAttribute(std::wstring_view key) const {
        auto it = attributes.find(key);
        return it == attributes.end() ? nullptr : &it->second;
    }
    // The name in any letter case.
    bool Is(std::wstring_view elementName) const {
        return GaugeText::EqualsIgnoringCase(name, elementName);
    }
};

// Reads a whole file (a full path; backslashes are separators on every
// platform) into its tree.  Null when the file cannot be read, is not
// well-formed, has a document type declaration, is too large or too deep,
// or holds no element; the reason goes to the trace, and to *reason when
// given.  COM must be initialised on the calling thread.
std::unique_ptr<XmlNode> ParseXmlFile(const std::wstring& path, std::wstring* reason = nullptr);
// The same from the bytes of a file.
std::unique_ptr<XmlNode> ParseXmlBytes(const void* data, size_t size,
                                       std::wstring* reason = nullptr);

}  // namespace Orv
