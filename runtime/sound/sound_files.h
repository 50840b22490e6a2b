// Sound files as the sample player takes them: WAV, AIFF and AIFF-C, AU, VOC, Ogg Vorbis,
// Ogg Opus, FLAC and MP3, told from their bytes (sound_probe.h) and decoded by
// SoundDecoder (sound_decoder.h); a file named ".au" that is none of these is read as
// headerless 8 kHz mu-law, as AU players have always done. SDL3_mixer sees only samples,
// so none of its own file decoders is ever reached.
//
// AUDIO.LOADWAV decodes a file whole, within limits that a crafted file cannot stretch
// out of proportion to its size; AUDIO.LOADMUS keeps the file's bytes and decodes them
// while the music plays, so music of any length takes the memory of its file.
#pragma once

#include <SDL3/SDL.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct MIX_Audio;
struct MIX_Mixer;
struct MIX_Track;

namespace zvb {

// A sound file's samples, interleaved, in SoundDecoder's formats.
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

// The samples of a sound file's bytes, decoded whole; `path` is consulted only for the
// ".au" of a headerless file. False with SDL's error text when the file is no sound file
// of the formats above, uses an encoding outside those listed in the reference, breaks
// the limits, holds no samples, or its decoder refuses it. The samples take at most 8
// times the file's size for uncompressed, law and ADPCM encodings (twice what the most
// compact of them grows to) and 256 times for the compressed codecs (Opus at its lowest
// rate of 6 kbit/s grows 128 times for each channel into 16 bits at 48 kHz), checked
// before any is decoded against what the file counts or states of its length, and as
// they are decoded where it states less or nothing.
bool decode_sound_file(std::string_view bytes, const std::string& path, DecodedSound& out);

// The mixer's audio of a sound file's bytes, decoded whole (see decode_sound_file), or
// null with SDL's error text. What AUDIO.LOADWAV loads.
MIX_Audio* load_sound_audio(MIX_Mixer* mixer, std::string_view bytes, const std::string& path);

// A music: its file's bytes, checked at load and decoded while it plays (AUDIO.LOADMUS).
struct MusicFile {
    std::shared_ptr<const std::string> bytes;
    std::string path;
};

// Takes the bytes as a music when they are a sound file whose first samples decode;
// false with SDL's error text (as decode_sound_file words it) otherwise.
bool open_music_file(std::string bytes, const std::string& path, MusicFile& out);

// Gives the track the music from its first frame, decoded as the track plays it and
// read again from the start for each loop. The track owns the decoder (it ends with the
// track's next audio or the track) and shares the bytes. False with SDL's error text.
bool set_track_music(MIX_Track* track, const MusicFile& music);

}  // namespace zvb
