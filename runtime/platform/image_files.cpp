// Image file encoders: PNG through libpng and JPEG through libjpeg (one place, so the
// graphics layer's image library can take them over), BMP written directly, TIFF
// through libtiff and GIF through giflib. Pixels come as BGRA; every file is written
// opaque, whatever the fourth byte holds (a capture's pad byte means nothing). PNG,
// TIFF and BMP keep four channels, JPEG three, GIF a palette (exact when the image
// has at most 256 colours, else quantised).
#include "platform/image_files.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace zvb {

namespace {

// JPEG quality, the imaging encoders' usual default.
constexpr int kJpegQuality = 90;

// The pixels as opaque RGBA.
std::vector<uint8_t> rgba_of(const PixelImage& img) {
    // Swaps the first and third byte of each pixel and forces the fourth to 255, so BGRA bytes
    // 10,20,30,0 become RGBA 30,20,10,255; the output has the input's size.
    std::vector<uint8_t> out(img.bgra.size());
    for (size_t i = 0; i < img.bgra.size(); i += 4) {
        out[i] = img.bgra[i + 2];
        out[i + 1] = img.bgra[i + 1];
        out[i + 2] = img.bgra[i];
        out[i + 3] = 255;
    }
    return out;
}

// libpng reports a failure by jumping back to the setjmp below, which then returns nonzero and
// frees the structures before returning false.
bool write_png(FILE* f, const PixelImage& img) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // The pixel copy and row table are built before setjmp, so a jump back lands after both exist
    // and they are freed on return either way.
    std::vector<uint8_t> rgba = rgba_of(img);
    std::vector<png_bytep> rows(static_cast<size_t>(img.height));
    // With a null info, setjmp is never reached, and the destroy call gets null for the info
    // pointer.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(img.width), static_cast<png_uint_32>(img.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Each row pointer starts width*4 bytes after the last: with width 3, row 1 starts at byte 12.
    for (int y = 0; y < img.height; ++y) rows[y] = rgba.data() + static_cast<size_t>(y) * img.width * 4;
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// base must stay the first member: jpeg_fail casts the library's pointer to it back to the whole
// JpegError.
struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg calls error_exit on a fatal error and expects it not to return, so it jumps to
// write_jpeg's setjmp; jpeg_quiet drops the library's messages.
void jpeg_fail(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
void jpeg_quiet(j_common_ptr, int) {}

bool write_jpeg(FILE* f, const PixelImage& img) {
    jpeg_compress_struct c;
    JpegError err;
    c.err = jpeg_std_error(&err.base);
    err.base.error_exit = jpeg_fail;
    err.base.emit_message = jpeg_quiet;
    std::vector<uint8_t> row(static_cast<size_t>(img.width) * 3);
    // A fatal error anywhere in compression returns here with a nonzero value.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(img.width);
    c.image_height = static_cast<JDIMENSION>(img.height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, kJpegQuality, TRUE);
    jpeg_start_compress(&c, TRUE);
    // next_scanline grows by one per jpeg_write_scanlines call; each row is repacked from BGRA to
    // RGB, leaving out the fourth byte.
    while (c.next_scanline < c.image_height) {
        const uint8_t* src = img.bgra.data() + static_cast<size_t>(c.next_scanline) * img.width * 4;
        for (int x = 0; x < img.width; ++x) {
            row[x * 3] = src[x * 4 + 2];
            row[x * 3 + 1] = src[x * 4 + 1];
            row[x * 3 + 2] = src[x * 4];
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
}

// Least significant byte first: v = 54 with 4 bytes gives 36 00 00 00.
void put_le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// 32 bits per pixel, no compression, rows bottom to top.
bool write_bmp(FILE* f, const PixelImage& img) {
    // The header's size fields hold 32 bits, so the file (54 header bytes plus the pixels) must
    // fit in them.
    const uint64_t pixels = static_cast<uint64_t>(img.width) * img.height * 4;
    if (pixels > 0xFFFFFFFFull - 54) return false;
    std::vector<uint8_t> h;
    h.push_back('B');
    h.push_back('M');
    // Whole file size: 14 bytes of file header, 40 of info header, then the pixels.
    put_le(h, static_cast<uint32_t>(54 + pixels), 4);
    put_le(h, 0, 4);
    put_le(h, 54, 4);   // offset of the pixels
    put_le(h, 40, 4);   // size of the info header
    put_le(h, static_cast<uint32_t>(img.width), 4);
    // A positive height means rows are stored bottom to top, which is why the loop below starts at
    // the last row.
    put_le(h, static_cast<uint32_t>(img.height), 4);
    put_le(h, 1, 2);    // planes
    put_le(h, 32, 2);   // bits per pixel
    put_le(h, 0, 4);    // no compression
    put_le(h, static_cast<uint32_t>(pixels), 4);
    put_le(h, 2835, 4);  // 72 dots per inch
    put_le(h, 2835, 4);
    // Palette counts are zero because there is no palette at 32 bits.
    put_le(h, 0, 4);
    put_le(h, 0, 4);
    if (std::fwrite(h.data(), 1, h.size(), f) != h.size()) return false;
    const size_t stride = static_cast<size_t>(img.width) * 4;
    std::vector<uint8_t> row(stride);
    // Visits rows height-1 down to 0; a height of 0 writes no rows.
    for (int y = img.height; y-- > 0;) {
        std::copy(img.bgra.begin() + y * stride, img.bgra.begin() + (y + 1) * stride, row.begin());
        // The fourth byte of each pixel, at offsets 3, 7, 11 and on.
        for (size_t i = 3; i < stride; i += 4) row[i] = 255;
        if (std::fwrite(row.data(), 1, stride, f) != stride) return false;
    }
    return true;
}

// Owns fd: closes it on every path, directly when opening fails, otherwise through TIFFClose.
bool write_tiff(int fd, const std::string& path, const PixelImage& img) {
    TIFF* t = TIFFFdOpen(fd, path.c_str(), "w");
    if (!t) {
        close(fd);
        return false;
    }
    std::vector<uint8_t> rgba = rgba_of(img);
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    // The && chain stops at the first field libtiff refuses; the strip size is libtiff's own
    // choice for a request of 0.
    bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(img.width)) &&
              TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(img.height)) &&
              TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4) && TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8) &&
              TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra) &&
              TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
              TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    // TIFFWriteScanline returns 1 on success; the loop stops at the first row that fails.
    for (int y = 0; ok && y < img.height; ++y)
        ok = TIFFWriteScanline(t, rgba.data() + static_cast<size_t>(y) * img.width * 4, static_cast<uint32_t>(y), 0) ==
             1;
    TIFFClose(t);  // closes fd
    return ok;
}

// The palette and indexes of the image: exact for up to 256 colours, else by
// giflib's quantiser.
bool gif_palette(const PixelImage& img, std::vector<GifColorType>& palette, std::vector<GifByteType>& index) {
    // Colours are keyed by red, green and blue only and numbered in the order first seen, each new
    // one also appended to the palette; the 257th distinct colour ends this pass.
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
    // The quantiser takes separate planes, and the partial exact palette is replaced by 256 black
    // entries for it to fill.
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

// Owns fd as write_tiff does: closed here on early failures, otherwise by EGifCloseFile.
bool write_gif(int fd, const PixelImage& img) {
    std::vector<GifColorType> palette;
    std::vector<GifByteType> index;
    if (!gif_palette(img, palette, index)) {
        close(fd);
        return false;
    }
    // The smallest bits, at least 1, whose power of two holds the palette: 5 colours give 3 bits
    // and a palette padded with black to 8 entries.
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
    // The image is not interlaced and has no map of its own, so the screen's map applies.
    bool ok = map && EGifPutScreenDesc(gif, img.width, img.height, bits, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, img.width, img.height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < img.height; ++y)
        ok = EGifPutLine(gif, index.data() + static_cast<size_t>(y) * img.width, img.width) == GIF_OK;
    if (map) GifFreeMapObject(map);
    // A failure to finish the file also turns a successful write into failure.
    if (EGifCloseFile(gif, &err) != GIF_OK) ok = false;  // closes fd
    return ok;
}

}  // namespace

// Takes the text after the last dot, lowercased in ASCII only: "shot.JPEG" gives Jpeg; no dot or
// an unknown extension gives Png.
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
    // A NUL byte would cut the name fopen sees, so such a path is refused before anything is
    // created.
    if (path.empty() || path.find('\0') != std::string::npos) return kImageCannotOpen;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return kImageCannotOpen;
    bool ok = false;
    switch (format) {
        case ImageFormat::Png: ok = write_png(f, image); break;
        case ImageFormat::Jpeg: ok = write_jpeg(f, image); break;
        case ImageFormat::Bmp: ok = write_bmp(f, image); break;
        case ImageFormat::Tiff:
        case ImageFormat::Gif: {
            // These libraries write through a descriptor of their own and close it.
            std::fflush(f);
            // The library gets a duplicate it may close, while f keeps its own descriptor, closed
            // below; a failed dup leaves ok false.
            int fd = dup(fileno(f));
            ok = fd >= 0 && (format == ImageFormat::Tiff ? write_tiff(fd, path, image) : write_gif(fd, image));
            break;
        }
    }
    // A failing close also turns the result into kImageEncodeFailed; the file stays on disk in
    // both failure cases once opened.
    if (std::fclose(f) != 0) ok = false;
    return ok ? kImageWritten : kImageEncodeFailed;
}

}  // namespace zvb
