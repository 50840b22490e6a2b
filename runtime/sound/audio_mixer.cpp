// The AUDIO. family: sound and music files played through SDL3_mixer, apart from the
// synthesizer. Each sound has at most one track (playing it again restarts it); all
// music shares one track. Ids count from 1 in two spaces and are never handed out
// twice. Process-wide state, used under the sound lock (sound_bodies.h) from any
// thread; SDL3_mixer synchronises with its own mixing thread.
//
// Files are read whole (see asset_files.h). A sound is decoded whole before the mixer
// sees its samples; a music keeps its file's bytes, and each AUDIO.PLAYMUS gives the
// music track a decoder of its own that decodes them as the track plays (see
// sound_files.h). Memory a load no longer needs, or a freed sound held, goes back to
// the system at once (see allocator_tuning.h).
//
// A loop count reaches SDL3_mixer as the play option MIX_PROP_PLAY_LOOPS_NUMBER,
// which MIX_PlayTrack reads (MIX_SetTrackLoops alone acts only on a playing track).
#include <SDL3_mixer/SDL_mixer.h>

#include <unordered_map>

#include "engine/error.h"
#include "graphics/asset_files.h"
#include "graphics/graphics_state.h"
#include "graphics/sdl_subsystems.h"
#include "platform/allocator_tuning.h"
#include "sound/sound.h"
#include "sound/sound_bodies.h"
#include "sound/sound_files.h"
#include "sound/sound_layer.h"

namespace zvb {

namespace {

constexpr SDL_AudioDeviceID kDefaultPlayback = 0xFFFFFFFFu;

struct AudioMixerState {
    bool initialised = false;
    bool holds_audio = false;  // AUDIO.INIT started SDL's audio subsystem for the mixer
    MIX_Mixer* mixer = nullptr;
    std::unordered_map<int32_t, MIX_Audio*> sounds;
    int32_t next_sound_id = 1;
    std::unordered_map<int32_t, MIX_Track*> tracks;
    std::unordered_map<int32_t, MusicFile> musics;
    int32_t next_music_id = 1;
    MIX_Track* music_track = nullptr;
    int32_t music_on_track = 0;  // the music the music track was last given, 0 none
};

AudioMixerState& mixer_state() {
    static AudioMixerState* state = new AudioMixerState();
    return *state;
}

[[noreturn]] void raise_mix(const char* what) { raise_sound(std::string(what) + " failed: " + SDL_GetError()); }

// A sound file that was read and refused: the reason after the file's name, so that a
// program loading many files can tell its user which one.
[[noreturn]] void raise_refused(const std::string& path) {
    raise_sound("MIX_LoadAudio failed: " + name_in_message(path) + ": " + SDL_GetError());
}

// Starts a track from its beginning with the loop count as a play option.
void play_with_loops(MIX_Track* track, int loops) {
    MIX_SetTrackLoops(track, loops);
    const SDL_PropertiesID options = SDL_CreateProperties();
    if (options) SDL_SetNumberProperty(options, MIX_PROP_PLAY_LOOPS_NUMBER, loops);
    MIX_PlayTrack(track, options);
    if (options) SDL_DestroyProperties(options);
}

MIX_Track* track_of(int32_t id) {
    const auto& tracks = mixer_state().tracks;
    const auto it = tracks.find(id);
    return it == tracks.end() ? nullptr : it->second;
}

}  // namespace

Value audio_init_body(VM&, Args) {
    AudioMixerState& m = mixer_state();
    if (m.initialised) return value_none();
    if (!m.holds_audio) {
        // With a screen open a failure shows later, as the mixer device's.
        const bool video = sdl_running_subsystems(SDL_INIT_VIDEO) != 0;
        m.holds_audio = sdl_start_subsystems(SDL_INIT_AUDIO);
        if (!m.holds_audio && !video) raise_mix("SDL_Init(AUDIO)");
    }
    if (!MIX_Init()) raise_mix("MIX_Init");
    const SDL_AudioSpec spec{SDL_AUDIO_S16LE, 2, 44100};
    m.mixer = MIX_CreateMixerDevice(kDefaultPlayback, &spec);
    if (!m.mixer) raise_mix("MIX_CreateMixerDevice");
    m.initialised = true;
    return value_none();
}

// AUDIO.LOADWAV (a sound, decoded whole) and AUDIO.LOADMUS (a music, decoded while it
// plays).
Value audio_load_body(VM&, Args a) {
    const bool music = std::string_view(a.name()) == "AUDIO.LOADMUS";
    AudioMixerState& m = mixer_state();
    if (!m.initialised) raise_sound(std::string(a.name()) + ": call AUDIO.INIT first");
    const std::string path = resolve_asset_path(a.str(0));
    std::string bytes;
    // A file that cannot be read is named by its reason already.
    if (!read_asset_file(path, kSoundFileLimit, bytes)) raise_mix("MIX_LoadAudio");
    if (music) {
        MusicFile file;
        if (!open_music_file(std::move(bytes), path, file)) raise_refused(path);
        const int32_t id = m.next_music_id++;
        m.musics[id] = std::move(file);
        return value_from_int64(id);
    }
    MIX_Audio* audio = load_sound_audio(m.mixer, bytes, path);
    if (!audio) raise_refused(path);
    std::string().swap(bytes);
    give_back_free_memory();
    const int32_t id = m.next_sound_id++;
    m.sounds[id] = audio;
    return value_from_int64(id);
}

Value audio_play_body(VM&, Args a) {
    AudioMixerState& m = mixer_state();
    const int32_t id = arg_index(a, 0);
    const auto sound = m.sounds.find(id);
    if (sound == m.sounds.end()) raise_sound("AUDIO.PLAY: invalid sound id");
    const int loops = a.has(1) ? arg_int32(a, 1) : 0;
    auto it = m.tracks.find(id);
    if (it == m.tracks.end()) {
        MIX_Track* track = MIX_CreateTrack(m.mixer);
        it = m.tracks.emplace(id, track).first;
        MIX_SetTrackAudio(track, sound->second);
    } else {
        MIX_StopTrack(it->second, 0);
    }
    play_with_loops(it->second, loops);
    return value_from_int64(id);
}

Value audio_playmus_body(VM&, Args a) {
    AudioMixerState& m = mixer_state();
    const int32_t id = arg_index(a, 0);
    const auto music = m.musics.find(id);
    if (music == m.musics.end()) raise_sound("AUDIO.PLAYMUS: invalid music id");
    const int loops = a.has(1) ? arg_int32(a, 1) : -1;
    if (!m.music_track) m.music_track = MIX_CreateTrack(m.mixer);
    MIX_StopTrack(m.music_track, 0);
    // A music whose decoder cannot start again leaves the track silent, as a track
    // SDL3_mixer failed to create is.
    m.music_on_track = id;
    if (!set_track_music(m.music_track, music->second)) {
        MIX_SetTrackAudio(m.music_track, nullptr);
        m.music_on_track = 0;
    }
    play_with_loops(m.music_track, loops);
    return value_none();
}

Value audio_free_body(VM&, Args a) {
    AudioMixerState& m = mixer_state();
    const int32_t id = arg_index(a, 0);
    if (const auto t = m.tracks.find(id); t != m.tracks.end()) {
        MIX_DestroyTrack(t->second);
        m.tracks.erase(t);
    }
    if (const auto s = m.sounds.find(id); s != m.sounds.end()) {
        MIX_DestroyAudio(s->second);
        m.sounds.erase(s);
        give_back_free_memory();
    }
    return value_none();
}

// The music track lets go of a freed music's decoder, and its bytes go, at once.
Value audio_freemus_body(VM&, Args a) {
    AudioMixerState& m = mixer_state();
    const int32_t id = arg_index(a, 0);
    const auto it = m.musics.find(id);
    if (it == m.musics.end()) return value_none();
    if (m.music_track && m.music_on_track == id) {
        MIX_StopTrack(m.music_track, 0);
        MIX_SetTrackAudio(m.music_track, nullptr);
        m.music_on_track = 0;
    }
    m.musics.erase(it);
    give_back_free_memory();
    return value_none();
}

// AUDIO.STOP, AUDIO.PAUSE, AUDIO.RESUME: one sound's track, or everything.
Value audio_sound_control_body(VM&, Args a) {
    AudioMixerState& m = mixer_state();
    const std::string_view name = a.name();
    const int64_t id = a.integer_or(0, -1);
    if (id >= 0) {
        MIX_Track* t = track_of(arg_index(a, 0));
        if (!t) return value_none();
        if (name == "AUDIO.STOP") MIX_StopTrack(t, 0);
        if (name == "AUDIO.PAUSE") MIX_PauseTrack(t);
        if (name == "AUDIO.RESUME") MIX_ResumeTrack(t);
        return value_none();
    }
    if (name == "AUDIO.STOP") {
        for (const auto& [sid, t] : m.tracks) MIX_StopTrack(t, 0);  // the music track plays on
    } else if (m.mixer) {
        if (name == "AUDIO.PAUSE") MIX_PauseAllTracks(m.mixer);
        if (name == "AUDIO.RESUME") MIX_ResumeAllTracks(m.mixer);
    }
    return value_none();
}

// AUDIO.STOPMUS, AUDIO.PAUSEMUS, AUDIO.RESUMEMUS.
Value audio_music_control_body(VM&, Args a) {
    MIX_Track* t = mixer_state().music_track;
    if (!t) return value_none();
    const std::string_view name = a.name();
    if (name == "AUDIO.STOPMUS") MIX_StopTrack(t, 0);
    if (name == "AUDIO.PAUSEMUS") MIX_PauseTrack(t);
    if (name == "AUDIO.RESUMEMUS") MIX_ResumeTrack(t);
    return value_none();
}

// AUDIO.VOLUME (mixer or one sound) and AUDIO.VOLUMEMUS: 128 is unchanged. SDL3_mixer
// refuses a negative gain and keeps the old one.
Value audio_volume_body(VM&, Args a) {
    AudioMixerState& m = mixer_state();
    const int32_t volume = arg_int32(a, 0);
    const float gain = static_cast<float>(volume) / 128.0f;
    if (std::string_view(a.name()) == "AUDIO.VOLUMEMUS") {
        if (m.music_track) MIX_SetTrackGain(m.music_track, gain);
    } else if (a.integer_or(1, -1) < 0) {
        if (m.mixer) MIX_SetMixerGain(m.mixer, gain);
    } else if (MIX_Track* t = track_of(arg_index(a, 1))) {
        MIX_SetTrackGain(t, gain);
    }
    return value_from_int64(volume);
}

Value audio_close_body(VM&, Args) {
    audio_mixer_close();
    return value_none();
}

void audio_mixer_close() {
    std::lock_guard<std::recursive_mutex> hold(sound_lock());
    AudioMixerState& m = mixer_state();
    for (const auto& [id, t] : m.tracks) MIX_DestroyTrack(t);
    m.tracks.clear();
    for (const auto& [id, s] : m.sounds) MIX_DestroyAudio(s);
    m.sounds.clear();
    if (m.music_track) MIX_DestroyTrack(m.music_track);
    m.music_track = nullptr;
    m.music_on_track = 0;
    m.musics.clear();
    give_back_free_memory();
    if (m.mixer) MIX_DestroyMixer(m.mixer);
    m.mixer = nullptr;
    if (m.initialised) MIX_Quit();
    m.initialised = false;
    if (m.holds_audio) sdl_end_subsystems(SDL_INIT_AUDIO);
    m.holds_audio = false;
}

MIX_Track* audio_music_track() { return mixer_state().music_track; }

}  // namespace zvb
