// Reading the declared pixel size of an image file, format by format. Offsets are from
// the file's start; every reader stops at the first field it cannot read.
#include "graphics/image_size.h"

#include <cstring>
#include <string>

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

// The leading "W H" of a text, as scanf's "%d %d" reads it.
Size two_numbers(const std::string& text) {
    size_t i = 0;
    auto number = [&]() -> std::optional<int64_t> {
        while (i < text.size() && is_space(static_cast<uint8_t>(text[i]))) ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
        if (i >= text.size() || !is_digit(static_cast<uint8_t>(text[i]))) return std::nullopt;
        int64_t n = 0;
        for (; i < text.size() && is_digit(static_cast<uint8_t>(text[i])); ++i)
            if ((n = n * 10 + (text[i] - '0')) > kTextNumberLimit) n = kTextNumberLimit;
        return negative ? -n : n;
    };
    const auto w = number();
    if (!w) return std::nullopt;
    return both(w, number());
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

// GIF: the first image's descriptor, after the global colour table and any extension
// blocks; other bytes before it are skipped as the decoder skips them.
Size gif_size(const ByteSource& f) {
    const auto flags = byte_at(f, 10);
    if (!flags) return std::nullopt;
    uint64_t at = 13 + ((*flags & 0x80) ? 3 * (uint64_t{2} << (*flags & 7)) : 0);
    for (;;) {
        const auto c = byte_at(f, at++);
        if (!c || *c == ';') return std::nullopt;
        if (*c == ',') return both(le(f, at + 4, 2), le(f, at + 6, 2));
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
// width up to whole 16-pixel words.
Size lbm_size(const ByteSource& f) {
    Size size = PixelSize{0, 0};
    for (uint64_t at = 12;;) {
        uint8_t id[4];
        const auto length = be(f, at + 4, 4);
        if (f.read_at(at, id, 4) != 4 || !length) return std::nullopt;
        if (std::memcmp(id, "BODY", 4) == 0) return size;
        if (std::memcmp(id, "BMHD", 4) == 0) {
            const auto w = be(f, at + 8, 2), h = be(f, at + 10, 2);
            if (!w || !h) return std::nullopt;
            size = PixelSize{static_cast<int64_t>((*w + 15) & ~uint64_t{15}), static_cast<int64_t>(*h)};
        }
        at += 8 + *length + (*length & 1);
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
    std::string values;
    constexpr size_t kEnough = 64;  // room for the two numbers and the space around them
    for (std::optional<uint8_t> c; values.size() < kEnough && (c = byte_at(f, at++)) && *c != '"';)
        values.push_back(static_cast<char>(*c));
    return two_numbers(values);
}

// XV thumbnails: "P7 332", comment lines, and after "#END_OF_COMMENTS" the line "W H".
Size xv_size(const ByteSource& f) {
    constexpr size_t kLineLimit = 1024;  // the decoder's line buffer
    uint64_t at = 0;
    auto line = text_line(f, at, kLineLimit);
    if (!line || !starts_with(*line, "P7 332")) return std::nullopt;
    while ((line = text_line(f, at, kLineLimit))) {
        if (starts_with(*line, "#BUILTIN:")) return std::nullopt;
        if (starts_with(*line, "#END_OF_COMMENTS")) {
            line = text_line(f, at, kLineLimit);
            return line ? two_numbers(*line) : std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<PixelSize> declared_image_size(ImageKind kind, const ByteSource& f) {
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
        case ImageKind::Svg: break;
    }
    return std::nullopt;
}

}  // namespace zvb
