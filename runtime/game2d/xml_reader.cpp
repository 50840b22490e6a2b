// The XML reader: elements, attributes with quoted values and the five named
// entities, text content trimmed and joined, comments and processing instructions
// skipped where they stand between items. Unquoted values, mismatched end tags and
// declarations inside elements are read by fixed rules rather than refused (see the
// tests for the shapes they give).
#include "game2d/xml_reader.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace zvb {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_number_space(char c) { return is_space(c) || c == '\v' || c == '\f'; }

void skip_space(std::string_view t, size_t& pos) {
    while (pos < t.size() && is_space(t[pos])) ++pos;
}

std::string scan_name(std::string_view t, size_t& pos) {
    const size_t start = pos;
    while (pos < t.size() && !is_space(t[pos]) && t[pos] != '>' && t[pos] != '/' && t[pos] != '=') ++pos;
    return std::string(t.substr(start, pos - start));
}

std::string read_quoted(std::string_view t, size_t& pos) {
    const char quote = t[pos++];
    const size_t end = t.find(quote, pos);
    const size_t stop = end == std::string_view::npos ? t.size() : end;
    std::string value = decode_xml_entities(t.substr(pos, stop - pos));
    pos = end == std::string_view::npos ? t.size() : end + 1;
    return value;
}

bool starts_with(std::string_view t, size_t pos, std::string_view what) { return t.substr(pos, what.size()) == what; }

// Position just after the next `close` at or after from, or npos.
size_t after(std::string_view t, size_t from, std::string_view close) {
    const size_t at = from > t.size() ? std::string_view::npos : t.find(close, from);
    return at == std::string_view::npos ? at : at + close.size();
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && is_space(s[b])) ++b;
    while (e > b && is_space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Sign and decimal digits after number white space; false without a digit or beyond
// [lo, hi].
bool read_integer(const std::string& s, int64_t lo, int64_t hi, int64_t& out) {
    size_t i = 0;
    while (i < s.size() && is_number_space(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const size_t digits = i;
    int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > hi + 1 && v > -lo) return false;  // beyond both ends: stop before it can overflow
    }
    if (i == digits) return false;
    v = negative ? -v : v;
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

}  // namespace

std::string decode_xml_entities(std::string_view s) {
    static const std::pair<std::string_view, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        bool replaced = false;
        if (s[i] == '&')
            for (const auto& [ref, ch] : kEntities)
                if (starts_with(s, i, ref)) {
                    out.push_back(ch);
                    i += ref.size();
                    replaced = true;
                    break;
                }
        if (!replaced) out.push_back(s[i++]);
    }
    return out;
}

XmlNode parse_xml_element(std::string_view t, size_t& pos, int depth) {
    XmlNode node;
    if (pos >= t.size() || t[pos] != '<') return node;
    ++pos;
    skip_space(t, pos);
    node.name = scan_name(t, pos);
    for (;;) {
        skip_space(t, pos);
        if (pos >= t.size()) break;
        if (t[pos] == '/') {
            ++pos;
            if (pos < t.size() && t[pos] == '>') ++pos;
            return node;
        }
        if (t[pos] == '>') {
            ++pos;
            break;
        }
        std::string key = scan_name(t, pos);
        if (key.empty()) {
            ++pos;
            continue;
        }
        skip_space(t, pos);
        std::string value;
        if (pos < t.size() && t[pos] == '=') {
            ++pos;
            skip_space(t, pos);
            if (pos < t.size() && (t[pos] == '"' || t[pos] == '\'')) value = read_quoted(t, pos);
        }
        node.attributes.emplace_back(std::move(key), std::move(value));
    }
    if (depth >= kMaxXmlDepth) return node;
    const std::string closing = "</" + node.name;
    std::string buffer;
    for (;;) {
        skip_space(t, pos);
        if (pos >= t.size()) break;
        if (starts_with(t, pos, closing)) {
            pos += closing.size();
            skip_space(t, pos);
            if (pos < t.size() && t[pos] == '>') ++pos;
            break;
        }
        if (t[pos] == '<') {
            if (starts_with(t, pos, "<!--")) {
                const size_t next = after(t, pos + 4, "-->");
                pos = next == std::string_view::npos ? t.size() : next;
            } else {
                node.children.push_back(parse_xml_element(t, pos, depth + 1));
            }
            continue;
        }
        const size_t lt = t.find('<', pos);
        const size_t stop = lt == std::string_view::npos ? t.size() : lt;
        buffer.append(t.substr(pos, stop - pos));
        pos = stop;
    }
    node.text = trim(buffer);
    return node;
}

XmlNode parse_xml_document(std::string_view t) {
    XmlNode root;
    root.name = "__root__";
    size_t pos = 0;
    while (pos < t.size()) {
        skip_space(t, pos);
        if (pos >= t.size()) break;
        if (t[pos] != '<') {
            ++pos;
            continue;
        }
        if (starts_with(t, pos, "<?")) {
            pos = after(t, pos + 2, "?>");
            if (pos == std::string_view::npos) break;
        } else if (starts_with(t, pos, "<!--")) {
            pos = after(t, pos + 4, "-->");
            if (pos == std::string_view::npos) break;
        } else {
            root.children.push_back(parse_xml_element(t, pos, 1));
        }
    }
    return root;
}

bool XmlNode::has_attr(std::string_view key) const {
    for (const auto& [k, v] : attributes)
        if (k == key) return true;
    return false;
}

std::string XmlNode::attr_string(std::string_view key, const std::string& fallback) const {
    for (const auto& [k, v] : attributes)
        if (k == key) return v;
    return fallback;
}

int32_t XmlNode::attr_int(std::string_view key, int32_t fallback) const {
    int64_t v = 0;
    if (!has_attr(key) || !read_integer(attr_string(key, ""), INT32_MIN, INT32_MAX, v)) return fallback;
    return static_cast<int32_t>(v);
}

uint32_t XmlNode::attr_uint(std::string_view key, uint32_t fallback) const {
    int64_t v = 0;
    if (!has_attr(key) || !read_integer(attr_string(key, ""), 0, UINT32_MAX, v)) return fallback;
    return static_cast<uint32_t>(v);
}

float XmlNode::attr_float(std::string_view key, float fallback) const {
    if (!has_attr(key)) return fallback;
    const std::string s = attr_string(key, "");
    // strtof follows the C locale of the moment; the file's numbers are always classic.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const char* begin = s.c_str();
    while (is_number_space(*begin)) ++begin;
    char* end = nullptr;
    errno = 0;
    const float v = strtof_l(begin, &end, classic);
    if (end == begin || errno == ERANGE) return fallback;
    return v;
}

const XmlNode* XmlNode::child(std::string_view key) const {
    for (const XmlNode& c : children)
        if (c.name == key) return &c;
    return nullptr;
}

std::vector<const XmlNode*> XmlNode::children_named(std::string_view key) const {
    std::vector<const XmlNode*> out;
    for (const XmlNode& c : children)
        if (c.name == key) out.push_back(&c);
    return out;
}

}  // namespace zvb
