// Sound files decoded whole for AUDIO.LOADWAV, and kept as bytes and decoded while they
// play for AUDIO.LOADMUS.
#include "sound/sound_files.h"

#include <SDL3_mixer/SDL_mixer.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sound/sound_decoder.h"
#include "sound/sound_probe.h"

namespace zvb {

namespace {

// How many times its file's size the decoded samples may take: the most compact
// uncompressed encodings (IMA and Microsoft ADPCM, 4 bits a sample) grow four times into
// 16-bit samples; a header that promises more frames than its file holds grows more.
constexpr size_t kMaxDecodedGrowth = 8;
// The compressed codecs: Opus at 6 kbit/s, its lowest rate, grows 128 times for each
// channel into 16-bit samples at 48 kHz; Vorbis and MP3 at their lowest rates grow less.
constexpr size_t kMaxCompressedGrowth = 256;
// 2 GiB of samples: a file at the sound files' limit, of 8-bit samples, decoded.
constexpr size_t kDecodedSoundLimit = size_t{2} << 30;
// Frames decoded per call where the file does not count them, and at the start of a
// compressed file with no word of its length.
constexpr size_t kFramesPerRead = 65536;
// Frames a music decodes ahead of what the mixer has read.
constexpr size_t kMusicBufferFrames = 4096;

// A sound past the limit is no fault of its file (silence, say, compresses to almost
// nothing): it is too long to be held whole, and plays as a music.
constexpr const char* kTooLongForItsFile =
    "a sound longer than AUDIO.LOADWAV holds for a file of its size (AUDIO.LOADMUS plays it)";

bool too_long() { return SDL_SetError("%s", kTooLongForItsFile); }

// Decodes as far as the file goes, within the limit: its whole frames where it counts
// them, else first the length it claims and then, only while more follows, a quarter more
// at a time; so a file that states its length takes that and no more, and one that states
// too little takes at most a quarter more than its samples. A file that states more than
// the limit is refused before a frame is decoded, whether it counts its frames or claims
// a length (the work of a file that states too little is bounded by the limit).
bool decode_into(SoundDecoder& d, size_t limit, DecodedSound& out) {
    const size_t frame = d.frame_bytes(), most = limit / frame;
    const bool exact = d.exact_frames() >= 0;
    const uint64_t stated = static_cast<uint64_t>(exact ? d.exact_frames() : d.declared_frames());
    if (stated > most) return too_long();
    if (exact && stated == 0) return SDL_SetError("no samples");
    size_t room = static_cast<size_t>(std::min<uint64_t>(exact ? stated : std::max<uint64_t>(stated, kFramesPerRead), most));
    if (room == 0) return too_long();
    Uint8* data = static_cast<Uint8*>(SDL_malloc(room * frame));
    if (!data) return false;
    size_t got = 0;
    while (true) {
        if (got == room) {
            // Full: whether anything follows is read into a frame of its own first.
            Uint8 next[kMaxSoundChannels * sizeof(int32_t)];
            if (exact || d.read(next, 1) == 0) break;
            const size_t grown = std::min(room + std::max(room / 4, kFramesPerRead), most);
            if (grown == room) {
                SDL_free(data);
                return too_long();
            }
            Uint8* more = static_cast<Uint8*>(SDL_realloc(data, grown * frame));
            if (!more) {
                SDL_free(data);
                return false;
            }
            data = more;
            room = grown;
            std::memcpy(data + got * frame, next, frame);
            ++got;
        }
        const size_t n = d.read(data + got * frame, std::min(kFramesPerRead, room - got));
        if (n == 0) break;
        got += n;
    }
    if (got == 0) {
        SDL_free(data);
        return SDL_SetError("no samples");
    }
    // What the file held of what was made room for.
    if (got < room)
        if (Uint8* fitted = static_cast<Uint8*>(SDL_realloc(data, got * frame))) data = fitted;
    SDL_free(out.data);
    out.spec = d.spec();
    out.data = data;
    out.bytes = got * frame;
    return true;
}

// A music's decoding as an SDL stream of its samples, which SDL3_mixer reads as raw
// samples: forward, and back to the start for each loop, on its mixing thread under the
// track's lock. A music whose every frame fits in the buffer is decoded once and played
// again from there: a sound of a few frames looped plays its start many times a second.
struct MusicStream {
    std::shared_ptr<const std::string> bytes;  // what the probe's views point into
    SoundProbe probe;
    SoundDecoder decoder;
    std::vector<Uint8> buffer, spare;  // the frames being read; the next, decoded apart (a
                                       // decoder may write over what it is given at its end)
    size_t buffered = 0, taken = 0;    // bytes decoded into the buffer, and read of them
    size_t decoded = 0;              // bytes decoded since the start
    bool whole = false;              // the buffer holds the music from its first frame to its end
    Sint64 position = 0;             // bytes read since the start

    static Sint64 SDLCALL size(void*) { return -1; }  // not known before it is decoded

    static Sint64 SDLCALL seek(void* user, Sint64 offset, SDL_IOWhence whence) {
        MusicStream& m = *static_cast<MusicStream*>(user);
        const Sint64 target = whence == SDL_IO_SEEK_CUR ? m.position + offset : whence == SDL_IO_SEEK_SET ? offset : -1;
        if (target == m.position) return m.position;
        if (target != 0) return SDL_SetError("a music is read from its start only"), -1;
        if (!m.whole) {
            if (!m.decoder.rewind()) return -1;
            m.buffered = m.decoded = 0;
        }
        m.taken = 0;
        m.position = 0;
        return 0;
    }

    static size_t SDLCALL read(void* user, void* to, size_t size, SDL_IOStatus* status) {
        MusicStream& m = *static_cast<MusicStream*>(user);
        size_t done = 0;
        while (done < size) {
            if (m.taken == m.buffered) {
                const size_t n = m.whole ? 0 : m.decoder.read(m.spare.data(), kMusicBufferFrames) * m.decoder.frame_bytes();
                if (n == 0) {
                    m.whole = m.decoded == m.buffered;
                    *status = SDL_IO_STATUS_EOF;
                    break;
                }
                m.buffer.swap(m.spare);
                m.buffered = n;
                m.decoded += n;
                m.taken = 0;
            }
            const size_t n = std::min(size - done, m.buffered - m.taken);
            std::memcpy(static_cast<Uint8*>(to) + done, m.buffer.data() + m.taken, n);
            done += n;
            m.taken += n;
        }
        m.position += static_cast<Sint64>(done);
        return done;
    }

    static bool SDLCALL close(void* user) {
        delete static_cast<MusicStream*>(user);
        return true;
    }
};

}  // namespace

bool decode_sound_file(std::string_view bytes, const std::string& path, DecodedSound& out) {
    SoundProbe probe;
    SoundDecoder decoder;
    if (!probe_sound_file(bytes, path, probe) || !decoder.open(probe)) return false;
    const size_t growth = decoder.exact_frames() >= 0 ? kMaxDecodedGrowth : kMaxCompressedGrowth;
    return decode_into(decoder, std::min(kDecodedSoundLimit, growth * std::max<size_t>(bytes.size(), 1)), out);
}

MIX_Audio* load_sound_audio(MIX_Mixer* mixer, std::string_view bytes, const std::string& path) {
    DecodedSound sound;
    if (!decode_sound_file(bytes, path, sound)) return nullptr;
    MIX_Audio* audio = MIX_LoadRawAudioNoCopy(mixer, sound.data, sound.bytes, &sound.spec, true);
    if (audio) sound.data = nullptr;  // the mixer's now
    return audio;
}

bool open_music_file(std::string bytes, const std::string& path, MusicFile& out) {
    auto kept = std::make_shared<const std::string>(std::move(bytes));
    SoundProbe probe;
    SoundDecoder decoder;
    if (!probe_sound_file(*kept, path, probe) || !decoder.open(probe)) return false;
    std::vector<Uint8> first(decoder.frame_bytes());
    if (decoder.read(first.data(), 1) == 0) return SDL_SetError("no samples");
    out.bytes = std::move(kept);
    out.path = path;
    return true;
}

bool set_track_music(MIX_Track* track, const MusicFile& music) {
    auto m = std::make_unique<MusicStream>();
    m->bytes = music.bytes;
    if (!probe_sound_file(*m->bytes, music.path, m->probe) || !m->decoder.open(m->probe)) return false;
    m->buffer.resize(kMusicBufferFrames * m->decoder.frame_bytes());
    m->spare.resize(m->buffer.size());
    const SDL_AudioSpec spec = m->decoder.spec();
    SDL_IOStreamInterface io;
    SDL_INIT_INTERFACE(&io);
    io.size = MusicStream::size;
    io.seek = MusicStream::seek;
    io.read = MusicStream::read;
    io.close = MusicStream::close;
    SDL_IOStream* stream = SDL_OpenIO(&io, m.get());
    if (!stream) return false;
    m.release();  // the stream's now: closed with it
    return MIX_SetTrackRawIOStream(track, stream, &spec, true);
}

}  // namespace zvb
