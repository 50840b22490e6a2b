// Writing pixel images to files: PNG, JPEG, BMP, TIFF and GIF.
#pragma once

#include <string>

#include "desktop/screen_capture.h"

namespace zvb {

enum class ImageFormat { Png, Jpeg, Bmp, Tiff, Gif };

// The format that the path's extension (after its last ".", any case) names: jpg and
// jpeg, bmp, tif and tiff, gif; PNG for every other extension and for none.
ImageFormat image_format_for_path(const std::string& path);

constexpr int kImageWritten = 0;
constexpr int kImageCannotOpen = -1;    // the file cannot be opened for writing
constexpr int kImageEncodeFailed = -4;  // the encoder or a write failed

// Writes the image in the format, replacing an existing file. A failed encoding may
// leave a partly written file behind.
int write_image_file(const std::string& path, ImageFormat format, const PixelImage& image);

}  // namespace zvb
