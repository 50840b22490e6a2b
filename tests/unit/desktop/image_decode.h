// Reading back the image files the screenshot writes, for the tests: PNG and JPEG
// through SDL_image, BMP by hand, TIFF through libtiff, GIF through giflib. Pixels
// come back as RGBA rows top to bottom; an empty image when the file does not decode.
#pragma once

#include <SDL3/SDL.h>
#include <SDL3_image/SDL_image.h>
#include <gif_lib.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zvb::test {

// Pixels are four bytes each (R, G, B, A) in rows top to bottom; `at` packs one pixel as
// 0xRRGGBBAA, so the bytes 255, 0, 0, 255 at x=1, y=2 in a width-3 image are read from byte 28 as
// 0xFF0000FF.
struct Rgba {
    int width = 0, height = 0;
    std::vector<uint8_t> px;
    uint32_t at(int x, int y) const {
        const uint8_t* p = px.data() + (static_cast<size_t>(y) * width + x) * 4;
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }
};

// A path that cannot be opened gives an empty vector, which `decode_bmp`'s size check then turns
// into an empty image.
inline std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// PNG and JPEG files, through SDL_image.
inline Rgba decode_png_or_jpeg(const std::string& path) {
    Rgba out;
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return out;
    // RGBA32 keeps the bytes R, G, B, A in memory whatever the host's byte order, so rows copy
    // straight into `px`; the loaded surface is freed at once since only the converted one is
    // read.
    SDL_Surface* rgba = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_RGBA32);
    SDL_DestroySurface(loaded);
    if (!rgba) return out;
    out.width = rgba->w;
    out.height = rgba->h;
    for (int y = 0; y < rgba->h; ++y) {
        // Rows are stepped by `pitch`, not width times four, because a surface row may carry
        // padding past its last pixel.
        const uint8_t* row = static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch;
        out.px.insert(out.px.end(), row, row + static_cast<size_t>(rgba->w) * 4);
    }
    SDL_DestroySurface(rgba);
    return out;
}

inline Rgba decode_png(const std::string& path) { return decode_png_or_jpeg(path); }
inline Rgba decode_jpeg(const std::string& path) { return decode_png_or_jpeg(path); }

inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened to unsigned first so that shifting it by 24 cannot overflow an int;
    // bytes 0x36, 0, 0, 0 give 54.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// 32-bit uncompressed bitmaps with rows bottom to top, as the screenshot writes them.
inline Rgba decode_bmp(const std::string& path) {
    Rgba out;
    std::vector<uint8_t> b = file_bytes(path);
    // Fewer than 54 bytes cannot hold the file and info headers; the 16-bit value at 28 is the
    // bits per pixel, and only 32 is read.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || (b[28] | (b[29] << 8)) != 32) return out;
    out.width = static_cast<int>(le32(b, 18));
    out.height = static_cast<int>(le32(b, 22));
    size_t offset = le32(b, 10);
    // A fresh empty image is returned here because `out` already holds the header's width and
    // height.
    if (b.size() < offset + size_t(out.width) * out.height * 4) return Rgba{};
    out.px.resize(size_t(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            // Output row y reads stored row height-1-y, flipping bottom-to-top storage, and the
            // bytes are stored B, G, R, A.
            const uint8_t* s = b.data() + offset + (size_t(out.height - 1 - y) * out.width + x) * 4;
            uint8_t* d = out.px.data() + (size_t(y) * out.width + x) * 4;
            d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
        }
    return out;
}

inline Rgba decode_tiff(const std::string& path) {
    Rgba out;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return out;
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint32_t> raster(size_t(w) * h);
    // TOPLEFT orientation makes the raster come back top row first; width and height are set only
    // on success, so a failed read leaves an empty image.
    if (TIFFReadRGBAImageOriented(t, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        out.width = static_cast<int>(w);
        out.height = static_cast<int>(h);
        for (uint32_t v : raster) {
            out.px.push_back(static_cast<uint8_t>(TIFFGetR(v)));
            out.px.push_back(static_cast<uint8_t>(TIFFGetG(v)));
            out.px.push_back(static_cast<uint8_t>(TIFFGetB(v)));
            out.px.push_back(static_cast<uint8_t>(TIFFGetA(v)));
        }
    }
    TIFFClose(t);
    return out;
}

inline Rgba decode_gif(const std::string& path) {
    Rgba out;
    int err = 0;
    GifFileType* g = DGifOpenFileName(path.c_str(), &err);
    if (!g) return out;
    // Only a single-frame GIF with a global colour map is decoded; each index is looked up in that
    // map and given full alpha.
    if (DGifSlurp(g) == GIF_OK && g->ImageCount == 1 && g->SColorMap) {
        out.width = g->SWidth;
        out.height = g->SHeight;
        const GifByteType* idx = g->SavedImages[0].RasterBits;
        for (int i = 0; i < out.width * out.height; ++i) {
            const GifColorType& c = g->SColorMap->Colors[idx[i]];
            out.px.insert(out.px.end(), {c.Red, c.Green, c.Blue, 255});
        }
    }
    DGifCloseFile(g, &err);
    return out;
}

}  // namespace zvb::test
