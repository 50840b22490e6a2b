// The XML reader: elements, attributes with quoted values, the five named entities and
// character references, text content trimmed and joined, CDATA sections, comments,
// processing instructions and a document type declaration. A text that is not well
// formed (a wrong or missing end tag, a text cut short inside any markup, an attribute
// without a quoted value) is refused with the reason and its line, as a text past the
// reader's bounds (its header) is, by a first walk that counts and checks before the
// second one builds.
#include "game2d/xml_reader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale>

namespace zvb {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_number_space(char c) { return is_space(c) || c == '\v' || c == '\f'; }

void skip_space(std::string_view t, size_t& pos) {
    while (pos < t.size() && is_space(t[pos])) ++pos;
}

std::string_view scan_name(std::string_view t, size_t& pos) {
    const size_t start = pos;
    while (pos < t.size() && !is_space(t[pos]) && t[pos] != '>' && t[pos] != '/' && t[pos] != '=') ++pos;
    return t.substr(start, pos - start);
}

// The value between the quote at pos and the next same quote (or the end), entities
// still in it; pos ends after the closing quote.
std::string_view quoted(std::string_view t, size_t& pos) {
    const char quote = t[pos++];
    const size_t end = t.find(quote, pos);
    const size_t stop = end == std::string_view::npos ? t.size() : end;
    const std::string_view raw = t.substr(pos, stop - pos);
    pos = end == std::string_view::npos ? t.size() : end + 1;
    return raw;
}

bool starts_with(std::string_view t, size_t pos, std::string_view what) { return t.substr(pos, what.size()) == what; }

// Position just after the next `close` at or after from, or npos.
size_t after(std::string_view t, size_t from, std::string_view close) {
    const size_t at = from > t.size() ? std::string_view::npos : t.find(close, from);
    return at == std::string_view::npos ? at : at + close.size();
}

// White space off both ends, in place.
void trim(std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && is_space(s[b])) ++b;
    while (e > b && is_space(s[e - 1])) --e;
    s.erase(e);
    s.erase(0, b);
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

namespace {

// A character reference "&#N;" or "&#xH;" at i as UTF-8 into out, its length in n;
// false for anything else, a code point XML does not allow (0, a surrogate, past
// U+10FFFF) among them.
bool character_reference(std::string_view s, size_t i, std::string& out, size_t& n) {
    size_t j = i + 2;
    const bool hex = j < s.size() && s[j] == 'x';
    if (hex) ++j;
    uint32_t code = 0;
    const size_t digits = j;
    for (; j < s.size() && j - digits < 8; ++j) {
        const char c = s[j];
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) break;
        code = code * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    }
    if (j == digits || j >= s.size() || s[j] != ';') return false;
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | code >> 6));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | code >> 12));
        out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | code >> 18));
        out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    n = j + 1 - i;
    return true;
}

}  // namespace

std::string decode_xml_entities(std::string_view s) {
    static const std::pair<std::string_view, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t n = 0;
        if (s[i] == '&') {
            if (starts_with(s, i, "&#") && character_reference(s, i, out, n)) {
                i += n;
                continue;
            }
            for (const auto& [ref, ch] : kEntities)
                if (starts_with(s, i, ref)) {
                    out.push_back(ch);
                    n = ref.size();
                    break;
                }
        }
        if (n) i += n;
        else out.push_back(s[i++]);
    }
    return out;
}

namespace {

// What counting found of one element (or of the root): how many children and
// attributes it has and the bytes of its text runs.
struct Shape {
    uint32_t children = 0, attributes = 0, text = 0;
};

// Texts this long or longer are refused, so that every count fits its 32 bits.
constexpr uint64_t kMaxXmlText = UINT32_MAX;

// The heap bytes behind a string of n bytes: none while it fits in the string object;
// else at least twice that room (the library's first growth out of it) and its end
// byte. Every block also costs the allocator's own header.
constexpr uint64_t kBlockOverhead = 16;
uint64_t string_heap(uint64_t n) {
    static const uint64_t inside = std::string().capacity();
    return n <= inside ? 0 : std::max(n, 2 * inside) + 1 + kBlockOverhead;
}

// One walk of the text by the reader's rules. Counting (kBuild false), it notes the shape
// of every element in document order and the heap bytes the tree will take (an
// element's shape, whose list grows by doubling, counted twice), and stops at the first
// bound passed. Building follows the same steps, reserving for each element the room
// its shape gives, so no list or string grows past what was counted.
struct Walk {
    explicit Walk(std::string_view text) : t(text) {}

    std::string_view t;
    size_t pos = 0;
    std::vector<Shape> shapes;
    size_t next_shape = 0;  // building: the shape of the next element
    uint64_t bytes = 0, budget = 0;
    std::string refused;

    bool spend(uint64_t n) {
        bytes += n;
        if (bytes <= budget) return true;
        refused = "a tree larger than " + std::to_string(kXmlBytesPerTextByte) + " bytes per byte of text";
        return false;
    }
    // Counting: a new element's shape, and its room in the list of its parent (the
    // shape at `parent`).
    bool count_element(size_t parent) {
        const bool first = shapes[parent].children++ == 0;
        if (!spend((first ? kBlockOverhead : 0) + sizeof(XmlNode) + 2 * sizeof(Shape))) return false;
        shapes.emplace_back();
        return true;
    }
};

// The line of a byte position, for the reason a text is refused.
size_t line_of(std::string_view t, size_t pos) {
    const std::string_view before = t.substr(0, std::min(pos, t.size()));
    return static_cast<size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
}

// Counting: the text is not well formed; the reason names what was wrong and the line.
bool malformed(Walk& w, const std::string& what, size_t at) {
    w.refused = what + ", line " + std::to_string(line_of(w.t, at));
    return false;
}

// The position just after a "<?...?>", "<!--...-->" or "<![CDATA[...]]>" at pos (opened
// by `open`, closed by `close`), or npos when the text ends inside it.
size_t past_markup(std::string_view t, size_t pos, std::string_view open, std::string_view close) {
    return after(t, pos + open.size(), close);
}

// The position just after a declaration "<!...>" at pos (a document type, whose internal
// subset in brackets, quoted literals and comments may hold '>' and quotes), or npos at
// the end of the text.
size_t past_declaration(std::string_view t, size_t pos) {
    int depth = 0;
    for (size_t i = pos + 2; i < t.size(); ++i) {
        const char c = t[i];
        if (starts_with(t, i, "<!--")) {
            const size_t end = after(t, i + 4, "-->");
            if (end == std::string_view::npos) return end;
            i = end - 1;
        } else if (c == '"' || c == '\'') {
            const size_t end = t.find(c, i + 1);
            if (end == std::string_view::npos) return end;
            i = end;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            depth = std::max(0, depth - 1);
        } else if (c == '>' && depth == 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// One element at w.pos (which holds '<'); false when counting found the text malformed
// or passed a bound. Building runs only over texts counting took whole, so it takes
// the same steps without the checks.
template <bool kBuild>
bool read_element(Walk& w, XmlNode* node, int depth) {
    const std::string_view t = w.t;
    size_t& pos = w.pos;
    const size_t opened = pos;
    const size_t index = kBuild ? w.next_shape++ : w.shapes.size() - 1;
    std::string text;
    if constexpr (kBuild) {
        const Shape& s = w.shapes.at(index);  // the walks agree step for step
        node->attributes.reserve(s.attributes);
        node->children.reserve(s.children);
        text.reserve(s.text);
    } else if (depth > kMaxXmlDepth) {
        w.refused = "elements nested deeper than " + std::to_string(kMaxXmlDepth);
        return false;
    }
    ++pos;
    skip_space(t, pos);
    const std::string_view name = scan_name(t, pos);
    const auto tag = [name] { return "<" + std::string(name) + ">"; };
    if constexpr (kBuild) {
        node->name = std::string(name);
    } else if (name.empty()) {
        return malformed(w, "a tag without a name", opened);
    } else if (!w.spend(string_heap(name.size()))) {
        return false;
    }
    for (;;) {
        skip_space(t, pos);
        if constexpr (!kBuild)
            if (pos >= t.size()) return malformed(w, "the text ends inside the tag " + tag(), opened);
        if (t[pos] == '/') {  // an empty-element tag
            ++pos;
            if constexpr (!kBuild)
                if (pos >= t.size() || t[pos] != '>') return malformed(w, "'/' without '>' in the tag " + tag(), pos);
            ++pos;
            return true;
        }
        if (t[pos] == '>') {
            ++pos;
            break;
        }
        const size_t key_at = pos;
        const std::string_view key = scan_name(t, pos);
        if constexpr (!kBuild)
            if (key.empty()) return malformed(w, "'=' without an attribute name in the tag " + tag(), key_at);
        skip_space(t, pos);
        if constexpr (!kBuild) {
            if (pos >= t.size()) return malformed(w, "the text ends inside the tag " + tag(), opened);
            if (t[pos] != '=')
                return malformed(w, "attribute '" + std::string(key) + "' of " + tag() + " has no value", key_at);
        }
        ++pos;
        skip_space(t, pos);
        if constexpr (!kBuild) {
            if (pos >= t.size()) return malformed(w, "the text ends inside the tag " + tag(), opened);
            if (t[pos] != '"' && t[pos] != '\'')
                return malformed(w, "attribute '" + std::string(key) + "' of " + tag() + " has no quoted value", key_at);
        }
        const std::string_view value = quoted(t, pos);
        if constexpr (kBuild) {
            node->attributes.emplace_back(std::string(key), decode_xml_entities(value));
        } else {
            if (value.data() + value.size() == t.data() + t.size())
                return malformed(w, "the text ends inside the value of attribute '" + std::string(key) + "'", key_at);
            if (!w.spend((w.shapes[index].attributes++ ? 0 : kBlockOverhead) +
                         sizeof(std::pair<std::string, std::string>) + string_heap(key.size()) +
                         string_heap(value.size())))
                return false;
        }
    }
    // Content, up to the end tag of this element; text runs have their entities decoded,
    // CDATA sections are taken as they stand.
    uint64_t text_bytes = 0;
    for (;;) {
        skip_space(t, pos);
        if constexpr (!kBuild)
            if (pos >= t.size()) return malformed(w, "the text ends before the end tag </" + std::string(name) + ">", opened);
        if (starts_with(t, pos, "</")) {
            const size_t end_at = pos;
            pos += 2;
            const std::string_view closing = scan_name(t, pos);
            skip_space(t, pos);
            if constexpr (!kBuild) {
                if (closing != name)
                    return malformed(w, "end tag </" + std::string(closing) + "> where </" + std::string(name) +
                                            "> was expected",
                                     end_at);
                if (pos >= t.size() || t[pos] != '>')
                    return malformed(w, "the end tag </" + std::string(name) + "> has no '>'", end_at);
            }
            ++pos;
            break;
        }
        if (t[pos] == '<') {
            const size_t at = pos;
            if (starts_with(t, pos, "<!--")) {
                pos = past_markup(t, pos, "<!--", "-->");
                if constexpr (!kBuild)
                    if (pos == std::string_view::npos) return malformed(w, "the text ends inside a comment", at);
            } else if (starts_with(t, pos, "<?")) {
                pos = past_markup(t, pos, "<?", "?>");
                if constexpr (!kBuild)
                    if (pos == std::string_view::npos)
                        return malformed(w, "the text ends inside a processing instruction", at);
            } else if (starts_with(t, pos, "<![CDATA[")) {
                pos = past_markup(t, pos, "<![CDATA[", "]]>");
                if constexpr (!kBuild)
                    if (pos == std::string_view::npos) return malformed(w, "the text ends inside a CDATA section", at);
                const std::string_view raw = t.substr(at + 9, pos - 3 - (at + 9));
                if constexpr (kBuild) text.append(raw);
                text_bytes += raw.size();
            } else if (starts_with(t, pos, "<!")) {
                if constexpr (!kBuild) return malformed(w, "a declaration inside " + tag(), at);
            } else if constexpr (kBuild) {
                node->children.emplace_back();
                read_element<true>(w, &node->children.back(), depth + 1);
            } else if (!w.count_element(index) || !read_element<false>(w, nullptr, depth + 1)) {
                return false;
            }
            continue;
        }
        const size_t lt = t.find('<', pos);
        const size_t stop = lt == std::string_view::npos ? t.size() : lt;
        if constexpr (kBuild) text.append(decode_xml_entities(t.substr(pos, stop - pos)));
        text_bytes += stop - pos;  // decoding never lengthens a run
        pos = stop;
    }
    if constexpr (kBuild) {
        trim(text);
        node->text = std::move(text);
        return true;
    } else {
        w.shapes[index].text = static_cast<uint32_t>(text_bytes);
        return w.spend(string_heap(text_bytes));
    }
}

// The top level: elements, with the declaration, processing instructions, comments, a
// document type declaration and stray text between them skipped.
template <bool kBuild>
bool read_document(Walk& w, XmlNode* root) {
    const std::string_view t = w.t;
    size_t& pos = w.pos;
    if constexpr (kBuild) {
        root->children.reserve(w.shapes.at(w.next_shape++).children);
    } else {
        w.shapes.emplace_back();
        if (!w.spend(2 * sizeof(Shape))) return false;
    }
    while (pos < t.size()) {
        skip_space(t, pos);
        if (pos >= t.size()) break;
        if (t[pos] != '<') {
            ++pos;
            continue;
        }
        const size_t at = pos;
        if (starts_with(t, pos, "<?")) {
            pos = past_markup(t, pos, "<?", "?>");
            if (pos == std::string_view::npos) return malformed(w, "the text ends inside a processing instruction", at);
        } else if (starts_with(t, pos, "<!--")) {
            pos = past_markup(t, pos, "<!--", "-->");
            if (pos == std::string_view::npos) return malformed(w, "the text ends inside a comment", at);
        } else if (starts_with(t, pos, "<!")) {
            pos = past_declaration(t, pos);
            if (pos == std::string_view::npos) return malformed(w, "the text ends inside a declaration", at);
        } else if (starts_with(t, pos, "</")) {
            size_t name_at = pos + 2;
            return malformed(w, "end tag </" + std::string(scan_name(t, name_at)) + "> with no element open", at);
        } else if constexpr (kBuild) {
            root->children.emplace_back();
            read_element<true>(w, &root->children.back(), 1);
        } else if (!w.count_element(0) || !read_element<false>(w, nullptr, 1)) {
            return false;
        }
    }
    return true;
}

}  // namespace

XmlNode parse_xml_document(std::string_view t, std::string* refused) {
    XmlNode root;
    root.name = "__root__";
    Walk count(t);
    count.budget = kXmlBytesPerTextByte * t.size() + kXmlBytesAllowance;
    if (t.size() >= kMaxXmlText) count.refused = "a text of 4 GiB or more";
    if (!count.refused.empty() || !read_document<false>(count, nullptr)) {
        if (refused) *refused = count.refused;
        return root;
    }
    Walk build(t);
    build.shapes = std::move(count.shapes);
    read_document<true>(build, &root);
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

bool read_xml_float(const char* text, float& value, size_t& used) {
    // strtof follows the C locale of the moment; the file's numbers are always classic.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const char* begin = text;
    while (is_number_space(*begin)) ++begin;
    char* end = nullptr;
    errno = 0;
    const float v = strtof_l(begin, &end, classic);
    if (end == begin || errno == ERANGE) return false;
    value = v;
    used = static_cast<size_t>(end - text);
    return true;
}

float XmlNode::attr_float(std::string_view key, float fallback) const {
    if (!has_attr(key)) return fallback;
    const std::string s = attr_string(key, "");
    float v = 0;
    size_t used = 0;
    return read_xml_float(s.c_str(), v, used) ? v : fallback;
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
