// Media files that a program names (images, fonts, sounds), read whole into memory
// before SDL sees them: only a regular file within its kind's limit is read (see
// read_regular_file), so a FIFO, a device or a huge file is refused with an error
// instead of holding the program or exhausting its memory. SDL then decodes the bytes
// from memory, never from the path, so nothing can be swapped in after the check.
//
// A refusal sets SDL's error text the way SDL words a file it cannot open
// ("Couldn't open PATH: REASON"), so callers report it as they report SDL's failures.
#pragma once

#include <SDL3/SDL.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace zvb {

// The limits lie far beyond what a game's assets reach and keep one load's memory
// within what a desktop has.
// 512 MiB: twice an uncompressed 8192 x 8192 picture of 32-bit pixels; a compressed
// picture of this size is larger still.
constexpr size_t kImageFileLimit = size_t{512} << 20;
// 256 MiB: ten times the largest font collections in use (CJK sets of about 25 MB).
constexpr size_t kFontFileLimit = size_t{256} << 20;
// 1 GiB: an hour and a half of 16-bit stereo at 48 kHz; a quarter of what a RIFF file
// can address.
constexpr size_t kSoundFileLimit = size_t{1} << 30;

// The file's bytes, or false with SDL's error text set.
bool read_asset_file(const std::string& path, size_t limit, std::string& bytes);

// A read-only stream over the bytes, which must outlive it; an empty stream for none.
SDL_IOStream* asset_stream(std::string_view bytes);

// The extension of the file's name without its dot, or nullptr for a name without one.
const char* file_extension(const std::string& path);

}  // namespace zvb
