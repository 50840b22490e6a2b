// The synthesizer's life cycle on SDL: the engine global, the sound lock, SOUND.INIT
// and SOUND.SHUTDOWN, the audio callback, and destroy_audio_stream, which the engine's
// END calls through the sound services; and sound's part in the window's teardown.
//
// The life cycle runs under the sound lock whichever thread starts it, so a shutdown
// never ends SDL's audio under another thread's start, nor destroys a stream another
// thread is locking.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/media_services.h"
#include "graphics/sdl_subsystems.h"
#include "sound/sound.h"
#include "sound/sound_bodies.h"
#include "sound/sound_layer.h"

namespace zvb {

namespace {

void SDLCALL synth_audio_callback(void* userdata, SDL_AudioStream* stream, int additional, int /*total*/) {
    if (additional <= 0) return;
    SynthEngine& e = *static_cast<SynthEngine*>(userdata);
    const int count = additional / 4;
    std::vector<float> buffer(static_cast<size_t>(count), 0.0f);
    synth_render(e, buffer.data(), count / 2);
    SDL_PutAudioStreamData(stream, buffer.data(), count * 4);
}

// The PCM stream takes what the device asks for from the feed, at the device's own rate
// (the stream's input is set to it, so SDL converts no rate and holds nothing back):
// SOUND.PLAYBUFFER's values are the feed's, and what the feed cannot give yet the
// device plays as silence. The feed reckons what is heard from when it handed frames
// over, on SDL's clock, which SOUND.QUEUED reads too.
void SDLCALL pcm_stream_wants(void* feed, SDL_AudioStream* stream, int additional_amount, int) {
    PcmFeed& f = *static_cast<PcmFeed*>(feed);
    SDL_AudioSpec input{};
    if (additional_amount <= 0 || !SDL_GetAudioStreamFormat(stream, &input, nullptr)) return;
    const size_t frame_bytes = sizeof(float) * static_cast<size_t>(f.channels);
    const size_t made = pcm_feed_take(f, static_cast<size_t>(additional_amount) / frame_bytes, input.freq, SDL_GetTicksNS());
    if (made > 0) SDL_PutAudioStreamData(stream, f.out.data(), static_cast<int>(made * frame_bytes));
}

}  // namespace

std::recursive_mutex& sound_lock() {
    static std::recursive_mutex* lock = new std::recursive_mutex();  // used by the teardown at exit too
    return *lock;
}

SynthEngine& synth_engine() {
    static SynthEngine* engine = new SynthEngine();  // lives until process exit
    return *engine;
}

[[noreturn]] void raise_sound(const std::string& text) { throw zvError(kErrRuntime, text, 0); }

void synth_require_init(const char* name) {
    if (!synth_engine().initialised) raise_sound(std::string(name) + ": call SOUND.INIT first");
}

SDL_AudioStream* open_synth_stream() {
    const SDL_AudioSpec spec{SDL_AUDIO_F32LE, 2, kSynthRate};
    SDL_AudioStream* s =
        SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, synth_audio_callback, &synth_engine());
    if (s) SDL_ResumeAudioStreamDevice(s);
    return s;
}

SDL_AudioStream* open_pcm_stream(int channels, int rate) {
    SynthEngine& e = synth_engine();
    pcm_feed_restart(e.pcm_feed, channels, rate);
    SDL_AudioSpec spec{SDL_AUDIO_F32LE, channels, kSynthRate};
    SDL_AudioStream* s =
        SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, pcm_stream_wants, &e.pcm_feed);
    if (!s) return nullptr;
    SDL_AudioSpec device{};
    if (SDL_GetAudioDeviceFormat(SDL_GetAudioStreamDevice(s), &device, nullptr) && device.freq > 0) {
        spec.freq = device.freq;
        SDL_SetAudioStreamFormat(s, &spec, nullptr);
    }
    SDL_ResumeAudioStreamDevice(s);
    return s;
}

void destroy_synth_streams() {
    std::lock_guard<std::recursive_mutex> hold(sound_lock());
    SynthEngine& e = synth_engine();
    if (e.synth_stream) SDL_DestroyAudioStream(e.synth_stream);
    e.synth_stream = nullptr;
    if (e.pcm_stream) SDL_DestroyAudioStream(e.pcm_stream);
    e.pcm_stream = nullptr;
    e.initialised = false;
    if (e.holds_audio) sdl_end_subsystems(SDL_INIT_AUDIO);
    e.holds_audio = false;
}

Value sound_init_body(VM&, Args) {
    SynthEngine& e = synth_engine();
    if (e.initialised) return value_none();
    synth_engine_size_lines(e);
    if (!e.holds_audio) {
        const bool first = sdl_running_subsystems(0) == 0;
        if (!sdl_start_subsystems(SDL_INIT_AUDIO))
            raise_sound((first ? "SDL_Init failed: " : "SDL_InitSubSystem(AUDIO) failed: ") + std::string(SDL_GetError()));
        e.holds_audio = true;
    }
    SDL_AudioStream* synth = open_synth_stream();
    if (!synth) raise_sound(std::string("SOUND.INIT failed: ") + SDL_GetError());
    // A program that ends without END leaves the device playing: the media's last
    // teardown stops it at exit, after whatever another thread does with the sound.
    static const bool stops_at_exit = (close_media_at_exit(), true);
    (void)stops_at_exit;
    e.synth_stream = synth;
    e.pcm_stream = open_pcm_stream(e.pcm_channels, e.pcm_rate);
    e.initialised = true;
    return value_none();
}

Value sound_shutdown_body(VM&, Args) {
    destroy_synth_streams();
    return value_none();
}

const WindowClient& sound_window_client() {
    static const WindowClient client = [] {
        WindowClient c;
        c.teardown = audio_mixer_close;
        c.video_ending = destroy_synth_streams;
        c.process_ending = [] {
            sound_lock().lock();  // never given back: the process is ending
            destroy_synth_streams();
        };
        return c;
    }();
    return client;
}

void install_sound_services() {
    static const SoundServices services{destroy_synth_streams};
    set_sound_services(&services);
}

}  // namespace zvb
