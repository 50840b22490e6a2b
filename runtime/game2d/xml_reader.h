// A small forgiving XML reader for the subset Tiled's map and tileset files use. It
// never fails: malformed text still gives a tree by fixed rules, and callers judge
// the file by what the tree holds. Bytes in, bytes out: no encodings, names and values
// compared byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zvb {

struct XmlNode {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;  // file order, duplicates kept
    std::vector<XmlNode> children;
    std::string text;

    bool has_attr(std::string_view key) const;
    std::string attr_string(std::string_view key, const std::string& fallback) const;
    // Base-10 integer after leading white space; trailing bytes ignored; the default
    // when absent, without digits or outside the 32-bit range.
    int32_t attr_int(std::string_view key, int32_t fallback) const;
    // The same over the unsigned 32-bit range (a gid with its flip bits).
    uint32_t attr_uint(std::string_view key, uint32_t fallback) const;
    // The longest float prefix after leading white space (strtof, classic locale); the
    // default when absent, unreadable, or beyond the float range.
    float attr_float(std::string_view key, float fallback) const;
    const XmlNode* child(std::string_view key) const;
    std::vector<const XmlNode*> children_named(std::string_view key) const;
};

// Elements nest at most this deep: a start tag deeper down becomes an element without
// content and the level around it reads on, so no text can exhaust the stack.
constexpr int kMaxXmlDepth = 200;

// The whole text under one element named "__root__".
XmlNode parse_xml_document(std::string_view text);
// One element starting at pos (which must hold '<'); pos ends after what it read.
XmlNode parse_xml_element(std::string_view text, size_t& pos, int depth = 0);
std::string decode_xml_entities(std::string_view s);

}  // namespace zvb
