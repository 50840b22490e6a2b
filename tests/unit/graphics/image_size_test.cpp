// The pixel size image headers declare, format by format, read from hand-made headers
// with no pixels behind them: byte orders, signed fields, the decoders' own quirks
// (rounded widths, the icon entry they choose, bytes they skip) and headers cut short.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "graphics/image_size.h"

namespace zvb::test {
namespace {

struct StringBytes final : ByteSource {
    std::string bytes;
    explicit StringBytes(std::string b) : bytes(std::move(b)) {}
    size_t read_at(uint64_t offset, uint8_t* out, size_t n) const override {
        if (offset >= bytes.size()) return 0;
        const size_t got = std::min<size_t>(n, bytes.size() - offset);
        std::memcpy(out, bytes.data() + offset, got);
        return got;
    }
};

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
        {"qoi", ImageKind::Qoi, "qoif" + be(70000, 4) + be(3, 4), PixelSize{70000, 3}},
        {"xcf", ImageKind::Xcf, std::string("gimp xcf file\0", 14) + be(9000, 4) + be(10, 4), PixelSize{9000, 10}},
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
         "GIF89a" + le(10, 2) + le(10, 2) + "\x81" + zeros(2) + zeros(12) + "!\xF9\x04" + zeros(4) + '\0' + "x," +
             zeros(4) + le(65535, 2) + le(1, 2) + '\0',
         PixelSize{65535, 1}},
        {"gif without an image", ImageKind::Gif, "GIF87a" + zeros(7) + ";", std::nullopt},
        {"lbm", ImageKind::Lbm,
         "FORM" + be(100, 4) + "ILBM" + "ANNO" + be(3, 4) + "abc" + '\0' + "BMHD" + be(20, 4) + be(17, 2) + be(5, 2) +
             zeros(16) + "BODY" + be(0, 4),
         PixelSize{32, 5}},
        {"lbm without a header", ImageKind::Lbm, "FORM" + be(4, 4) + "PBM " + "BODY" + be(0, 4), PixelSize{0, 0}},
        {"pcx", ImageKind::Pcx, "\x0A\x05\x01\x08" + le(10, 2) + le(static_cast<uint16_t>(-5), 2) + le(19, 2) + le(4, 2),
         PixelSize{10, 10}},
        {"pnm", ImageKind::Pnm, "P6 # made by hand\n 640\n480 255\n", PixelSize{640, 480}},
        {"pnm without numbers", ImageKind::Pnm, "P6 abc", std::nullopt},
        {"xpm", ImageKind::Xpm, "/* XPM */\nstatic char *x[] = {\n\"20000 3 2 1\",\n", PixelSize{20000, 3}},
        {"xv", ImageKind::Xv, "P7 332\r\n#IMGINFO:\n#END_OF_COMMENTS\n48 40 255\n", PixelSize{48, 40}},
        {"xv built in", ImageKind::Xv, "P7 332\n#BUILTIN:x\n#END_OF_COMMENTS\n48 40 255\n", std::nullopt},
        {"jpeg", ImageKind::Jpg,
         "\xFF\xD8\xFF\xE0" + be(16, 2) + zeros(14) + "junk\xFF\xFF\xC2" + be(17, 2) + "\x08" + be(100, 2) + be(200, 2),
         PixelSize{200, 100}},
        {"jpeg scan before frame", ImageKind::Jpg, "\xFF\xD8\xFF\xDA" + be(2, 2), std::nullopt},
    };
    for (const auto& k : cases) {
        const std::optional<PixelSize> got = declared_image_size(k.kind, StringBytes(k.bytes));
        ASSERT_EQ(got.has_value(), k.size.has_value()) << k.what;
        if (got) {
            EXPECT_EQ(got->width, k.size->width) << k.what;
            EXPECT_EQ(got->height, k.size->height) << k.what;
        }
    }
}

}  // namespace
}  // namespace zvb::test
