// Recorded sound in the synthesizer: WAV files loaded into the sample table and played
// in the 16 sample slots (SFX., MUSIC.), SAMPLE channels, and raw values queued on the
// PCM stream (SOUND.PLAYBUFFER, SOUND.QUEUED).
#include <cmath>

#include "engine/error.h"
#include "graphics/asset_files.h"
#include "platform/allocator_tuning.h"
#include "sound/sound_bodies.h"
#include "sound/sound_layer.h"
#include "sound/wav_files.h"

namespace zvb {

namespace {

constexpr int kMinPcmRate = 4000;
constexpr int kMaxPcmRate = 192000;

// The first inactive slot, or -1.
int free_slot(const SynthEngine& e) {
    for (int i = 0; i < kSlotCount; ++i)
        if (!e.slots[i].active) return i;
    return -1;
}

}  // namespace

// The file's bytes and a replaced sample are given back once the new sample is in.
Value sfx_load_body(VM&, Args a) {
    // Every number outside 32 bits reads as INT32_MIN and names no sample: a sample is
    // never stored there, so SFX.PLAY 2^40 cannot play what SFX.LOAD 2^32 loaded.
    const int32_t id = arg_index(a, 0);
    if (id == INT32_MIN) raise_sound("SFX.LOAD: sample id outside -2147483647 to 2147483647");
    const std::string path(a.str(1));
    Sample sample;
    {
        std::string bytes;
        if (!read_asset_file(path, kSoundFileLimit, bytes)) raise_sound(std::string("SFX.LOAD failed: ") + SDL_GetError());
        // A file that was read and refused is named before the reason. Without a
        // conversion stream the file cannot be used: reported as a load failure.
        if (!read_wav_samples(bytes, sample.data))
            raise_sound("SFX.LOAD failed: " + name_in_message(path) + ": " + SDL_GetError());
    }
    SynthEngine& e = synth_engine();
    {
        EngineLock lock(e);
        std::swap(e.samples[id], sample);
    }
    sample = Sample{};
    give_back_free_memory();
    return value_none();
}

// SFX.PLAY: once in the first free slot. MUSIC.PLAY: as the music, ending the last one.
Value slot_play(const Args& a, bool music) {
    const int32_t id = arg_index(a, 0);
    const bool loop = music && (!a.has(1) || value_truthy(a[1]));
    SynthEngine& e = synth_engine();
    {
        EngineLock lock(e);
        if (e.samples.find(id) == e.samples.end()) return value_none();
    }
    synth_require_init("SOUND");
    EngineLock lock(e);
    if (music && e.music_slot >= 0) e.slots[e.music_slot].active = false;
    const int s = free_slot(e);
    if (s < 0) return value_none();
    e.slots[s] = SampleSlot{id, 0, true, loop};
    if (music) e.music_slot = s;
    return value_none();
}

Value sfx_play_body(VM&, Args a) { return slot_play(a, false); }
Value music_play_body(VM&, Args a) { return slot_play(a, true); }

Value music_stop_body(VM&, Args) {
    synth_require_init("SOUND");
    SynthEngine& e = synth_engine();
    EngineLock lock(e);
    if (e.music_slot >= 0) e.slots[e.music_slot].active = false;
    e.music_slot = -1;
    return value_none();
}

Value sound_sample_body(VM&, Args a) {
    const int32_t c = arg_index(a, 0);
    if (!valid_channel(c)) return value_none();
    SynthEngine& e = synth_engine();
    EngineLock lock(e);
    SynthChannel& ch = e.channels[c];
    ch.sample_id = arg_index(a, 1);
    ch.wave = WAVE_SAMPLE;
    if (a.has(2)) {
        const int32_t m = note_name_to_midi(a.display(2));
        if (m >= 0) ch.sample_root_hz = midi_to_hz(m);
    }
    if (a.has(3)) ch.sample_loop = value_truthy(a[3]);
    return value_none();
}

Value playbuffer_body(VM&, Args a) {
    synth_require_init("SOUND.PLAYBUFFER");
    SynthEngine& e = synth_engine();
    if (!e.pcm_stream) raise_sound("SOUND.PLAYBUFFER: PCM stream not open");
    if (a[0].type != ValueType::ARRAY) raise_sound("SOUND.PLAYBUFFER: first arg must be an array");
    int64_t rate = a.integer_or(1, e.pcm_rate);
    int64_t channels = a.integer_or(2, e.pcm_channels);
    if (rate < kMinPcmRate || rate > kMaxPcmRate) rate = kSynthRate;
    if (channels != 1 && channels != 2) channels = 1;
    const std::vector<Value>& items = a.items(0);
    // Half a frame cannot be played: refused before anything changes, where it was dropped
    // with the whole buffer without a word.
    if (items.size() % static_cast<size_t>(channels) != 0)
        raise_sound("SOUND.PLAYBUFFER: a stereo buffer needs an even number of values");
    if (rate != e.pcm_rate || channels != e.pcm_channels) {
        SDL_DestroyAudioStream(e.pcm_stream);
        e.pcm_stream = nullptr;
        SDL_AudioStream* s = open_pcm_stream(static_cast<int>(channels), static_cast<int>(rate));
        if (!s) raise_sound(std::string("SOUND.PLAYBUFFER: re-open failed: ") + SDL_GetError());
        e.pcm_stream = s;
        e.pcm_rate = static_cast<int32_t>(rate);
        e.pcm_channels = static_cast<int32_t>(channels);
    }
    if (items.empty()) return value_none();
    std::vector<float> floats;
    floats.reserve(items.size());
    // A value that is not finite as a float is silence: the device gets sound, never NaN.
    for (const Value& v : items) {
        const float x = static_cast<float>(value_to_double(v));
        floats.push_back(std::isfinite(x) ? x : 0.0f);
    }
    SDL_LockAudioStream(e.pcm_stream);
    pcm_feed_put(e.pcm_feed, floats);
    SDL_UnlockAudioStream(e.pcm_stream);
    return value_none();
}

// What the device has not yet played of the values queued (pcm_feed.h).
Value queued_body(VM&, Args) {
    SynthEngine& e = synth_engine();
    if (!e.pcm_stream) return value_from_int64(0);
    SDL_LockAudioStream(e.pcm_stream);
    const int64_t bytes = pcm_feed_queued_bytes(e.pcm_feed, SDL_GetTicksNS());
    SDL_UnlockAudioStream(e.pcm_stream);
    return value_from_int64(bytes);
}

}  // namespace zvb
