// A small XML reader for what Tiled's map and tileset files hold. Bytes in, bytes out:
// no encodings, names and values compared byte for byte. A text that is not well formed
// (an end tag that is not the open element's, a text cut short inside a tag, a value,
// a comment or an element, an attribute without a quoted value) is refused whole with
// the reason and its line, so that a damaged file is never taken for a smaller one.
// Text content has its entities decoded and white space trimmed at both ends, and its
// runs around child elements are joined (" a <b/> c " gives "a c"); text outside the
// top-level elements (a byte order mark among it) is passed over.
//
// Bounds. The tree of a text is at most a fixed multiple of its size, and reading takes
// time linear in it: elements nest at most kMaxXmlDepth deep, and the tree, counted as
// the bytes its nodes, attribute lists and strings take on the heap, holds at most
// kXmlBytesPerTextByte bytes for each byte of text (plus kXmlBytesAllowance, so that
// small documents are never refused); and no text reaches 4 GiB. A text beyond any of
// these is refused whole, before any node is made: the root comes back without
// children, and the reason is given.
//
// So that the bound holds for what is really allocated, the text is walked twice by the
// same rules: once to count every element's children, attributes and text (refusing as
// soon as a limit is passed), then to build the tree with exactly that much room.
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

// Elements nest at most this deep (a top-level element is at depth 1). Tiled's files
// nest a handful of levels; the reader recurses once per level.
constexpr int kMaxXmlDepth = 200;
// The heap bytes a tree may take per byte of text. A Tiled file's densest content, a
// tile layer in the XML encoding ("   <tile/>" on each line), takes about 11; a text of
// bare "<a/>" tags would take 34, and one of empty attributes ("a='' a='' ...") 13.
constexpr uint64_t kXmlBytesPerTextByte = 16;
constexpr uint64_t kXmlBytesAllowance = uint64_t{64} << 10;

// The whole text under one element named "__root__". A text past the bounds above, or
// not well formed, gives the root alone, and `refused` (when given) says why; otherwise
// `refused` is left as it was.
XmlNode parse_xml_document(std::string_view text, std::string* refused = nullptr);
// The float at the start of a NUL-terminated text, read as attr_float reads a value,
// and the bytes it took (leading white space included); false when there is none.
bool read_xml_float(const char* text, float& value, size_t& used);
// The five named entities and character references ("&#233;", "&#xE9;") decoded; any
// other '&' (an unknown name, a reference to a code point XML does not allow) stays as
// it is. The result is never longer than the text.
std::string decode_xml_entities(std::string_view s);

}  // namespace zvb
