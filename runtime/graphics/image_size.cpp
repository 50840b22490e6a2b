// Reading the declared pixel size of an image file, format by format. Offsets are from
// the file's start; every reader stops at the first field it cannot read.
#include "graphics/image_size.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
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

// JPEG: the frame header (any SOF marker) met walking the markers from the start;
// bytes between markers are skipped as the decoder skips them.
Size jpeg_size(const ByteSource& f) {
    uint64_t at = 2;
    for (;;) {
        std::optional<uint8_t> c = byte_at(f, at++);
        if (!c) return std::nullopt;
        if (*c != 0xFF) continue;
        do {
            if (!(c = byte_at(f, at++))) return std::nullopt;
        } while (*c == 0xFF);
        const uint8_t marker = *c;
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame before the scan
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return both(be(f, at + 5, 2), be(f, at + 3, 2));
        const auto length = be(f, at, 2);
        if (!length) return std::nullopt;
        at += *length;
    }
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

// ICO and CUR: the decoder takes the entry with the most colours, counting as it does
// (a count of 0 means 256, compared with the best so far kept in one byte), and the
// size from that entry's bitmap header, which holds the height of image and mask.
Size icon_size(const ByteSource& f) {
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
    const auto header = le(f, chosen, 4);
    if (!header || *header != 40) return std::nullopt;
    const auto w = signed_le(f, chosen + 4, 4), h = signed_le(f, chosen + 8, 4);
    if (!w || !h) return std::nullopt;
    return PixelSize{*w, *h / 2};
}

// GIF: the first image the decoder keeps. It scans the bytes after the global colour
// table: ';' ends the file, '!' starts an extension (a label, then blocks up to an empty
// one), ',' an image descriptor, and any other byte is skipped. After a descriptor and
// its local colour table comes the image's code size: above the decoder's 12 bits it
// does not decode that image and scans on from the byte after it.
Size gif_size(const ByteSource& f) {
    constexpr uint8_t kLargestCodeSize = 12;
    const auto colour_table = [](uint8_t flags) -> uint64_t {
        return (flags & 0x80) ? 3 * (uint64_t{2} << (flags & 7)) : 0;
    };
    const auto flags = byte_at(f, 10);
    if (!flags) return std::nullopt;
    uint64_t at = 13 + colour_table(*flags);
    for (;;) {
        const auto c = byte_at(f, at++);
        if (!c || *c == ';') return std::nullopt;
        if (*c == ',') {
            const auto w = le(f, at + 4, 2), h = le(f, at + 6, 2);
            const auto image_flags = byte_at(f, at + 8);
            if (!w || !h || !image_flags) return std::nullopt;
            at += 9 + colour_table(*image_flags);
            const auto code_size = byte_at(f, at++);
            if (!code_size) return std::nullopt;
            if (*code_size <= kLargestCodeSize) return both(w, h);
            continue;
        }
        if (*c != '!') continue;
        ++at;  // the extension's label
        for (;;) {
            const auto length = byte_at(f, at++);
            if (!length) return std::nullopt;
            if (*length == 0) break;
            at += *length;
        }
    }
}

// IFF ILBM and PBM: the last bitmap header before the body; the decoder rounds the
// width up to whole 16-pixel words. It walks the chunks as it reads them: it reads the
// bitmap header's 20 bytes, a colour map whole and 4 bytes of a CAMG chunk, then skips
// the chunk's length, made even, less what it counts as read (a CAMG chunk's whole
// length), all in 32 bits, so that 0xFFFFFFFF skips nothing and a short header skips
// to the end.
Size lbm_size(const ByteSource& f) {
    constexpr uint32_t kHeaderBytes = 20, kLargestColourMap = 3 * 256;
    Size size = PixelSize{0, 0};
    for (uint64_t at = 12;;) {
        uint8_t id[4];
        const auto length = be(f, at + 4, 4);
        if (f.read_at(at, id, 4) != 4 || !length) return std::nullopt;
        at += 8;
        if (std::memcmp(id, "BODY", 4) == 0) return size;
        uint32_t rest = static_cast<uint32_t>(*length);
        if (rest & 1) ++rest;
        if (std::memcmp(id, "BMHD", 4) == 0) {
            const auto w = be(f, at, 2), h = be(f, at + 2, 2);
            if (!w || !h) return std::nullopt;
            size = PixelSize{static_cast<int64_t>((*w + 15) & ~uint64_t{15}), static_cast<int64_t>(*h)};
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

// XPM: the first quoted string holds "W H colours characters-per-pixel".
Size xpm_size(const ByteSource& f) {
    uint64_t at = 0;
    for (std::optional<uint8_t> c; (c = byte_at(f, at++)) != std::optional<uint8_t>('"');)
        if (!c) return std::nullopt;
    const auto w = scanned_number(f, at);
    if (!w) return std::nullopt;
    return both(w, scanned_number(f, at));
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
class SvgSize {
public:
    void element(const std::string& tag);
    Size size() const { return both(side(width_, view_width_), side(height_, view_height_)); }

private:
    struct Attribute {
        std::string_view name, value;
    };
    static bool space(char c) { return is_space(static_cast<uint8_t>(c)); }
    static float number(std::string_view text, size_t& i);
    static std::optional<float> length(std::string_view text);
    bool view_box(std::string_view text);
    static std::optional<int64_t> side(std::optional<float> stated, float view);

    bool in_defs_ = false;
    std::optional<float> width_ = 0.0f, height_ = 0.0f;  // none: in font units
    float view_width_ = 0, view_height_ = 0;
};

// A number: sign, digits, fraction and exponent (not the "e" of "em" or "ex"), no white
// space before it; of its characters the library keeps the first 63, and reads the
// integer and fraction digits as 64-bit integers that stop at their largest value.
float SvgSize::number(std::string_view text, size_t& i) {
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
    value *= negative;
    // Past the largest float the library's conversion gives infinity.
    if (std::fabs(value) > std::numeric_limits<float>::max())
        return std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(value));
    return static_cast<float>(value);
}

// A length in pixels, computed in floats as the library does.
std::optional<float> SvgSize::length(std::string_view text) {
    constexpr float kDpi = 96.0f;
    size_t i = 0;
    const float v = number(text, i);
    const std::string_view unit = text.substr(i);
    const auto is = [&](const char* u) { return unit.size() >= 2 && unit[0] == u[0] && unit[1] == u[1]; };
    if (is("px")) return v;
    if (is("pt")) return v / 72.0f * kDpi;
    if (is("pc")) return v / 6.0f * kDpi;
    if (is("mm")) return v / 25.4f * kDpi;
    if (is("cm")) return v / 2.54f * kDpi;
    if (is("in")) return v * kDpi;
    if (!unit.empty() && unit[0] == '%') return 0.0f + v / 100.0f * 0.0f;  // of nothing: 0 (NaN for infinity)
    if (is("em") || is("ex")) return std::nullopt;
    return v;
}

// False when the viewBox holds fewer than four numbers: the rest of the element's
// attributes are then not read.
bool SvgSize::view_box(std::string_view text) {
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

// The text between '<' and '>'.
void SvgSize::element(const std::string& tag) {
    constexpr size_t kMostAttributes = 127;  // the library's 256 slots, two each, less the list's end
    const std::string_view s(tag);
    size_t i = 0;
    while (i < s.size() && space(s[i])) ++i;
    const bool end_tag = i < s.size() && s[i] == '/';
    if (end_tag) ++i;
    if (i == s.size() || s[i] == '?' || s[i] == '!') return;
    const size_t name_start = i;
    while (i < s.size() && !space(s[i])) ++i;
    const std::string_view name = s.substr(name_start, i - name_start);
    if (i < s.size()) ++i;
    bool closes = end_tag;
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
std::optional<int64_t> SvgSize::side(std::optional<float> stated, float view) {
    if (!stated) return std::nullopt;
    const float pixels = *stated != 0 ? *stated : view;
    if (pixels == 0 || std::isnan(pixels)) return std::nullopt;
    const float up = std::ceil(pixels);
    if (std::fabs(up) >= static_cast<float>(kTextNumberLimit)) return up < 0 ? -kTextNumberLimit : kTextNumberLimit;
    return static_cast<int64_t>(up);
}

Size svg_size(const ByteSource& f) {
    SvgSize svg;
    std::string tag;
    bool in_tag = false;
    uint8_t chunk[16384];
    for (uint64_t at = 0;;) {
        const size_t n = f.read_at(at, chunk, sizeof chunk);
        if (n == 0) break;
        at += n;
        for (size_t i = 0; i < n; ++i) {
            const char c = static_cast<char>(chunk[i]);
            if (c == '\0') return svg.size();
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
    return svg.size();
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
        case ImageKind::Png: return both(be(f, 16, 4), be(f, 20, 4));
        case ImageKind::Qoi: return both(be(f, 4, 4), be(f, 8, 4));
        case ImageKind::Xcf: return both(be(f, 14, 4), be(f, 18, 4));
        case ImageKind::Tga: return both(le(f, 12, 2), le(f, 14, 2));
        case ImageKind::Jpg: return jpeg_size(f);
        case ImageKind::Bmp: return bmp_size(f);
        case ImageKind::Cur:
        case ImageKind::Ico: return icon_size(f);
        case ImageKind::Gif: return gif_size(f);
        case ImageKind::Lbm: return lbm_size(f);
        case ImageKind::Pcx: return pcx_size(f);
        case ImageKind::Pnm: return pnm_size(f);
        case ImageKind::Xpm: return xpm_size(f);
        case ImageKind::Xv: return xv_size(f);
        case ImageKind::Svg: return svg_size(f);
    }
    return std::nullopt;
}

}  // namespace zvb
