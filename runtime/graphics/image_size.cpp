// Reading the declared pixel size of an image file, format by format. Offsets are from
// the file's start; every reader stops at the first field it cannot read.
#include "graphics/image_size.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace zvb {

namespace {

using Size = std::optional<PixelSize>;

std::optional<uint64_t> field(const ByteSource& f, uint64_t at, size_t n, bool big_endian) {
    uint8_t b[4];
    if (f.read_at(at, b, n) != n) return std::nullopt;
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(b[big_endian ? n - 1 - i : i]) << (8 * i);
    return v;
}
std::optional<uint64_t> le(const ByteSource& f, uint64_t at, size_t n) { return field(f, at, n, false); }
std::optional<uint64_t> be(const ByteSource& f, uint64_t at, size_t n) { return field(f, at, n, true); }

// A field read as a signed number of its width.
std::optional<int64_t> signed_le(const ByteSource& f, uint64_t at, size_t n) {
    const auto v = le(f, at, n);
    if (!v) return std::nullopt;
    const uint64_t sign = uint64_t{1} << (8 * n - 1);
    return static_cast<int64_t>(*v ^ sign) - static_cast<int64_t>(sign);
}

std::optional<uint8_t> byte_at(const ByteSource& f, uint64_t at) {
    uint8_t b = 0;
    if (f.read_at(at, &b, 1) != 1) return std::nullopt;
    return b;
}

Size both(std::optional<int64_t> w, std::optional<int64_t> h) {
    if (!w || !h) return std::nullopt;
    return PixelSize{*w, *h};
}
Size both(std::optional<uint64_t> w, std::optional<uint64_t> h) {
    if (!w || !h) return std::nullopt;
    return PixelSize{static_cast<int64_t>(*w), static_cast<int64_t>(*h)};
}

bool is_space(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Numbers in text headers: beyond this they are refused (and no image is that large).
constexpr int64_t kTextNumberLimit = int64_t{1} << 40;

// A decimal number after white space and "#" comments to the end of the line, as the
// PNM decoder reads it; `at` moves past the character that ended it.
std::optional<int64_t> pnm_number(const ByteSource& f, uint64_t& at) {
    std::optional<uint8_t> c;
    do {
        if (!(c = byte_at(f, at++))) return std::nullopt;
        if (*c == '#')
            do {
                if (!(c = byte_at(f, at++))) return std::nullopt;
            } while (*c != '\r' && *c != '\n');
    } while (is_space(*c));
    if (!is_digit(*c)) return std::nullopt;
    int64_t n = 0;
    do {
        if (n >= kTextNumberLimit) return std::nullopt;
        n = n * 10 + (*c - '0');
        if (!(c = byte_at(f, at++))) return std::nullopt;
    } while (is_digit(*c));
    return n;
}

// A number as scanf's "%d" reads it: any amount of white space, a sign, decimal digits.
// A value beyond the limit reads as the limit (no image is that large, so it is refused
// as the decoder's own, wrapped reading of it would not be). `at` moves past it.
std::optional<int64_t> scanned_number(const ByteSource& f, uint64_t& at) {
    std::optional<uint8_t> c;
    while ((c = byte_at(f, at)) && is_space(*c)) ++at;
    const bool negative = c == std::optional<uint8_t>('-');
    if (c && (*c == '-' || *c == '+')) c = byte_at(f, ++at);
    if (!c || !is_digit(*c)) return std::nullopt;
    int64_t n = 0;
    for (; c && is_digit(*c); c = byte_at(f, ++at)) n = std::min(n * 10 + (*c - '0'), kTextNumberLimit);
    return negative ? -n : n;
}

// A line of at most `limit` characters without its "\r"s, as the XV decoder reads
// lines; none when it is longer or the file ends first.
std::optional<std::string> text_line(const ByteSource& f, uint64_t& at, size_t limit) {
    std::string line;
    for (;;) {
        const auto c = byte_at(f, at++);
        if (!c) return std::nullopt;
        if (*c == '\n') return line;
        if (*c == '\r') continue;
        if (line.size() + 1 >= limit) return std::nullopt;
        line.push_back(static_cast<char>(*c));
    }
}

bool starts_with(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// Walks a JPEG file's markers from the start as the decoder meets them: bytes between
// markers are skipped as it skips them (a scan's data among them), and visit(marker, at),
// `at` just past the marker's code, is called for each but the stuffed bytes and the
// markers that stand alone; it answers where the walk goes on, or none to stop it.
template <typename Visit>
void walk_jpeg_markers(const ByteSource& f, Visit visit) {
    uint64_t at = 2;
    for (;;) {
        std::optional<uint8_t> c = byte_at(f, at++);
        if (!c) return;
        if (*c != 0xFF) continue;
        do {
            if (!(c = byte_at(f, at++))) return;
        } while (*c == 0xFF);
        const uint8_t marker = *c;
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        const std::optional<uint64_t> next = visit(marker, at);
        if (!next) return;
        at = *next;
    }
}

// JPEG: the frame header (any SOF marker) met walking the markers from the start.
Size jpeg_size(const ByteSource& f) {
    Size size;
    walk_jpeg_markers(f, [&](uint8_t marker, uint64_t at) -> std::optional<uint64_t> {
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame before the scan
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            size = both(be(f, at + 5, 2), be(f, at + 3, 2));
            return std::nullopt;
        }
        const auto length = be(f, at, 2);
        if (!length) return std::nullopt;
        return at + *length;
    });
    return size;
}

// BMP: the info header's size tells the old 16-bit form from the 32-bit ones; a
// negative height means rows stored top down.
Size bmp_size(const ByteSource& f) {
    const auto header = le(f, 14, 4);
    if (!header) return std::nullopt;
    if (*header == 12) return both(le(f, 18, 2), le(f, 20, 2));
    if (*header < 40) return std::nullopt;
    const auto w = signed_le(f, 18, 4), h = signed_le(f, 22, 4);
    if (!w || !h) return std::nullopt;
    return PixelSize{*w, *h < 0 ? -*h : *h};
}

}  // namespace

std::optional<BmpLayout> bmp_layout(const ByteSource& f) {
    constexpr uint32_t kUncompressed = 0, kMasks = 3;
    constexpr uint64_t kOs2Header = 64;  // an OS/2 extension, whose masks the decoder skips
    const auto header = le(f, 14, 4);
    if (!header || (*header != 12 && *header < 40)) return std::nullopt;
    const bool core = *header == 12;
    const auto bits = le(f, core ? 24 : 28, 2);
    const auto compression = core ? std::optional<uint64_t>(kUncompressed) : le(f, 30, 4);
    if (!bits || !compression) return std::nullopt;
    BmpLayout l{static_cast<uint32_t>(*bits), static_cast<uint32_t>(*compression), false, 0, 0, 0, 0};
    if (l.compression == kMasks && !core && *header != kOs2Header) {
        const auto r = le(f, 54, 4), g = le(f, 58, 4), b = le(f, 62, 4);
        const auto a = *header >= 56 ? le(f, 66, 4) : std::optional<uint64_t>(0);
        if (!r || !g || !b || !a) return std::nullopt;
        l.masks_given = true;
        l.red = static_cast<uint32_t>(*r), l.green = static_cast<uint32_t>(*g), l.blue = static_cast<uint32_t>(*b);
        l.alpha = static_cast<uint32_t>(*a);
    } else if (l.compression == kUncompressed) {
        if (l.bits == 15 || l.bits == 16) l.red = 0x7C00, l.green = 0x03E0, l.blue = 0x001F;
        if (l.bits == 24 || l.bits == 32) l.red = 0xFF0000, l.green = 0xFF00, l.blue = 0xFF;
        if (l.bits == 32) l.alpha = 0xFF000000;
    }
    return l;
}

namespace {

// ICO and CUR: the decoder takes the entry with the most colours, counting as it does
// (a count of 0 means 256, compared with the best so far kept in one byte); its bitmap
// header lies at the offset this gives.
std::optional<uint64_t> icon_bitmap(const ByteSource& f) {
    const auto count = le(f, 4, 2);
    if (!count) return std::nullopt;
    uint8_t most_colours = 0;
    uint64_t chosen = 0;
    for (uint64_t i = 0; i < *count; ++i) {
        const uint64_t entry = 6 + 16 * i;
        const auto colours = byte_at(f, entry + 2);
        const auto offset = le(f, entry + 12, 4);
        if (!colours || !offset) return std::nullopt;
        const int n = *colours ? *colours : 256;
        if (n > most_colours) {
            most_colours = static_cast<uint8_t>(n);
            chosen = *offset;
        }
    }
    return chosen;
}

// The size from the chosen bitmap's header, which holds the height of image and mask.
Size icon_size(const ByteSource& f) {
    const auto chosen = icon_bitmap(f);
    if (!chosen) return std::nullopt;
    const auto header = le(f, *chosen, 4);
    if (!header || *header != 40) return std::nullopt;
    const auto w = signed_le(f, *chosen + 4, 4), h = signed_le(f, *chosen + 8, 4);
    if (!w || !h) return std::nullopt;
    return PixelSize{*w, *h / 2};
}

// GIF: the first image, as the decoder walks the records after the global colour
// table: ',' an image descriptor, '!' an extension (a label, then blocks up to an empty
// one); ';' ends the file and any other byte is no record.
Size gif_size(const ByteSource& f) {
    const auto flags = byte_at(f, 10);
    if (!flags) return std::nullopt;
    uint64_t at = 13 + ((*flags & 0x80) ? 3 * (uint64_t{2} << (*flags & 7)) : 0);
    for (;;) {
        const auto c = byte_at(f, at++);
        if (c == std::optional<uint8_t>(',')) return both(le(f, at + 4, 2), le(f, at + 6, 2));
        if (c != std::optional<uint8_t>('!')) return std::nullopt;
        ++at;  // the extension's label
        for (;;) {
            const auto length = byte_at(f, at++);
            if (!length) return std::nullopt;
            if (*length == 0) break;
            at += *length;
        }
    }
}

// PNG: the header chunk, which must come first (the decoder refuses a file where it
// does not; libpng would take it after other chunks).
Size png_size(const ByteSource& f) {
    uint8_t type[4];
    if (f.read_at(12, type, 4) != 4 || std::memcmp(type, "IHDR", 4) != 0) return std::nullopt;
    return both(be(f, 16, 4), be(f, 20, 4));
}

// IFF ILBM and PBM: the offset of the last bitmap header before the body (0 when there
// is none). The decoder walks the chunks as it reads them: it reads the bitmap header's
// 20 bytes, a colour map whole and 4 bytes of a CAMG chunk, then skips the chunk's
// length, made even, less what it counts as read (a CAMG chunk's whole length), all in
// 32 bits, so that 0xFFFFFFFF skips nothing and a short header skips to the end.
std::optional<uint64_t> lbm_header(const ByteSource& f) {
    constexpr uint32_t kHeaderBytes = 20, kLargestColourMap = 3 * 256;
    uint64_t header = 0;
    for (uint64_t at = 12;;) {
        uint8_t id[4];
        const auto length = be(f, at + 4, 4);
        if (f.read_at(at, id, 4) != 4 || !length) return std::nullopt;
        at += 8;
        if (std::memcmp(id, "BODY", 4) == 0) return header;
        uint32_t rest = static_cast<uint32_t>(*length);
        if (rest & 1) ++rest;
        if (std::memcmp(id, "BMHD", 4) == 0) {
            if (!be(f, at, 4)) return std::nullopt;  // the size fields
            header = at;
            at += kHeaderBytes;
            rest -= kHeaderBytes;
        } else if (std::memcmp(id, "CMAP", 4) == 0) {
            if (*length > kLargestColourMap) return std::nullopt;
            at += *length;
            rest -= static_cast<uint32_t>(*length);
        } else if (std::memcmp(id, "CAMG", 4) == 0) {
            at += 4;
            rest -= static_cast<uint32_t>(*length);
        }
        at += rest;
    }
}

// Its size, the bitmap header's.
Size lbm_size(const ByteSource& f) {
    const auto header = lbm_header(f);
    if (!header) return std::nullopt;
    if (*header == 0) return PixelSize{0, 0};
    return both(be(f, *header, 2), be(f, *header + 2, 2));
}

// PCX: the inclusive window of 16-bit signed corners.
Size pcx_size(const ByteSource& f) {
    const auto x0 = signed_le(f, 4, 2), y0 = signed_le(f, 6, 2), x1 = signed_le(f, 8, 2), y1 = signed_le(f, 10, 2);
    if (!x0 || !y0 || !x1 || !y1) return std::nullopt;
    return PixelSize{*x1 - *x0 + 1, *y1 - *y0 + 1};
}

Size pnm_size(const ByteSource& f) {
    uint64_t at = 2;
    const auto w = pnm_number(f, at);
    if (!w) return std::nullopt;
    return both(w, pnm_number(f, at));
}

// XV thumbnails: "P7 332", comment lines, and after "#END_OF_COMMENTS" the line "W H".
// A number missing from that line is 0, as the decoder leaves it.
Size xv_size(const ByteSource& f) {
    constexpr size_t kLineLimit = 1024;  // the decoder's line buffer
    uint64_t at = 0;
    auto line = text_line(f, at, kLineLimit);
    if (!line || !starts_with(*line, "P7 332")) return std::nullopt;
    while ((line = text_line(f, at, kLineLimit))) {
        if (starts_with(*line, "#BUILTIN:")) return std::nullopt;
        if (starts_with(*line, "#END_OF_COMMENTS")) {
            if (!(line = text_line(f, at, kLineLimit))) return std::nullopt;
            const MemoryBytes text(*line);
            uint64_t i = 0;
            const auto w = scanned_number(text, i);
            const auto h = w ? scanned_number(text, i) : std::nullopt;
            return PixelSize{w.value_or(0), h.value_or(0)};
        }
    }
    return std::nullopt;
}

// SVG: the size the SVG library computes from the text, at 96 pixels an inch. It reads
// the width, height and viewBox attributes of every <svg> element outside <defs>, a
// later one overriding an earlier one, through its own small XML scan: a tag runs from
// '<' to the next '>' whatever the quotes say, "<!" and "<?" tags are skipped, and the
// text ends at its first NUL. A side is its stated length, or where that is absent,
// zero or a percentage, the viewBox's; where neither states it the library takes the
// bounds of the shapes drawn, which nothing bounds, and the reader answers none. Every
// step follows the library's: numbers are read by its rules into a float, units by
// their first two letters (an unknown one is a plain number), and a viewBox short of
// four numbers ends the element's attributes. A length in em or ex scales with a font
// size the text may set anywhere, so it too reads as no size.
//
// The same scan counts what parsing the text asks of the library: its elements and the
// numbers of its paths and point lists, as the library's path reader takes them.
class SvgScan {
public:
    void element(const std::string& tag);
    Size size() const { return both(side(width_, view_width_), side(height_, view_height_)); }
    SvgContent content(bool ended_in_tag) const {
        SvgContent found = content_;
        found.size = size();
        found.whole = root_closed_ && !ended_in_tag;
        return found;
    }

private:
    struct Attribute {
        std::string_view name, value;
    };
    static bool space(char c) { return is_space(static_cast<uint8_t>(c)); }
    static float number(std::string_view text, size_t& i);
    static std::optional<float> length(std::string_view text);
    bool view_box(std::string_view text);
    static std::optional<int64_t> side(std::optional<float> stated, float view);
    static uint64_t numbers(std::string_view text);

    SvgContent content_;
    std::string root_;  // the first element's name
    uint64_t root_depth_ = 0;  // elements of its name open
    bool root_closed_ = false;
    bool in_defs_ = false;
    std::optional<float> width_ = 0.0f, height_ = 0.0f;  // none: in font units
    float view_width_ = 0, view_height_ = 0;
};

// The library's bound of every number and length it reads: one past it reads as the bound,
// one that is not a number (0e999, 0 times infinity) as 0.
float svg_bounded(double v) {
    constexpr double kMost = 1e18;
    if (std::isnan(v)) return 0.0f;
    return static_cast<float>(std::clamp(v, -kMost, kMost));
}

// A number: sign, digits, fraction and exponent (not the "e" of "em" or "ex"), no white
// space before it; of its characters the library keeps the first 63, and reads the
// integer and fraction digits as 64-bit integers that stop at their largest value.
float SvgScan::number(std::string_view text, size_t& i) {
    std::string kept;
    const auto keep = [&] {
        if (kept.size() < 63) kept.push_back(text[i]);
        ++i;
    };
    const auto digits = [&] {
        while (i < text.size() && is_digit(static_cast<uint8_t>(text[i]))) keep();
    };
    const auto sign = [&] {
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) keep();
    };
    sign();
    digits();
    if (i < text.size() && text[i] == '.') {
        keep();
        digits();
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E') &&
        (i + 1 == text.size() || (text[i + 1] != 'm' && text[i + 1] != 'x'))) {
        keep();
        sign();
        digits();
    }
    const char* cur = kept.c_str();
    char* end = nullptr;
    double value = 0, negative = 1;
    bool any = false;
    if (*cur == '+' || *cur == '-') negative = *cur++ == '-' ? -1 : 1;
    if (is_digit(static_cast<uint8_t>(*cur))) {
        value = static_cast<double>(std::strtoll(cur, &end, 10));
        cur = end;
        any = true;
    }
    if (*cur == '.' && is_digit(static_cast<uint8_t>(*++cur))) {
        const long long fraction = std::strtoll(cur, &end, 10);
        value += static_cast<double>(fraction) / std::pow(10.0, static_cast<double>(end - cur));
        cur = end;
        any = true;
    }
    if (!any) return 0.0f;
    if (*cur == 'e' || *cur == 'E') {
        const long exponent = std::strtol(++cur, &end, 10);
        if (end != cur) value *= std::pow(10.0, static_cast<double>(exponent));
    }
    return svg_bounded(value * negative);
}

// A length in pixels, computed in floats as the library does.
std::optional<float> SvgScan::length(std::string_view text) {
    constexpr float kDpi = 96.0f;
    size_t i = 0;
    const float v = number(text, i);
    const std::string_view unit = text.substr(i);
    const auto is = [&](const char* u) { return unit.size() >= 2 && unit[0] == u[0] && unit[1] == u[1]; };
    if (is("px")) return v;
    if (is("pt")) return svg_bounded(v / 72.0f * kDpi);
    if (is("pc")) return svg_bounded(v / 6.0f * kDpi);
    if (is("mm")) return svg_bounded(v / 25.4f * kDpi);
    if (is("cm")) return svg_bounded(v / 2.54f * kDpi);
    if (is("in")) return svg_bounded(v * kDpi);
    if (!unit.empty() && unit[0] == '%') return 0.0f;  // of nothing
    if (is("em") || is("ex")) return std::nullopt;
    return v;
}

// False when the viewBox holds fewer than four numbers: the rest of the element's
// attributes are then not read.
bool SvgScan::view_box(std::string_view text) {
    size_t i = 0;
    const auto next = [&] {
        while (i < text.size() && (space(text[i]) || text[i] == '%' || text[i] == ',')) ++i;
        return i < text.size();
    };
    number(text, i);  // the origin does not change the size
    if (!next()) return false;
    number(text, i);
    if (!next()) return false;
    view_width_ = number(text, i);
    if (!next()) return false;
    view_height_ = number(text, i);
    return true;
}

// The numbers of a path's data or a point list: everything else is a command letter or
// a separator, read a character at a time.
uint64_t SvgScan::numbers(std::string_view text) {
    uint64_t count = 0;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (!is_digit(static_cast<uint8_t>(c)) && c != '+' && c != '-' && c != '.') {
            ++i;
            continue;
        }
        const size_t start = i;
        number(text, i);
        if (i == start) ++i;
        ++count;
    }
    return count;
}

// The text between '<' and '>'.
void SvgScan::element(const std::string& tag) {
    constexpr size_t kMostAttributes = 127;  // the library's 256 slots, two each, less the list's end
    const std::string_view s(tag);
    size_t i = 0;
    while (i < s.size() && space(s[i])) ++i;
    const bool end_tag = i < s.size() && s[i] == '/';
    if (end_tag) ++i;
    if (i == s.size() || s[i] == '?' || s[i] == '!') return;
    const size_t name_start = i;
    while (i < s.size() && !space(s[i]) && s[i] != '/') ++i;
    const std::string_view name = s.substr(name_start, i - name_start);
    bool closes = end_tag || (i < s.size() && s[i] == '/');
    if (i < s.size()) ++i;
    if (root_.empty() && !end_tag) root_ = name;
    if (name == root_) {
        size_t last = s.size();
        while (last > 0 && space(s[last - 1])) --last;
        const bool empty_element = !end_tag && last > 0 && s[last - 1] == '/';
        if (end_tag && root_depth_ > 0) --root_depth_;
        else if (!end_tag && !empty_element) ++root_depth_;
        if (root_depth_ == 0) root_closed_ = true;
    }
    std::vector<Attribute> attributes;
    while (!closes && i < s.size() && attributes.size() < kMostAttributes) {
        while (i < s.size() && space(s[i])) ++i;
        if (i == s.size()) break;
        if (s[i] == '/') {
            closes = true;
            break;
        }
        const size_t n = i;
        while (i < s.size() && !space(s[i]) && s[i] != '=') ++i;
        const std::string_view attribute = s.substr(n, i - n);
        if (i < s.size()) ++i;
        while (i < s.size() && s[i] != '"' && s[i] != '\'') ++i;
        if (i == s.size()) break;
        const char quote = s[i++];
        const size_t v = i;
        while (i < s.size() && s[i] != quote) ++i;
        attributes.push_back({attribute, s.substr(v, i - v)});
        if (i < s.size()) ++i;
    }
    if (!end_tag) {
        ++content_.elements;
        for (const Attribute& a : attributes)
            if (a.name == "d" || a.name == "points") content_.path_numbers += numbers(a.value);
    }
    if (!end_tag && !in_defs_) {
        if (name == "defs") in_defs_ = true;
        if (name == "svg")
            for (const Attribute& a : attributes) {
                if (a.name == "width") width_ = length(a.value);
                if (a.name == "height") height_ = length(a.value);
                if (a.name == "viewBox" && !view_box(a.value)) break;
            }
    }
    if (closes && name == "defs") in_defs_ = false;
}

// The library's side: the stated one unless 0, else the viewBox's unless 0; rounded up.
std::optional<int64_t> SvgScan::side(std::optional<float> stated, float view) {
    if (!stated) return std::nullopt;
    const float pixels = *stated != 0 ? *stated : view;
    if (pixels == 0 || std::isnan(pixels)) return std::nullopt;
    const float up = std::ceil(pixels);
    if (std::fabs(up) >= static_cast<float>(kTextNumberLimit)) return up < 0 ? -kTextNumberLimit : kTextNumberLimit;
    return static_cast<int64_t>(up);
}

SvgScan scan_svg(const ByteSource& f, bool& in_tag) {
    SvgScan svg;
    std::string tag;
    in_tag = false;
    uint8_t chunk[16384];
    for (uint64_t at = 0;;) {
        const size_t n = f.read_at(at, chunk, sizeof chunk);
        if (n == 0) break;
        at += n;
        for (size_t i = 0; i < n; ++i) {
            const char c = static_cast<char>(chunk[i]);
            if (c == '\0') return svg;
            if (!in_tag) {
                in_tag = c == '<';
                tag.clear();
            } else if (c == '>') {
                svg.element(tag);
                in_tag = false;
            } else {
                tag.push_back(c);
            }
        }
    }
    return svg;
}

Size svg_size(const ByteSource& f) {
    bool in_tag = false;
    return scan_svg(f, in_tag).size();
}

// The least file sizes, format by format, for `s` of positive sides: where the
// decoder begins to read rows, and the rows, which it reads whole, failing where the
// file ends. Only for the variants whose rows the decoder reads; 0 for the rest, so
// that the decoder refuses those in its own words.

uint64_t times(uint64_t a, uint64_t b) {
    uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}
uint64_t plus(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// A row of w pixels of `bits` each, in whole bytes, or padded to whole 32-bit words.
uint64_t row_bytes(uint64_t w, uint64_t bits) {
    const uint64_t total = times(w, bits);
    return total == UINT64_MAX ? total : total / 8 + (total % 8 != 0);
}
uint64_t padded_row(uint64_t w, uint64_t bits) {
    const uint64_t total = times(w, bits);
    return total == UINT64_MAX ? total : (total / 32 + (total % 32 != 0)) * 4;
}

// BMP: rows padded to 32 bits from the pixel data's offset, unless run-length encoded
// (compression 1 or 2, which may end early); depths the decoder has no pixel format for
// fail before any row.
uint64_t bmp_least(const ByteSource& f, uint64_t w, uint64_t h) {
    const auto pixels = le(f, 10, 4), header = le(f, 14, 4);
    if (!pixels || !header) return 0;
    const bool old = *header == 12;
    const auto bits = le(f, old ? 24 : 28, 2);
    const auto compression = old ? std::optional<uint64_t>(0) : le(f, 30, 4);
    if (!bits || !compression || *compression == 1 || *compression == 2) return 0;
    switch (*bits) {
        case 1: case 2: case 4: case 8: case 12: case 15: case 16: case 24: case 32: break;
        default: return 0;
    }
    return plus(*pixels, times(h, padded_row(w, *bits)));
}

// ICO and CUR: after the chosen bitmap's header and palette, its rows (uncompressed
// only) and its one-bit mask's.
uint64_t icon_least(const ByteSource& f, uint64_t w, uint64_t h) {
    constexpr uint64_t kHeader = 40, kLargestPalette = 256;
    const auto chosen = icon_bitmap(f);
    if (!chosen) return 0;
    const auto bits = le(f, *chosen + 14, 2), compression = le(f, *chosen + 16, 4), colours = le(f, *chosen + 32, 4);
    if (!bits || !compression || !colours || *compression != 0) return 0;
    if (*bits != 1 && *bits != 4 && *bits != 8 && *bits != 24 && *bits != 32) return 0;
    const uint64_t palette = *bits > 8 ? 0 : *colours ? *colours : uint64_t{1} << *bits;
    if (palette > kLargestPalette) return 0;
    return plus(*chosen + kHeader + 4 * palette, times(h, plus(padded_row(w, *bits), padded_row(w, 1))));
}

// TGA: the 18-byte header, the image's text and its colour map, then, for the
// uncompressed types the decoder takes (colour mapped, true colour, grey), the pixels in
// whole bytes each.
uint64_t tga_least(const ByteSource& f, uint64_t w, uint64_t h) {
    constexpr uint64_t kHeader = 18;
    const auto text = byte_at(f, 0), has_map = byte_at(f, 1), type = byte_at(f, 2), map_bits = byte_at(f, 7),
               bits = byte_at(f, 16), flags = byte_at(f, 17);
    const auto map_length = le(f, 5, 2);
    if (!text || !has_map || !type || !map_bits || !bits || !flags || !map_length) return 0;
    const bool taken = (*type == 1 && *has_map && *bits == 8 && *map_length <= 256) ||
                       (*type == 2 && (*bits == 15 || *bits == 16 || *bits == 24 || *bits == 32)) ||
                       (*type == 3 && *bits == 8);
    const bool interleaved = (*flags & 0xC0) != 0, from_right = (*flags & 0x10) != 0;
    if (!taken || interleaved || from_right) return 0;
    const uint64_t map = *has_map ? *map_length * ((*map_bits + 7) / 8) : 0;
    return plus(kHeader + *text + map, times(times(w, h), (*bits + 7) / 8));
}

// PNM: after the header's numbers, binary rows of bits (P4), samples (P5) or three
// samples (P6) a pixel, a sample a byte, or two where the maximum sample value passes
// 255; plain text rows of a character a pixel (P1), or a number and the byte that ends
// it a sample (P2, P3). The decoder takes no maximum sample value beyond 65535.
uint64_t pnm_least(const ByteSource& f, uint64_t w, uint64_t h) {
    const auto magic = byte_at(f, 1);
    if (!magic || *magic < '1' || *magic > '6') return 0;
    const int kind = (*magic - '1') % 3;  // bitmap, grey, colour
    const bool text = *magic <= '3';
    uint64_t at = 2;
    if (!pnm_number(f, at) || !pnm_number(f, at)) return 0;
    uint64_t sample_bytes = 1;
    if (kind != 0) {
        const auto most = pnm_number(f, at);
        if (!most || *most <= 0 || *most > 65535) return 0;
        if (*most > 255) sample_bytes = 2;
    }
    static constexpr uint64_t kBinaryBits[] = {1, 8, 24}, kTextBytes[] = {1, 2, 6};
    return plus(at, times(h, text ? times(w, kTextBytes[kind]) : row_bytes(w, kBinaryBits[kind] * sample_bytes)));
}

// PCX: the layouts the decoder takes, bits a pixel in each of 1 to 4 planes or 8 bits
// in 1, 3 or 4 planes (red, green, blue and alpha).
bool pcx_taken(const ByteSource& f) {
    const auto bits = byte_at(f, 3), planes = byte_at(f, 65);
    return bits && planes &&
           ((*bits == 1 && *planes >= 1 && *planes <= 4) || (*bits == 8 && (*planes == 1 || *planes == 3 || *planes == 4)));
}

// Without run-length encoding: after the 128-byte header, each row holds its planes'
// stated bytes per line.
uint64_t pcx_least(const ByteSource& f, uint64_t h) {
    constexpr uint64_t kHeader = 128;
    const auto encoding = byte_at(f, 2), planes = byte_at(f, 65);
    const auto line = le(f, 66, 2);
    if (!encoding || !planes || !line || *encoding != 0 || !pcx_taken(f)) return 0;
    return plus(kHeader, times(h, *planes * *line));
}

// IFF without compression: each row holds every plane (and the mask plane) in whole
// 16-bit words; a PBM body holds a byte a pixel (and as many for the mask), each row
// padded to an even length.
uint64_t lbm_least(const ByteSource& f, uint64_t h) {
    const auto header = lbm_header(f);
    uint8_t form[4];
    if (!header || *header == 0 || f.read_at(8, form, 4) != 4) return 0;
    const auto w = be(f, *header, 2);
    const auto planes = byte_at(f, *header + 8), mask = byte_at(f, *header + 9), compression = byte_at(f, *header + 10);
    if (!w || !planes || !mask || !compression || *compression == 1) return 0;
    const bool packed = std::memcmp(form, "PBM ", 4) == 0;
    if (!packed && *planes > 8 && *planes != 24) return 0;
    const uint64_t row = packed ? (*w + 1) / 2 * 2 * (1 + (*mask & 1)) : (*w + 15) / 16 * 2 * (*planes + (*mask & 1));
    return plus(*header, times(h, row));
}

// XV: the header's lines, then a byte a pixel.
uint64_t xv_least(const ByteSource& f, uint64_t w, uint64_t h) {
    constexpr size_t kLineLimit = 1024;
    uint64_t at = 0;
    for (auto line = text_line(f, at, kLineLimit); line; line = text_line(f, at, kLineLimit))
        if (starts_with(*line, "#END_OF_COMMENTS")) return text_line(f, at, kLineLimit) ? plus(at, times(w, h)) : 0;
    return 0;
}

// Reads through a window of the file, so that the readers that go a byte at a time
// (text headers, bytes the decoders skip) make no call into the file per byte.
class WindowedBytes final : public ByteSource {
public:
    explicit WindowedBytes(const ByteSource& f) : f_(f) {}
    size_t read_at(uint64_t offset, uint8_t* out, size_t n) const override {
        if (n > sizeof window_) return f_.read_at(offset, out, n);
        if (offset < start_ || offset - start_ > size_ || n > size_ - (offset - start_)) {
            start_ = offset;
            size_ = f_.read_at(offset, window_, sizeof window_);
        }
        n = std::min(n, size_ - (offset - start_));
        std::memcpy(out, window_ + (offset - start_), n);
        return n;
    }

private:
    const ByteSource& f_;
    mutable uint8_t window_[4096];
    mutable uint64_t start_ = 0;
    mutable size_t size_ = 0;
};

}  // namespace

std::optional<PixelSize> declared_image_size(ImageKind kind, const ByteSource& file) {
    const WindowedBytes f(file);
    switch (kind) {
        case ImageKind::Png: return png_size(f);
        case ImageKind::Qoi: return both(be(f, 4, 4), be(f, 8, 4));
        case ImageKind::Tga: return both(le(f, 12, 2), le(f, 14, 2));
        case ImageKind::Jpg: return jpeg_size(f);
        case ImageKind::Bmp: return bmp_size(f);
        case ImageKind::Cur:
        case ImageKind::Ico: return icon_size(f);
        case ImageKind::Gif: return gif_size(f);
        case ImageKind::Lbm: return lbm_size(f);
        case ImageKind::Pcx: return pcx_size(f);
        case ImageKind::Pnm: return pnm_size(f);
        case ImageKind::Xv: return xv_size(f);
        case ImageKind::Svg: return svg_size(f);
        case ImageKind::Xcf:
        case ImageKind::Xpm: return std::nullopt;  // refused undecoded
    }
    return std::nullopt;
}

std::optional<RowLength> stated_row_length(ImageKind kind, const ByteSource& file, const PixelSize& size) {
    if (kind != ImageKind::Pcx || size.width <= 0 || !pcx_taken(file)) return std::nullopt;
    const auto bits = byte_at(file, 3);
    const auto line = signed_le(file, 66, 2);
    if (!bits || !line) return std::nullopt;
    return RowLength{*line, (size.width * *bits + 7) / 8};
}

SvgContent svg_content(const ByteSource& file) {
    bool in_tag = false;
    const SvgScan scan = scan_svg(file, in_tag);
    return scan.content(in_tag);
}

uint64_t least_file_size(ImageKind kind, const ByteSource& file, const PixelSize& size) {
    if (size.width <= 0 || size.height <= 0) return 0;
    const WindowedBytes f(file);
    const auto w = static_cast<uint64_t>(size.width), h = static_cast<uint64_t>(size.height);
    switch (kind) {
        case ImageKind::Bmp: return bmp_least(f, w, h);
        case ImageKind::Cur:
        case ImageKind::Ico: return icon_least(f, w, h);
        case ImageKind::Tga: return tga_least(f, w, h);
        case ImageKind::Pnm: return pnm_least(f, w, h);
        case ImageKind::Xv: return xv_least(f, w, h);
        case ImageKind::Pcx: return pcx_least(f, h);
        case ImageKind::Lbm: return lbm_least(f, h);
        case ImageKind::Gif:
        case ImageKind::Jpg:
        case ImageKind::Png:
        case ImageKind::Qoi: return 0;  // compressed (a QOI file's chunks are walked apart)
        case ImageKind::Svg: return 0;  // drawn
        case ImageKind::Xcf:
        case ImageKind::Xpm: return 0;  // refused undecoded
    }
    return 0;
}

bool jpeg_segments_cut(const ByteSource& file, uint64_t file_size) {
    const WindowedBytes f(file);  // the walk goes a byte at a time through every scan's data
    bool cut = false;
    walk_jpeg_markers(f, [&](uint8_t marker, uint64_t at) -> std::optional<uint64_t> {
        if (marker == 0xD9) return std::nullopt;
        const auto length = be(f, at, 2);
        cut = !length || at + *length >= file_size;
        if (cut) return std::nullopt;
        return at + *length;
    });
    return cut;
}

bool qoi_chunks_cover(const ByteSource& file, uint64_t file_size, const PixelSize& size) {
    constexpr uint64_t kHeader = 14, kClosing = 8;
    if (size.width <= 0 || size.height <= 0 || file_size < kHeader + kClosing) return false;
    const uint64_t want = static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height);
    const uint64_t end = file_size - kClosing;
    uint64_t at = kHeader, pixels = 0;
    uint8_t block[1 << 14];
    uint64_t block_start = 0;
    size_t block_size = 0;
    while (pixels < want && at < end) {
        if (at - block_start >= block_size) {
            block_start = at;
            block_size = file.read_at(at, block, sizeof block);
            if (block_size == 0) return false;
        }
        const uint8_t op = block[at - block_start];
        // An RGB or RGBA chunk carries 3 or 4 bytes, a luma chunk 1; a run gives 1 to 62
        // pixels; every other chunk gives one pixel and carries nothing.
        at += op == 0xFE ? 4 : op == 0xFF ? 5 : (op & 0xC0) == 0x80 ? 2 : 1;
        pixels += (op & 0xC0) == 0xC0 && op < 0xFE ? (op & 0x3F) + 1u : 1u;
    }
    return pixels >= want;
}

}  // namespace zvb
