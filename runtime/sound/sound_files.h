// Sound files as the sample player (AUDIO.LOADWAV, AUDIO.LOADMUS) takes them: WAV,
// AIFF and AIFF-C, AU and VOC, recognised by their first bytes and decoded whole by
// libsndfile from memory, then handed to SDL3_mixer as raw samples, so that none of
// the mixer's own file decoders is ever reached. A file named ".au" that is none of
// these is read as headerless 8 kHz mu-law, as AU players have always done.
//
// The limits on rates and channel counts are shared with the synthesizer's reading of
// WAV files (wav_files.h), so both sound families refuse the same shapes of sound with
// the same words.
#pragma once

#include <SDL3/SDL.h>

#include <cstddef>
#include <string>
#include <string_view>

struct MIX_Audio;
struct MIX_Mixer;

namespace zvb {

// Rates from 1 kHz (below every recording medium; VOC's lowest is 3.9 kHz) to 384 kHz
// (twice the studio rate of 192 kHz). Past the top, each frame the mixer plays at
// 44.1 kHz costs it ever more frames to resample; below the bottom there is no sound.
constexpr int kMinSoundRate = 1000;
constexpr int kMaxSoundRate = 384000;
// The most channels SDL's audio streams convert.
constexpr int kMaxSoundChannels = 8;

// False with SDL's error text for a rate or a channel count outside the limits above.
bool sound_shape_acceptable(int channels, int rate);

// A sound file's samples, interleaved: 16-bit integers for sources of up to 16 bits,
// 32-bit integers for 24 and 32 bits, 32-bit floats for floats.
struct DecodedSound {
    SDL_AudioSpec spec{};
    Uint8* data = nullptr;  // SDL_malloc's, freed with the record unless released
    size_t bytes = 0;
    DecodedSound() = default;
    DecodedSound(DecodedSound&& from) noexcept : spec(from.spec), data(from.data), bytes(from.bytes) {
        from.data = nullptr;
    }
    DecodedSound(const DecodedSound&) = delete;
    DecodedSound& operator=(const DecodedSound&) = delete;
    ~DecodedSound() { SDL_free(data); }
};

// The samples of a sound file's bytes; `path` is consulted only for the ".au" of a
// headerless file. False with SDL's error text when the file is no sound file of the
// formats above, uses an encoding outside those listed in the reference, breaks the
// limits, or libsndfile refuses it. The samples take at most eight times the file's
// size (twice what the most compact encoding listed grows to), checked before they are
// allocated.
bool decode_sound_file(std::string_view bytes, const std::string& path, DecodedSound& out);

// The mixer's audio of a sound file's bytes, decoded whole (see decode_sound_file), or
// null with SDL's error text. What AUDIO.LOADWAV and AUDIO.LOADMUS load.
MIX_Audio* load_sound_audio(MIX_Mixer* mixer, std::string_view bytes, const std::string& path);

// Where a sound file begins: past a leading ID3v2 or APE tag and the zero bytes
// padding it (as SDL3_mixer skipped them before any format), else 0.
size_t sound_data_start(std::string_view bytes);

}  // namespace zvb
