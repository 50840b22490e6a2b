// The pixel size an image file declares, read from its header without decoding it, so
// an image too large for any texture is refused before its pixels are allocated; and,
// for the formats that store pixels as they are, the file size those pixels need, so a
// header that claims more than its file holds is refused as soon.
//
// Each reader follows the fields the decoder for that format (the image library's, or
// for GIF, JPEG and PNG the loader's own over giflib, libjpeg and libpng) takes its
// surface size from, and how it reads them (byte order, signedness, rounding), so the
// size read is the size the decoder would allocate. Which format a file is comes from the caller (the
// image library's own format tests decide it).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace zvb {

enum class ImageKind { Tga, Cur, Ico, Bmp, Gif, Jpg, Lbm, Pcx, Png, Pnm, Svg, Xcf, Xpm, Xv, Qoi };

struct PixelSize {
    int64_t width, height;
};

// The bytes of a file: reads up to n bytes at an offset from the file's start and
// returns how many it read (fewer at the end of the file or on a failure).
struct ByteSource {
    virtual size_t read_at(uint64_t offset, uint8_t* out, size_t n) const = 0;

protected:
    ~ByteSource() = default;
};

// The bytes of a block of memory, which outlives it.
class MemoryBytes final : public ByteSource {
public:
    explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
    size_t read_at(uint64_t offset, uint8_t* out, size_t n) const override {
        if (offset >= bytes_.size()) return 0;
        n = std::min<uint64_t>(n, bytes_.size() - offset);
        std::memcpy(out, bytes_.data() + offset, n);
        return n;
    }

private:
    std::string_view bytes_;
};

// The size the file declares for the format; none when its header cannot be read (the
// decoder then fails on the same header), for an SVG text that states no size (the
// library would then draw it at the bounds of its shapes, which nothing bounds), and
// for the formats the loader refuses undecoded (XCF, XPM).
std::optional<PixelSize> declared_image_size(ImageKind kind, const ByteSource& file);

// What parsing an SVG text asks of the SVG library, which keeps a record for each
// element it draws and a point for each number of a path or a point list (the "d" and
// "points" attributes): the text's elements (start tags, as the library reads tags) and
// those numbers. What drawing asks is bounded where the library draws. The same pass
// over the text finds the size it states, as declared_image_size reads it.
// And whether the text is whole: it reaches the end of its root element (the end tag that
// closes the first element, or that element closing itself) outside a tag; a text cut
// short does not.
struct SvgContent {
    std::optional<PixelSize> size;
    uint64_t elements = 0, path_numbers = 0;
    bool whole = false;
};
SvgContent svg_content(const ByteSource& file);

// The length of a row as a header states it apart from the width, for the formats
// whose decoder allocates and reads each row by that field (PCX's bytes per line of a
// plane, which the decoder reads as a signed number), beside the bytes a plane's row of
// `size` needs; none for the other formats and layouts, or where the field cannot be
// read. A stated length below the needed one is no file the decoder can read.
struct RowLength {
    int64_t stated, needed;
};
std::optional<RowLength> stated_row_length(ImageKind kind, const ByteSource& file, const PixelSize& size);

// The fewest bytes a file of the format must hold for its decoder to read every pixel of
// `size`, the size the file declares. Bounded are the formats and variants that store
// pixels uncompressed and whose decoders fail where the file ends before them: BMP (not
// run-length encoded), the bitmaps of ICO and CUR, TGA of types 1 to 3, PNM (binary and
// plain), XV, and PCX and IFF without compression. 0, no bound, for every other
// format or variant: its pixels are compressed, or its decoder fills in what the file
// lacks, so only a pixel budget bounds what a small file makes.
uint64_t least_file_size(ImageKind kind, const ByteSource& file, const PixelSize& size);

// How a BMP file's header lays out its pixels, read as the image library's decoder reads
// it: the bits of a pixel, the compression (0: none, 3: colour masks), and the colour masks
// the decoder takes, the file's own (`masks_given`) or, uncompressed, its defaults for the
// bit count. None when the header cannot be read.
struct BmpLayout {
    uint32_t bits, compression;
    bool masks_given;
    uint32_t red, green, blue, alpha;
};
std::optional<BmpLayout> bmp_layout(const ByteSource& file);

// Whether a JPEG file's marker segments, walked as its decoder walks them, run to or past
// the end of its `file_size` bytes: a file cut inside one, also where an end-of-image
// marker closes it again (the segment's length then takes that marker in, or ends with it:
// no segment is the last thing in a file).
bool jpeg_segments_cut(const ByteSource& file, uint64_t file_size);

// Whether the chunks of a QOI file of `file_size` bytes give every pixel of `size`
// before its closing 8 bytes, which the image library's decoder never reads as chunks.
// Where the chunks run out, that decoder repeats the last pixel to the end of the
// picture, so a file cut short would load as whole; this walks the chunks as it does.
bool qoi_chunks_cover(const ByteSource& file, uint64_t file_size, const PixelSize& size);

}  // namespace zvb
