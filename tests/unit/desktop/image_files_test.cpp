// Image files of screenshots: each format chosen by extension decodes back to the
// pixels written, opaque, in the right orientation; failures to open or to write
// are told apart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>

#include "desktop/image_files.h"
#include "unit/desktop/image_decode.h"

namespace zvb {
namespace {

using namespace zvb::test;

// 3 x 2 pixels, each a different colour; the capture's pad byte left at 0.
PixelImage sample() {
    PixelImage img;
    img.width = 3;
    img.height = 2;
    const uint32_t rgb[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x102030, 0xFFFFFF, 0x000000};
    for (uint32_t c : rgb) img.bgra.insert(img.bgra.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
    return img;
}

// Each test writes into a directory of its own, removed afterwards.
class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zvb_images_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string temp_dir() const { return dir_; }

private:
    std::string dir_;
};

TEST(ImageFormats, FormatFollowsTheExtension) {
    struct Ext {
        const char* path;
        ImageFormat format;
    };
    const Ext cases[] = {
        {"shot.JPG", ImageFormat::Jpeg}, {"a.b/shot.jpeg", ImageFormat::Jpeg}, {"shot.bmp", ImageFormat::Bmp},
        {"shot.tif", ImageFormat::Tiff}, {"shot.TIFF", ImageFormat::Tiff},     {"shot.gif", ImageFormat::Gif},
        {"shot.webp", ImageFormat::Png}, {"shot", ImageFormat::Png},            {"shot.", ImageFormat::Png},
    };
    for (const auto& c : cases) EXPECT_EQ(image_format_for_path(c.path), c.format) << c.path;
}

TEST_F(ImageFiles, EachLosslessFormatDecodesToThePixelsWritten) {
    struct Format {
        const char* ext;
        Rgba (*decode)(const std::string&);
    };
    const Format formats[] = {{"png", decode_png}, {"bmp", decode_bmp}, {"tiff", decode_tiff}, {"gif", decode_gif}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.ext);
        std::string path = temp_dir() + "/sample." + f.ext;
        ASSERT_EQ(write_image_file(path, image_format_for_path(path), sample()), kImageWritten);
        Rgba back = f.decode(path);
        ASSERT_EQ(back.width, 3);
        ASSERT_EQ(back.height, 2);
        EXPECT_EQ(back.at(0, 0), 0xFF0000FFu);
        EXPECT_EQ(back.at(2, 0), 0x0000FFFFu);
        EXPECT_EQ(back.at(0, 1), 0x102030FFu);
        EXPECT_EQ(back.at(2, 1), 0x000000FFu);
    }
}

TEST_F(ImageFiles, ManyColoursAreQuantisedForGif) {
    // More colours than a GIF palette holds are quantised, not refused.
    PixelImage img;
    img.width = 32;
    img.height = 32;
    for (int i = 0; i < 32 * 32; ++i) img.bgra.insert(img.bgra.end(), {uint8_t(i), uint8_t(i * 7), uint8_t(i >> 2), 255});
    std::string gif = temp_dir() + "/many.gif";
    ASSERT_EQ(write_image_file(gif, ImageFormat::Gif, img), kImageWritten);
    EXPECT_EQ(decode_gif(gif).width, 32);
}

// Within a JPEG's loss of a flat colour.
bool near(uint32_t got, uint32_t want) {
    for (int shift = 8; shift < 32; shift += 8)
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 12) return false;
    return (got & 0xFF) == 0xFF;
}

TEST_F(ImageFiles, JpegKeepsItsColoursAndOrientation) {
    // 32 x 16: the left half orange, the right half dark blue; a capture's pad byte 0.
    PixelImage img;
    img.width = 32;
    img.height = 16;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            img.bgra.insert(img.bgra.end(), x < 16 ? std::initializer_list<uint8_t>{0x20, 0x90, 0xF0, 0}
                                                   : std::initializer_list<uint8_t>{0x60, 0x10, 0x10, 0});
    for (const char* name : {"/shot.jpg", "/shot.JPEG"}) {
        SCOPED_TRACE(name);
        std::string path = temp_dir() + name;
        ASSERT_EQ(write_image_file(path, image_format_for_path(path), img), kImageWritten);
        Rgba back = decode_jpeg(path);
        ASSERT_EQ(back.width, 32);
        ASSERT_EQ(back.height, 16);
        EXPECT_TRUE(near(back.at(4, 4), 0xF09020FFu)) << std::hex << back.at(4, 4);
        EXPECT_TRUE(near(back.at(27, 11), 0x101060FFu)) << std::hex << back.at(27, 11);
    }
}

TEST_F(ImageFiles, APathThatCannotBeWritten) {
    for (ImageFormat f : {ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Bmp, ImageFormat::Tiff, ImageFormat::Gif}) {
        EXPECT_EQ(write_image_file("/nonexistent-dir-zvb/a.png", f, sample()), kImageCannotOpen);
        EXPECT_EQ(write_image_file(temp_dir(), f, sample()), kImageCannotOpen);
        EXPECT_EQ(write_image_file("", f, sample()), kImageCannotOpen);
    }
}

TEST_F(ImageFiles, DevicesAreWrittenAndAWriteThatFailsIsReported) {
    // /dev/full opens but refuses every byte.
    for (ImageFormat f : {ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Bmp, ImageFormat::Tiff, ImageFormat::Gif}) {
        EXPECT_EQ(write_image_file("/dev/null", f, sample()), kImageWritten) << static_cast<int>(f);
        EXPECT_EQ(write_image_file("/dev/full", f, sample()), kImageEncodeFailed) << static_cast<int>(f);
    }
}

}  // namespace
}  // namespace zvb
