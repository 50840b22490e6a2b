// The game's sound: the synthesizer channels set up at start-up, the looping music
// and the four effect blips. Effects sound only while `sound_on` is set; the music is
// switched by the gains of its two channels, never stopped.
#include <cstdlib>

#include "procs.h"
#include "state.h"

namespace {

// One channel's voice: wave and envelope (attack, decay, sustain level, release).
void voice(int64_t channel, const char* wave, double attack, double decay, double sustain, double release) {
    call_f64("SOUND.VOICE",
             {arg_int(channel), arg_str(wave), arg_num(attack), arg_num(decay), arg_num(sustain), arg_num(release)});
}

// An effect: one note on its channel, skipped while the effects are off.
void blip(int64_t channel, const char* note) {
    PROC_ENTER();
    if (sound_on != 0) STMT(call_f64("SOUND.PLAY", {arg_int(channel), arg_str(note)}));
}

}  // namespace

void setup_sound() {
    PROC_ENTER();
    STMT(call_f64("SOUND.INIT"));
    STMT(call_f64("SOUND.BPM", {arg_int(125)}));
    STMT(voice(0, "SQUARE", 0.01, 0.15, 0.3, 0.25));
    STMT(call_f64("SOUND.FILTER", {arg_int(0), arg_int(2000)}));
    STMT(call_f64("SOUND.GAIN", {arg_int(0), arg_num(0.55)}));
    STMT(voice(1, "SAW", 0.005, 0.08, 0.5, 0.08));
    STMT(call_f64("SOUND.FILTER", {arg_int(1), arg_int(500)}));
    STMT(call_f64("SOUND.GAIN", {arg_int(1), arg_num(0.6)}));
    STMT(call_f64("SOUND.REVERB", {arg_num(0.7), arg_num(0.3), arg_num(0.8), arg_num(0.25)}));
    STMT(call_f64("SOUND.REVERBSEND", {arg_int(0), arg_num(0.4)}));
    STMT(voice(3, "TRIANGLE", 0.004, 0.1, 0.0, 0.08));
    STMT(call_f64("SOUND.GAIN", {arg_int(3), arg_num(0.5)}));
    STMT(voice(4, "SQUARE", 0.004, 0.09, 0.0, 0.07));
    STMT(call_f64("SOUND.GAIN", {arg_int(4), arg_num(0.45)}));
    STMT(voice(5, "SAW", 0.02, 0.28, 0.0, 0.3));
    STMT(call_f64("SOUND.GAIN", {arg_int(5), arg_num(0.5)}));
}

void start_music() {
    PROC_ENTER();
    const char* melody =
        "[c5 e5 g5 e5] [a4 c5 e5 c5] [f4 a4 c5 [d5 c5]] [g4 b4 d5 ~] [e5 g5 [a5 g5] e5] [d5 f5 [e5 d5] c5] "
        "[c5 [b4 c5] d5 e5] [c5 ~ ~ ~]";
    const char* bass =
        "[[c2 c3]*4] [[a1 a2]*4] [[f1 f2]*4] [[g1 g2]*4] [[c2 c3]*4] [[d2 d3]*2 [f1 f2]*2] "
        "[[g1 g2]*2 [g1 b1]*2] [[c2 c3]*4]";
    char* a = cstr_concat("< ", melody);
    char* b = cstr_concat(a, " , ");
    char* c = cstr_concat(b, bass);
    char* pattern = cstr_concat(c, " >");
    call_f64("SOUND.NOTE", {arg_str(pattern), arg_int(1)});
    for (char* s : {a, b, c, pattern}) std::free(s);
    STMT();
}

// Music on or off: the tracks keep running, only the gains of their two channels change.
void switch_music() {
    PROC_ENTER();
    STMT(music_on = music_on != 0 ? 0 : 1);
    STMT(call_f64("SOUND.GAIN", {arg_int(0), arg_num(music_on != 0 ? 0.55 : 0.0)}));
    STMT(call_f64("SOUND.GAIN", {arg_int(1), arg_num(music_on != 0 ? 0.6 : 0.0)}));
}

void sfx_lock() { blip(3, "c3"); }
void sfx_chime() { blip(4, "g4"); }
void sfx_rumble() { blip(5, "c2"); }
void sfx_game_over() { blip(5, "c1"); }
