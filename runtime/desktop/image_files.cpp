// Image file encoders: PNG and JPEG through SDL_image (the graphics layer's image
// library; surfaces only, so no video subsystem is needed), BMP written directly,
// TIFF through libtiff and GIF through giflib. Pixels come as BGRA; every file is
// written opaque, whatever the fourth byte holds (a capture's pad byte means
// nothing). PNG, TIFF and BMP keep four channels, JPEG three, GIF a palette (exact
// when the image has at most 256 colours, else quantised).
#include "desktop/image_files.h"

#include <SDL3/SDL.h>
#include <SDL3_image/SDL_image.h>
#include <gif_lib.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace zvb {

namespace {

// JPEG quality, the imaging encoders' usual default.
constexpr int kJpegQuality = 90;

// The pixels as opaque RGBA.
std::vector<uint8_t> rgba_of(const PixelImage& img) {
    std::vector<uint8_t> out(img.bgra.size());
    for (size_t i = 0; i < img.bgra.size(); i += 4) {
        out[i] = img.bgra[i + 2];
        out[i + 1] = img.bgra[i + 1];
        out[i + 2] = img.bgra[i];
        out[i + 3] = 255;
    }
    return out;
}

// PNG and JPEG go through SDL_image, which needs no initialised video: a surface over
// an opaque RGBA copy of the pixels, encoded into memory and then written to the
// file (SDL's own files refuse what is not a regular file or a pipe, /dev/stdout
// for one).
bool write_with_sdl_image(FILE* f, ImageFormat format, const PixelImage& img) {
    std::vector<uint8_t> rgba = rgba_of(img);
    SDL_Surface* surface =
        SDL_CreateSurfaceFrom(img.width, img.height, SDL_PIXELFORMAT_RGBA32, rgba.data(), img.width * 4);
    SDL_IOStream* io = SDL_IOFromDynamicMem();
    bool ok = surface && io &&
              (format == ImageFormat::Png ? IMG_SavePNG_IO(surface, io, false)
                                          : IMG_SaveJPG_IO(surface, io, false, kJpegQuality));
    if (ok) {
        const void* bytes =
            SDL_GetPointerProperty(SDL_GetIOProperties(io), SDL_PROP_IOSTREAM_DYNAMIC_MEMORY_POINTER, nullptr);
        const Sint64 size = SDL_GetIOSize(io);
        ok = bytes && size > 0 && std::fwrite(bytes, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
    }
    if (io) SDL_CloseIO(io);
    SDL_DestroySurface(surface);
    return ok;
}

void put_le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// 32 bits per pixel, no compression, rows bottom to top.
bool write_bmp(FILE* f, const PixelImage& img) {
    const uint64_t pixels = static_cast<uint64_t>(img.width) * img.height * 4;
    if (pixels > 0xFFFFFFFFull - 54) return false;
    std::vector<uint8_t> h;
    h.push_back('B');
    h.push_back('M');
    put_le(h, static_cast<uint32_t>(54 + pixels), 4);
    put_le(h, 0, 4);
    put_le(h, 54, 4);   // offset of the pixels
    put_le(h, 40, 4);   // size of the info header
    put_le(h, static_cast<uint32_t>(img.width), 4);
    put_le(h, static_cast<uint32_t>(img.height), 4);
    put_le(h, 1, 2);    // planes
    put_le(h, 32, 2);   // bits per pixel
    put_le(h, 0, 4);    // no compression
    put_le(h, static_cast<uint32_t>(pixels), 4);
    put_le(h, 2835, 4);  // 72 dots per inch
    put_le(h, 2835, 4);
    put_le(h, 0, 4);
    put_le(h, 0, 4);
    if (std::fwrite(h.data(), 1, h.size(), f) != h.size()) return false;
    const size_t stride = static_cast<size_t>(img.width) * 4;
    std::vector<uint8_t> row(stride);
    for (int y = img.height; y-- > 0;) {
        std::copy(img.bgra.begin() + y * stride, img.bgra.begin() + (y + 1) * stride, row.begin());
        for (size_t i = 3; i < stride; i += 4) row[i] = 255;
        if (std::fwrite(row.data(), 1, stride, f) != stride) return false;
    }
    return true;
}

bool write_tiff(int fd, const std::string& path, const PixelImage& img) {
    TIFF* t = TIFFFdOpen(fd, path.c_str(), "w");
    if (!t) {
        close(fd);
        return false;
    }
    std::vector<uint8_t> rgba = rgba_of(img);
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(img.width)) &&
              TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(img.height)) &&
              TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4) && TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8) &&
              TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra) &&
              TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
              TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    for (int y = 0; ok && y < img.height; ++y)
        ok = TIFFWriteScanline(t, rgba.data() + static_cast<size_t>(y) * img.width * 4, static_cast<uint32_t>(y), 0) ==
             1;
    TIFFClose(t);  // closes fd
    return ok;
}

// The palette and indexes of the image: exact for up to 256 colours, else by
// giflib's quantiser.
bool gif_palette(const PixelImage& img, std::vector<GifColorType>& palette, std::vector<GifByteType>& index) {
    const size_t n = static_cast<size_t>(img.width) * img.height;
    index.resize(n);
    std::unordered_map<uint32_t, uint8_t> seen;
    bool exact = true;
    for (size_t i = 0; i < n && exact; ++i) {
        const uint8_t* p = img.bgra.data() + i * 4;
        uint32_t key = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        auto it = seen.find(key);
        if (it == seen.end()) {
            if (seen.size() == 256) {
                exact = false;
                break;
            }
            it = seen.emplace(key, static_cast<uint8_t>(seen.size())).first;
            palette.push_back(GifColorType{p[2], p[1], p[0]});
        }
        index[i] = it->second;
    }
    if (exact) return true;
    std::vector<GifByteType> r(n), g(n), b(n);
    for (size_t i = 0; i < n; ++i) {
        r[i] = img.bgra[i * 4 + 2];
        g[i] = img.bgra[i * 4 + 1];
        b[i] = img.bgra[i * 4];
    }
    palette.assign(256, GifColorType{0, 0, 0});
    int size = 256;
    return GifQuantizeBuffer(static_cast<unsigned>(img.width), static_cast<unsigned>(img.height), &size, r.data(),
                             g.data(), b.data(), index.data(), palette.data()) == GIF_OK;
}

bool write_gif(int fd, const PixelImage& img) {
    std::vector<GifColorType> palette;
    std::vector<GifByteType> index;
    if (!gif_palette(img, palette, index)) {
        close(fd);
        return false;
    }
    int bits = 1;
    while ((1u << bits) < palette.size()) ++bits;
    palette.resize(size_t(1) << bits, GifColorType{0, 0, 0});
    int err = 0;
    GifFileType* gif = EGifOpenFileHandle(fd, &err);
    if (!gif) {
        close(fd);
        return false;
    }
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(palette.size()), palette.data());
    bool ok = map && EGifPutScreenDesc(gif, img.width, img.height, bits, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, img.width, img.height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < img.height; ++y)
        ok = EGifPutLine(gif, index.data() + static_cast<size_t>(y) * img.width, img.width) == GIF_OK;
    if (map) GifFreeMapObject(map);
    if (EGifCloseFile(gif, &err) != GIF_OK) ok = false;  // closes fd
    return ok;
}

}  // namespace

ImageFormat image_format_for_path(const std::string& path) {
    size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (ext == "jpg" || ext == "jpeg") return ImageFormat::Jpeg;
    if (ext == "bmp") return ImageFormat::Bmp;
    if (ext == "tif" || ext == "tiff") return ImageFormat::Tiff;
    if (ext == "gif") return ImageFormat::Gif;
    return ImageFormat::Png;
}

int write_image_file(const std::string& path, ImageFormat format, const PixelImage& image) {
    if (path.empty() || path.find('\0') != std::string::npos) return kImageCannotOpen;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return kImageCannotOpen;
    bool ok = false;
    switch (format) {
        case ImageFormat::Png:
        case ImageFormat::Jpeg: ok = write_with_sdl_image(f, format, image); break;
        case ImageFormat::Bmp: ok = write_bmp(f, image); break;
        case ImageFormat::Tiff:
        case ImageFormat::Gif: {
            // These libraries write through a descriptor of their own and close it.
            std::fflush(f);
            int fd = dup(fileno(f));
            ok = fd >= 0 && (format == ImageFormat::Tiff ? write_tiff(fd, path, image) : write_gif(fd, image));
            break;
        }
    }
    if (std::fclose(f) != 0) ok = false;
    return ok ? kImageWritten : kImageEncodeFailed;
}

}  // namespace zvb
