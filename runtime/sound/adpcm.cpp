// IMA and Microsoft ADPCM blocks of WAV files, decoded to 16-bit samples.
#include "sound/adpcm.h"

#include <algorithm>
#include <cstdint>

namespace zvb {

namespace {

constexpr int16_t kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kImaIndexMoves[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int kImaLastIndex = 88;
constexpr int kMsAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
constexpr int kMsLeastDelta = 16;
// A step that a file's codes grow without end stops here, where one more step could no
// longer be counted; real recordings stay far below it.
constexpr int kMsMostDelta = INT32_MAX / 768;

// Header bytes per channel, and the frames a header holds.
constexpr size_t kImaHeader = 4, kMsHeader = 7;
constexpr size_t kImaHeaderFrames = 1, kMsHeaderFrames = 2;
// IMA's codes come in groups of 4 bytes (8 frames) per channel.
constexpr size_t kImaGroupBytes = 4, kImaGroupFrames = 8;

int16_t clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }
int16_t le16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

void decode_ima(const AdpcmFormat& f, const uint8_t* block, size_t frames, int16_t* out) {
    const size_t ch = static_cast<size_t>(f.channels);
    for (size_t c = 0; c < ch; ++c) {
        int sample = le16(block + kImaHeader * c);
        int index = std::min<int>(block[kImaHeader * c + 2], kImaLastIndex);
        out[c] = static_cast<int16_t>(sample);
        // Channel c's codes: 4 bytes in every group of 4 * ch, low nibble first.
        for (size_t frame = kImaHeaderFrames; frame < frames; ++frame) {
            const size_t k = frame - kImaHeaderFrames;  // the code's number in the channel
            const size_t at = kImaHeader * ch + (k / kImaGroupFrames) * kImaGroupBytes * ch + kImaGroupBytes * c +
                              (k % kImaGroupFrames) / 2;
            const int code = (block[at] >> (4 * (k % 2))) & 0xF;
            const int step = kImaSteps[index];
            int diff = step >> 3;
            if (code & 1) diff += step >> 2;
            if (code & 2) diff += step >> 1;
            if (code & 4) diff += step;
            sample = clamp16((code & 8) ? sample - diff : sample + diff);
            index = std::clamp(index + kImaIndexMoves[code & 7], 0, kImaLastIndex);
            out[frame * ch + c] = static_cast<int16_t>(sample);
        }
    }
}

void decode_ms(const AdpcmFormat& f, const uint8_t* block, size_t frames, int16_t* out) {
    const size_t ch = static_cast<size_t>(f.channels);
    const size_t pairs = f.coefficients.size() / 2;
    for (size_t c = 0; c < ch; ++c) {
        // A predictor the file does not list takes the first, as sox does.
        size_t predictor = block[c];
        if (predictor >= pairs) predictor = 0;
        const int c1 = f.coefficients[2 * predictor], c2 = f.coefficients[2 * predictor + 1];
        int delta = le16(block + ch + 2 * c);
        int s1 = le16(block + 3 * ch + 2 * c);
        int s2 = le16(block + 5 * ch + 2 * c);
        out[c] = static_cast<int16_t>(s2);  // the older sample comes first
        if (frames > 1) out[ch + c] = static_cast<int16_t>(s1);
        // Codes run through the frames' channels in turn, high nibble first.
        for (size_t frame = kMsHeaderFrames; frame < frames; ++frame) {
            const size_t k = (frame - kMsHeaderFrames) * ch + c;
            const int code = (block[kMsHeader * ch + k / 2] >> (k % 2 ? 0 : 4)) & 0xF;
            const int signed_code = (code & 8) ? code - 16 : code;
            const int64_t predicted = (int64_t{s1} * c1 + int64_t{s2} * c2) >> 8;
            const int sample = clamp16(predicted + int64_t{signed_code} * delta);
            s2 = s1;
            s1 = sample;
            delta = static_cast<int>(std::clamp<int64_t>((int64_t{kMsAdaptation[code]} * delta) >> 8, kMsLeastDelta,
                                                         kMsMostDelta));
            out[frame * ch + c] = static_cast<int16_t>(sample);
        }
    }
}

}  // namespace

size_t adpcm_frames_in(AdpcmKind kind, int channels, size_t bytes) {
    const size_t ch = static_cast<size_t>(channels);
    if (kind == AdpcmKind::IMA) {
        if (bytes < kImaHeader * ch) return 0;
        return kImaHeaderFrames + kImaGroupFrames * ((bytes - kImaHeader * ch) / (kImaGroupBytes * ch));
    }
    if (bytes < kMsHeader * ch) return 0;
    return kMsHeaderFrames + 2 * (bytes - kMsHeader * ch) / ch;  // two codes a byte
}

size_t adpcm_block_frames(const AdpcmFormat& f, size_t bytes) {
    return std::min(f.frames_per_block, adpcm_frames_in(f.kind, f.channels, std::min(bytes, f.block_bytes)));
}

size_t adpcm_decode_block(const AdpcmFormat& f, const uint8_t* block, size_t bytes, int16_t* out) {
    const size_t frames = adpcm_block_frames(f, bytes);
    if (frames == 0) return 0;
    if (f.kind == AdpcmKind::IMA) {
        decode_ima(f, block, frames, out);
    } else {
        decode_ms(f, block, frames, out);
    }
    return frames;
}

}  // namespace zvb
