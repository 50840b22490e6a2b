// A sound file's samples, read in order from its first frame, once the file has been
// told from its bytes (sound_probe.h), each codec by the library made for it reading
// the file from memory: Vorbis by libvorbisfile, Opus by libopus (its Ogg pages read by
// libogg), native FLAC by libFLAC, MP3 streams by libmpg123, ADPCM by our own block
// decoder (adpcm.h), and the other encodings by libsndfile reading the probe's header
// and samples, so that it sees only what the probe checked. (libsndfile's Vorbis and
// FLAC readers keep their decoders' memory when a header fails to decode, its Opus
// reader stops at the length the last page states and its seek in a stream whose pages
// are numbered with a gap never ends, and it would guess at untagged MP3 bytes only
// after looking for a resource fork beside the working directory.)
//
// Samples come interleaved as 16-bit integers for sources of up to 16 bits and the lossy
// codecs (clipped, as their decoders give floats that may pass full scale), as 32-bit
// integers for 24 and 32 bits, and as 32-bit floats for floats (a float that is no
// number reads as silence).
#pragma once

#include <SDL3/SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sound/sound_probe.h"

namespace zvb {

class SoundDecoder {
public:
    SoundDecoder();
    ~SoundDecoder();
    SoundDecoder(const SoundDecoder&) = delete;
    SoundDecoder& operator=(const SoundDecoder&) = delete;

    // Opens the probed file, whose bytes must outlive the decoder. False with SDL's
    // error text when the decoder refuses it, finds another container or codec than
    // the probe, or the rate or channels break the limits.
    bool open(const SoundProbe& probe);

    const SDL_AudioSpec& spec() const { return spec_; }
    size_t frame_bytes() const { return static_cast<size_t>(SDL_AUDIO_FRAMESIZE(spec_)); }
    // The frames of a file whose header counts them exactly (all but the compressed
    // codecs: Vorbis, Opus, FLAC, MP3), else -1.
    int64_t exact_frames() const { return exact_frames_; }
    // What the file says of its length, perhaps wrongly (0 when it says nothing). An Ogg
    // file's is read from its pages at each call: one pass over its bytes.
    int64_t declared_frames() const;

    // Reads up to `frames` frames into `to`: the frames read, 0 at the end of the file
    // or where it can no longer be decoded.
    size_t read(Uint8* to, size_t frames);
    // Back to the first frame, in work no greater than the opening's (the music track
    // rewinds on its mixing thread, holding its lock); false when the file cannot be read
    // again.
    bool rewind();

    struct Reader;

private:
    std::unique_ptr<Reader> reader_;
    SDL_AudioSpec spec_{};
    int64_t exact_frames_ = -1;
    int64_t declared_frames_ = 0;  // -1: read from the Ogg pages of `ogg_pages_`
    std::string_view ogg_pages_;
};

}  // namespace zvb
