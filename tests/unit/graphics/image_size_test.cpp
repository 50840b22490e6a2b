// The pixel size image headers declare, format by format, read from hand-made headers
// with no pixels behind them: byte orders, signed fields, the decoders' own quirks
// (rounded widths, the icon entry they choose, bytes they skip) and headers cut short.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "graphics/image_size.h"

namespace zvb::test {
namespace {

std::string le(uint64_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}
std::string be(uint64_t v, int n) {
    std::string s;
    for (int i = n; i-- > 0;) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}
std::string zeros(size_t n) { return std::string(n, '\0'); }

std::string png(uint32_t w, uint32_t h) { return "\x89PNG\r\n\x1a\n" + be(13, 4) + "IHDR" + be(w, 4) + be(h, 4); }
std::string bmp(int32_t w, int32_t h) {
    return "BM" + le(54, 4) + zeros(4) + le(54, 4) + le(40, 4) + le(static_cast<uint32_t>(w), 4) +
           le(static_cast<uint32_t>(h), 4) + le(1, 2) + le(24, 2) + zeros(24);
}
// An icon directory of entries (colour count, offset) followed by what is given.
std::string icon(std::initializer_list<std::pair<int, uint32_t>> entries) {
    std::string s = zeros(2) + le(1, 2) + le(entries.size(), 2);
    for (const auto& [colours, offset] : entries)
        s += std::string(2, '\x10') + static_cast<char>(colours) + zeros(9) + le(offset, 4);
    return s;
}
std::string dib(int32_t w, int32_t h) { return le(40, 4) + le(static_cast<uint32_t>(w), 4) + le(static_cast<uint32_t>(h), 4); }
// A whole 40-byte bitmap header of an icon: depth, compression and colours used.
std::string icon_dib(int32_t w, int32_t h, int bits, int compression, uint32_t colours) {
    return dib(w, h) + le(1, 2) + le(bits, 2) + le(compression, 4) + zeros(12) + le(colours, 4) + zeros(4);
}
// A 128-byte PCX header of a window of w x h pixels.
std::string pcx(int encoding, int bits, int planes, int line, int w, int h) {
    std::string s = "\x0A\x05" + std::string(1, static_cast<char>(encoding)) + static_cast<char>(bits) + zeros(4) +
                    le(w - 1, 2) + le(h - 1, 2) + zeros(53) + static_cast<char>(planes) + le(line, 2);
    return s + zeros(128 - s.size());
}
// An IFF picture (ILBM or PBM) with its bitmap header and an empty body.
std::string iff(const char* form, int w, int h, int planes, int mask, int compression) {
    return std::string("FORM") + be(100, 4) + form + "BMHD" + be(20, 4) + be(w, 2) + be(h, 2) + zeros(4) +
           static_cast<char>(planes) + static_cast<char>(mask) + static_cast<char>(compression) + zeros(9) + "BODY" +
           be(0, 4);
}
// A TGA header: type, colour map (length, bits), pixel bits and flags; no pixels.
std::string tga(int type, int map_length, int map_bits, int w, int h, int bits, int flags, int text = 0) {
    return std::string(1, static_cast<char>(text)) + static_cast<char>(map_length > 0) + static_cast<char>(type) +
           zeros(2) + le(map_length, 2) + static_cast<char>(map_bits) + zeros(4) + le(w, 2) + le(h, 2) +
           static_cast<char>(bits) + static_cast<char>(flags);
}

TEST(ImageSize, DeclaredSizesOfEachFormat) {
    const std::string icons = icon({{0, 38}, {16, 50}});  // 6 + 2 * 16 bytes of directory
    const struct {
        const char* what;
        ImageKind kind;
        std::string bytes;
        std::optional<PixelSize> size;
    } cases[] = {
        {"png", ImageKind::Png, png(640, 480), PixelSize{640, 480}},
        {"png beyond 31 bits", ImageKind::Png, png(0xFFFFFFFF, 1), PixelSize{0xFFFFFFFF, 1}},
        {"png cut short", ImageKind::Png, png(640, 480).substr(0, 22), std::nullopt},
        {"png of another chunk first", ImageKind::Png, png(640, 480).replace(12, 4, "qHDR"), std::nullopt},
        {"qoi", ImageKind::Qoi, "qoif" + be(70000, 4) + be(3, 4), PixelSize{70000, 3}},
        {"tga", ImageKind::Tga, zeros(12) + le(300, 2) + le(65535, 2) + zeros(2), PixelSize{300, 65535}},
        {"bmp", ImageKind::Bmp, bmp(16384, 16384), PixelSize{16384, 16384}},
        {"bmp top down", ImageKind::Bmp, bmp(7, -9), PixelSize{7, 9}},
        {"bmp old header", ImageKind::Bmp, "BM" + zeros(12) + le(12, 4) + le(65535, 2) + le(2, 2), PixelSize{65535, 2}},
        {"bmp unknown header", ImageKind::Bmp, "BM" + zeros(12) + le(20, 4) + zeros(16), std::nullopt},
        // The first entry counts 256 colours, which the decoder's one-byte best keeps
        // as 0, so the second entry wins; its header holds image and mask heights.
        {"ico", ImageKind::Ico, icons + dib(32, 64) + dib(9000, 18000), PixelSize{9000, 9000}},
        {"ico without a bitmap header", ImageKind::Ico, icon({{4, 22}}) + le(12, 4) + zeros(8), std::nullopt},
        {"gif", ImageKind::Gif,
         "GIF89a" + le(10, 2) + le(10, 2) + "\x81" + zeros(2) + zeros(12) + "!\xF9\x04" + zeros(4) + '\0' + "!\xFE\x01x" +
             '\0' + "," + zeros(4) + le(65535, 2) + le(1, 2) + '\0' + '\x08',  // flags, then the code size
         PixelSize{65535, 1}},
        {"gif without an image", ImageKind::Gif, "GIF87a" + zeros(7) + ";", std::nullopt},
        // The first image whatever its code size (the decoder then fails on it).
        {"gif of a code size past 8 bits", ImageKind::Gif,
         "GIF89a" + zeros(7) + "," + zeros(4) + le(40000, 2) + le(3, 2) + '\0' + "\x0D", PixelSize{40000, 3}},
        {"gif with a byte that starts no record", ImageKind::Gif, "GIF89a" + zeros(7) + "x," + zeros(4) + le(1, 2) + le(1, 2),
         std::nullopt},
        {"lbm", ImageKind::Lbm,
         "FORM" + be(100, 4) + "ILBM" + "ANNO" + be(3, 4) + "abc" + '\0' + "BMHD" + be(20, 4) + be(17, 2) + be(5, 2) +
             zeros(16) + "BODY" + be(0, 4),
         PixelSize{17, 5}},
        {"lbm without a header", ImageKind::Lbm, "FORM" + be(4, 4) + "PBM " + "BODY" + be(0, 4), PixelSize{0, 0}},
        // Lengths counted in 32 bits as the decoder skips: 0xFFFFFFFF made even is 0,
        // and of a CAMG chunk it reads 4 bytes and skips no more.
        {"lbm lengths as the decoder skips them", ImageKind::Lbm,
         "FORM" + be(0, 4) + "PBM " + "JUNK" + be(0xFFFFFFFF, 4) + "CAMG" + be(100, 4) + zeros(4) + "BMHD" + be(20, 4) +
             be(40000, 2) + be(3, 2) + zeros(16) + "BODY" + be(0, 4),
         PixelSize{40000, 3}},
        {"pcx", ImageKind::Pcx, "\x0A\x05\x01\x08" + le(10, 2) + le(static_cast<uint16_t>(-5), 2) + le(19, 2) + le(4, 2),
         PixelSize{10, 10}},
        {"pnm", ImageKind::Pnm, "P6 # made by hand\n 640\n480 255\n", PixelSize{640, 480}},
        {"pnm without numbers", ImageKind::Pnm, "P6 abc", std::nullopt},
        {"xv", ImageKind::Xv, "P7 332\r\n#IMGINFO:\n#END_OF_COMMENTS\n48 40 255\n", PixelSize{48, 40}},
        {"xv built in", ImageKind::Xv, "P7 332\n#BUILTIN:x\n#END_OF_COMMENTS\n48 40 255\n", std::nullopt},
        {"xv without a height", ImageKind::Xv, "P7 332\n#END_OF_COMMENTS\n48\n", PixelSize{48, 0}},
        {"jpeg", ImageKind::Jpg,
         "\xFF\xD8\xFF\xE0" + be(16, 2) + zeros(14) + "junk\xFF\xFF\xC2" + be(17, 2) + "\x08" + be(100, 2) + be(200, 2),
         PixelSize{200, 100}},
        {"jpeg scan before frame", ImageKind::Jpg, "\xFF\xD8\xFF\xDA" + be(2, 2), std::nullopt},
    };
    for (const auto& k : cases) {
        const std::optional<PixelSize> got = declared_image_size(k.kind, MemoryBytes(k.bytes));
        ASSERT_EQ(got.has_value(), k.size.has_value()) << k.what;
        if (got) {
            EXPECT_EQ(got->width, k.size->width) << k.what;
            EXPECT_EQ(got->height, k.size->height) << k.what;
        }
    }
}

// The file size the pixels a header declares need, for the formats that store them as
// they are: where the decoder starts reading rows (or, for IFF, a point before
// it), and the rows it reads whole. Other formats and compressed variants have no such
// bound (0).
TEST(ImageSize, LeastFileSizesOfUncompressedPixels) {
    using namespace std::string_literals;
    const auto with = [](std::string bytes, size_t at, const std::string& field) { return bytes.replace(at, field.size(), field); };
    const std::string one_icon = icon({{4, 22}});  // one entry, its bitmap at 22
    const struct {
        const char* what;
        ImageKind kind;
        std::string bytes;
        uint64_t least;
    } cases[] = {
        {"bmp 24-bit rows padded to 4 bytes", ImageKind::Bmp, bmp(8192, 8192), 54 + 8192ull * 24576},
        {"bmp top down", ImageKind::Bmp, bmp(3, -2), 54 + 2 * 12},
        {"bmp 1-bit", ImageKind::Bmp, with(bmp(33, 10), 28, le(1, 2)), 54 + 10 * 8},
        {"bmp old header", ImageKind::Bmp, "BM" + zeros(8) + le(26, 4) + le(12, 4) + le(100, 2) + le(2, 2) + le(1, 2) + le(8, 2),
         26 + 2 * 100},
        {"bmp with bit fields", ImageKind::Bmp, with(with(bmp(10, 10), 28, le(16, 2)), 30, le(3, 4)), 54 + 10 * 20},
        {"bmp run-length encoded", ImageKind::Bmp, with(with(bmp(8192, 8192), 28, le(8, 2)), 30, le(1, 4)), 0},
        {"bmp of a depth without a format", ImageKind::Bmp, with(bmp(10, 10), 28, le(7, 2)), 0},
        {"ico 32-bit and its mask", ImageKind::Ico, one_icon + icon_dib(32, 64, 32, 0, 0), 22 + 40 + 32 * (128 + 4)},
        {"ico 4-bit with its palette", ImageKind::Ico, one_icon + icon_dib(10, 20, 4, 0, 0), 22 + 40 + 16 * 4 + 10 * (8 + 4)},
        {"ico compressed", ImageKind::Ico, one_icon + icon_dib(32, 64, 32, 1, 0), 0},
        {"ico with a palette too large", ImageKind::Ico, one_icon + icon_dib(32, 64, 8, 0, 300), 0},
        {"tga true colour", ImageKind::Tga, tga(2, 0, 0, 300, 200, 24, 0, 5), 18 + 5 + 300 * 200 * 3},
        {"tga colour mapped", ImageKind::Tga, tga(1, 256, 24, 300, 200, 8, 0x20), 18 + 768 + 300 * 200},
        {"tga 15-bit", ImageKind::Tga, tga(2, 0, 0, 10, 10, 15, 0), 18 + 200},
        {"tga run-length encoded", ImageKind::Tga, tga(10, 0, 0, 300, 200, 24, 0), 0},
        {"tga from the right", ImageKind::Tga, tga(2, 0, 0, 300, 200, 24, 0x10), 0},
        {"tga 8-bit true colour", ImageKind::Tga, tga(2, 0, 0, 300, 200, 8, 0), 0},
        {"pnm binary colour", ImageKind::Pnm, "P6 640 480 255\n", 15 + 640 * 480 * 3},
        {"pnm binary grey, a comment", ImageKind::Pnm, "P5 # c\n 10 10 255 ", 18 + 100},
        {"pnm binary bitmap", ImageKind::Pnm, "P4 10 3 ", 8 + 3 * 2},
        {"pnm text bitmap", ImageKind::Pnm, "P1 10 3 ", 8 + 30},
        {"pnm text grey", ImageKind::Pnm, "P2 10 3 255 ", 12 + 60},
        {"pnm text colour", ImageKind::Pnm, "P3 10 3 255 ", 12 + 180},
        {"pnm binary colour of 16-bit samples", ImageKind::Pnm, "P6 10 10 65535 ", 15 + 10 * 10 * 6},
        {"pnm binary grey of 16-bit samples", ImageKind::Pnm, "P5 10 10 1000 ", 14 + 10 * 10 * 2},
        {"pnm text grey of 16-bit samples", ImageKind::Pnm, "P2 10 3 65535 ", 14 + 60},
        {"pnm of samples past 16 bits", ImageKind::Pnm, "P6 10 10 65536 ", 0},
        {"xv", ImageKind::Xv, "P7 332\n#END_OF_COMMENTS\n48 40 255\n", 34 + 48 * 40},
        {"pcx", ImageKind::Pcx, pcx(0, 8, 1, 10, 10, 5), 128 + 5 * 10},
        {"pcx in planes", ImageKind::Pcx, pcx(0, 1, 4, 2, 10, 5), 128 + 5 * 8},
        {"pcx run-length encoded", ImageKind::Pcx, pcx(1, 8, 1, 10, 10, 5), 0},
        {"iff planes and mask", ImageKind::Lbm, iff("ILBM", 17, 5, 3, 1, 0), 20 + 5 * 4 * 4},
        {"iff packed, rows padded to even", ImageKind::Lbm, iff("PBM ", 17, 5, 8, 0, 0), 20 + 5 * 18},
        {"iff packed with a mask", ImageKind::Lbm, iff("PBM ", 16, 5, 8, 1, 0), 20 + 5 * 32},
        {"iff compressed", ImageKind::Lbm, iff("ILBM", 17, 5, 3, 1, 1), 0},
        {"png", ImageKind::Png, png(8192, 8192), 0},
        {"qoi", ImageKind::Qoi, "qoif" + be(8192, 4) + be(8192, 4), 0},
    };
    for (const auto& k : cases) {
        const std::optional<PixelSize> size = declared_image_size(k.kind, MemoryBytes(k.bytes));
        ASSERT_TRUE(size) << k.what;
        EXPECT_EQ(least_file_size(k.kind, MemoryBytes(k.bytes), *size), k.least) << k.what;
    }
}

// Whether a QOI file's chunks give every pixel before its closing 8 bytes, read as the
// decoder reads them (which repeats the last pixel where they run out): chunks of 5, 4,
// 2 and 1 bytes, runs of several pixels, and files cut in the chunks or the closing.
TEST(ImageSize, QoiChunksCoverThePicture) {
    const std::string head = "qoif" + be(3, 4) + be(2, 4) + be(4, 1) + zeros(1), closing = zeros(7) + "\x01";
    const std::string rgba = "\xFF\x10\x20\x30\x40", rgb = "\xFE\x10\x20\x30", luma = "\x80\x88";
    const std::string index = "\x05", diff = "\x55";
    const auto run = [](int n) { return std::string(1, static_cast<char>(0xC0 | (n - 1))); };
    const struct {
        const char* what;
        std::string bytes;
        bool covers;
    } cases[] = {
        {"six chunks of every kind", head + rgba + rgb + luma + index + diff + rgba + closing, true},
        {"a run of six", head + run(6) + closing, true},
        {"a run of five and a chunk", head + run(5) + luma + closing, true},
        {"a run of five", head + run(5) + closing, false},
        {"cut in its chunks", head + rgba + rgb + luma + closing, false},
        {"cut in its closing", head + rgba + rgb + luma + index + diff + rgba + closing.substr(0, 7), true},
        {"cut after its chunks", head + rgba + rgb + luma + index + diff + rgba, false},
        {"no room for a chunk", head + closing, false},
        {"cut in its header", head.substr(0, 10), false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(qoi_chunks_cover(MemoryBytes(k.bytes), k.bytes.size(), PixelSize{3, 2}), k.covers) << k.what;
}

// SVG sizes as the SVG library computes them: lengths in units at 96 pixels an inch, the
// viewBox where a length is absent, zero or a percentage, every <svg> outside <defs>,
// and the library's own ways of reading the text.
TEST(ImageSize, SvgSizes) {
    using namespace std::string_literals;
    const struct {
        const char* what;
        std::string text;
        std::optional<PixelSize> size;
    } cases[] = {
        {"plain numbers", R"(<svg width="20000" height="20000">)", PixelSize{20000, 20000}},
        {"units", R"(<svg width="2in" height="72pt">)", PixelSize{192, 96}},
        {"more units", R"(<svg width="25.4mm" height="1pc">)", PixelSize{96, 16}},
        {"centimetres, rounded up", R"(<svg width="1cm" height="10.2px">)", PixelSize{38, 11}},
        {"an unknown unit is a plain number", R"(<svg width="100foo" height="5 px">)", PixelSize{100, 5}},
        {"exponents", R"(<svg width="2e4" height="1.E1">)", PixelSize{20000, 10}},
        {"beyond a float", R"(<svg width="1e39" height="1">)", PixelSize{int64_t{1} << 40, 1}},
        {"not a number reads 0", R"(<svg width="0e999" height="4" viewBox="0 0 7 9">)", PixelSize{7, 4}},
        {"percentages take the viewBox", R"(<svg width="100%" height="50%" viewBox="0 0 300 200">)",
         PixelSize{300, 200}},
        {"viewBox alone, with commas", R"(<svg viewBox="0,0,300,200"><rect width="9e9" height="9e9"/>)",
         PixelSize{300, 200}},
        {"white space before a number reads 0", R"(<svg width=" 20000" height="10" viewBox="0 0 50 60">)",
         PixelSize{50, 10}},
        {"a short viewBox ends the attributes", R"(<svg height="40" viewBox="0 0 30" width="20000">)",
         PixelSize{30, 40}},
        {"a later svg overrides", R"(<svg width="10" height="10"><g><svg width="20000">)", PixelSize{20000, 10}},
        {"svg in defs is not read", R"(<svg width="10" height="10"><defs><svg width="20000"/></defs><svg height="3">)",
         PixelSize{10, 3}},
        {"a tag ends at the first >", R"(<!-- <svg width="20000" height="20000"> --><svg width="5" height="6">)",
         PixelSize{5, 6}},
        {"the text ends at a NUL", "<svg width=\"5\" height=\"6\">\0<svg width=\"20000\">"s, PixelSize{5, 6}},
        {"no size: the shapes decide", R"(<svg><rect width="9e9" height="9e9"/></svg>)", std::nullopt},
        {"no height", R"(<svg width="10">)", std::nullopt},
        {"font units", R"(<svg font-size="1e6" width="10em" height="1ex">)", std::nullopt},
        {"zero", R"(<svg width="0" height="5">)", std::nullopt},
    };
    for (const auto& k : cases) {
        const std::optional<PixelSize> got = declared_image_size(ImageKind::Svg, MemoryBytes(k.text));
        ASSERT_EQ(got.has_value(), k.size.has_value()) << k.what;
        if (got) {
            EXPECT_EQ(got->width, k.size->width) << k.what;
            EXPECT_EQ(got->height, k.size->height) << k.what;
        }
    }
}

// The line length a PCX header states apart from its width, read as its decoder reads it
// (signed), beside what a line of one plane needs, in the layouts the decoder takes; no
// other format states one.
TEST(ImageSize, LineLengthsStatedApartFromTheWidth) {
    const struct {
        const char* what;
        std::string bytes;
        std::optional<RowLength> row;
    } cases[] = {
        {"8 bits in 3 planes", pcx(1, 8, 3, 12, 10, 5), RowLength{12, 10}},
        {"0xFFFF read as -1", pcx(1, 8, 3, 0xFFFF, 10, 5), RowLength{-1, 10}},
        {"1 bit in 4 planes", pcx(0, 1, 4, 1, 10, 5), RowLength{1, 2}},
        {"a layout the decoder refuses", pcx(1, 4, 1, 0, 10, 5), std::nullopt},
    };
    for (const auto& k : cases) {
        const std::optional<PixelSize> size = declared_image_size(ImageKind::Pcx, MemoryBytes(k.bytes));
        ASSERT_TRUE(size) << k.what;
        const std::optional<RowLength> row = stated_row_length(ImageKind::Pcx, MemoryBytes(k.bytes), *size);
        ASSERT_EQ(row.has_value(), k.row.has_value()) << k.what;
        if (row) {
            EXPECT_EQ(row->stated, k.row->stated) << k.what;
            EXPECT_EQ(row->needed, k.row->needed) << k.what;
        }
    }
    EXPECT_FALSE(stated_row_length(ImageKind::Bmp, MemoryBytes(bmp(10, 10)), PixelSize{10, 10}));
}

// What parsing an SVG text asks of the library: its start tags (not end tags, comments
// or declarations) and the numbers of path data and point lists, split as the library's
// path reader splits them ("1.5.5" is two numbers).
TEST(ImageSize, SvgContentCounted) {
    const std::string text = R"(<?xml version="1.0"?><!-- <path d="1 2 3"> --><svg width="4" height="4">)"
                             R"(<path d="M1.5.5L-2e3,4z"/><g><polygon points="1,2 3,4"/></g></svg>)";
    const SvgContent content = svg_content(MemoryBytes(text));
    EXPECT_EQ(content.elements, 4u);
    EXPECT_EQ(content.path_numbers, 8u);
}

}  // namespace
}  // namespace zvb::test
