// IMA (DVI) and Microsoft ADPCM as WAV files store them: blocks of a header per channel
// and 4-bit codes, decoded to 16-bit samples. Plain functions over a block's bytes.
//
// A block decodes to exactly the frames its bytes hold, as sox reads them: a whole block
// to its frames-per-block, a short last block to the frames its complete groups of codes
// carry (IMA: the header's frame and 8 for each 4 bytes of every channel; MS ADPCM: the
// header's two frames and one for each code of every channel), nothing when even its
// header is cut. Any number of channels from 1 to 8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zvb {

enum class AdpcmKind { IMA, MS };

struct AdpcmFormat {
    AdpcmKind kind = AdpcmKind::IMA;
    int channels = 1;
    size_t block_bytes = 0;       // the format's block align
    size_t frames_per_block = 0;  // of a whole block
    // MS ADPCM's predictor pairs, as the format chunk lists them (at least one).
    std::vector<int16_t> coefficients;
};

// The frames a block of `bytes` bytes holds, whatever the format's frames per block
// (for a whole block, the most it can hold); 0 when it cannot hold even its header.
size_t adpcm_frames_in(AdpcmKind kind, int channels, size_t bytes);

// The frames a block of `bytes` bytes (at most the format's block size) decodes to.
size_t adpcm_block_frames(const AdpcmFormat& f, size_t bytes);

// Decodes a block of `bytes` bytes into `out`, which holds adpcm_block_frames(f, bytes)
// interleaved frames; returns that number.
size_t adpcm_decode_block(const AdpcmFormat& f, const uint8_t* block, size_t bytes, int16_t* out);

}  // namespace zvb
