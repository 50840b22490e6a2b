// The pixel size an image file declares, read from its header without decoding it, so
// an image too large for any texture is refused before its pixels are allocated.
//
// Each reader follows the fields the image library's decoder for that format takes
// its surface size from, and how it reads them (byte order, signedness, rounding), so
// the size read is the size the decoder would allocate. Which format a file is comes
// from the caller (the image library's own format tests decide it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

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

// The size the file declares for the format; none when its header cannot be read (the
// decoder then fails on the same header) and for SVG, which declares no pixels (its
// size is computed from its text while it is drawn).
std::optional<PixelSize> declared_image_size(ImageKind kind, const ByteSource& file);

}  // namespace zvb
