// The game's entry and its frame loop: start-up in a fixed order, then one frame per
// pass (keys polled, the screen state's step, 16 ms sleep) until Escape on the title.
// Any pending error in the main program ends it through die_unhandled. Closing the
// window ends the game at once: the SCREENFLIP that takes the close calls its QUIT
// handler, which ends the program (END) before anything is drawn again.
#include <cstdlib>

#include "main_loop.h"
#include "procs.h"
#include "rules_support.h"
#include "state.h"

namespace {

// The statement check of the main program.
void main_check() {
    if (!check_last_error()) return;
    if (end_requested()) end_program();
    die_unhandled();
}

// The window is closed (its SCREENFLIP tore it down): the game ends, the highscores as
// they were last written.
void window_closed(NativeArray* args) {
    narray_free(args, true);
    request_end();
}

// GFX.KEYSTATE of one key name: 1.0 while it is held.
double key_state(const char* name) { return call_f64("GFX.KEYSTATE", {arg_str(name)}); }

// A direction is held when its arrow is, else when its letter is (asked only then).
double held(const char* arrow, const char* letter) {
    if (key_state(arrow) != 0.0) return 1.0;
    return key_state(letter) != 0.0 ? 1.0 : 0.0;
}

bool is_state(const char* name) { return cstr_equal(state, name) != 0; }

// The play step: moves, rotation, hard drop, gravity, pickups, the end of a game.
void play_step(const PressedKeys& pressed, const FrameKeys& keys, double now) {
    if (pressed.left) {
        double hit = piece_collides(piece, static_cast<double>(piece_x - 1), static_cast<double>(piece_y));
        STMT();
        if (hit == 0.0) piece_x = piece_x - 1;
    }
    if (pressed.right) {
        double hit = piece_collides(piece, static_cast<double>(piece_x + 1), static_cast<double>(piece_y));
        STMT();
        if (hit == 0.0) piece_x = piece_x + 1;
    }
    if (pressed.up) STMT(rotate_piece());
    if (pressed.space) {
        STMT(hard_drop());
        last_drop = timer_ms();
    }
    NativeArray* speeds = number_literal({200.0, static_cast<double>(640 - 40 * level)});
    double drop_interval = narray_max(speeds);
    narray_free(speeds, false);
    if (keys.down != 0.0) drop_interval = 45.0;
    if (now - last_drop >= drop_interval) {
        double hit = piece_collides(piece, static_cast<double>(piece_x), static_cast<double>(piece_y + 1));
        STMT();
        if (hit != 0.0)
            STMT(lock_piece());
        else
            piece_y = piece_y + 1;
        last_drop = now;
    }
    STMT(collect_pickups());
    if (game_over) {
        double rank = highscore_rank(static_cast<double>(score));
        STMT();
        entry_rank = num_to_int32(rank);
        if (entry_rank < 0) {
            set_state("title");
        } else {
            narray_free(entry_letters, true);
            entry_letters = narray_new(3);
            entry_pos = 0;
            set_state("enter");
        }
    }
}

// The step of the current screen state; answers whether the frame is to be presented
// here (the menu screens) rather than by draw_play.
bool state_step(const PressedKeys& pressed, const FrameKeys& keys, double now, bool* flip) {
    *flip = false;
    if (is_state("title")) {
        if (pressed.space) {
            new_game();
            if (check_last_error()) return false;
            set_state("play");
        } else if (pressed.o) {
            options_pos = 0;
            set_state("options");
        } else if (pressed.escape) {
            quit = 1;
        }
        draw_title();
        *flip = true;
    } else if (is_state("options")) {
        options_input(pressed.up, pressed.down, pressed.ret, pressed.escape);
        if (check_last_error()) return false;
        draw_options();
        *flip = true;
    } else if (is_state("enter")) {
        name_entry_input(pressed.up, pressed.down, pressed.left, pressed.right, pressed.ret);
        if (check_last_error()) return false;
        draw_name_entry();
        *flip = true;
    } else if (is_state("pause")) {
        if (pressed.space || pressed.p) set_state("play");
        if (pressed.escape) set_state("title");
        draw_play();
    } else if (is_state("play")) {
        if (pressed.escape || pressed.p) {
            set_state("pause");
        } else {
            play_step(pressed, keys, now);
            if (check_last_error()) return false;
        }
        draw_play();
    } else {
        return true;  // an unknown state: nothing drawn, nothing presented
    }
    return !check_last_error();
}

}  // namespace

void end_on_window_close() { on_event("QUIT", "WINDOW_CLOSED", window_closed); }

void seed_pieces(bool shot) {
    if (shot)
        call_f64("RND", {arg_num(-1.0)});
    else
        call_f64("RANDOMSEED", {arg_int(clock_seed())});
}

FrameKeys read_frame_keys() {
    FrameKeys k{};
    k.left = held("Left", "A");
    if (check_last_error()) return k;
    k.right = held("Right", "D");
    if (check_last_error()) return k;
    k.up = held("Up", "W");
    if (check_last_error()) return k;
    k.down = held("Down", "S");
    if (check_last_error()) return k;
    const char* names[] = {"Space", "Return", "P", "O", "M", "Escape"};
    double* values[] = {&k.space, &k.ret, &k.p, &k.o, &k.m, &k.escape};
    for (int i = 0; i < 6; ++i) {
        *values[i] = key_state(names[i]);
        if (check_last_error()) return k;
    }
    return k;
}

PressedKeys pressed_keys(const FrameKeys& k) {
    PressedKeys p{};
    p.left = prev_left == 0.0 && k.left != 0.0;
    p.right = prev_right == 0.0 && k.right != 0.0;
    p.up = prev_up == 0.0 && k.up != 0.0;
    p.down = prev_down == 0.0 && k.down != 0.0;
    p.space = k.space != 0.0 && prev_space == 0.0;
    p.ret = k.ret != 0.0 && prev_return == 0.0;
    p.p = k.p != 0.0 && prev_p == 0.0;
    p.o = k.o != 0.0 && prev_o == 0.0;
    p.m = k.m != 0.0 && prev_m == 0.0;
    p.escape = k.escape != 0.0 && prev_escape == 0.0;
    return p;
}

void frame_step(const FrameKeys& keys, double now) {
    PressedKeys pressed = pressed_keys(keys);
    if (pressed.m) {
        switch_music();
        if (check_last_error()) return;
    }
    bool flip = false;
    if (!state_step(pressed, keys, now, &flip)) return;
    if (flip) STMT(call_f64("SCREENFLIP"));
    prev_left = keys.left != 0.0 ? 1.0 : 0.0;
    prev_right = keys.right != 0.0 ? 1.0 : 0.0;
    prev_up = keys.up != 0.0 ? 1.0 : 0.0;
    prev_down = keys.down != 0.0 ? 1.0 : 0.0;
    prev_space = keys.space;
    prev_return = keys.ret;
    prev_p = keys.p;
    prev_o = keys.o;
    prev_m = keys.m;
    prev_escape = keys.escape;
}

int veer_main(int argc, char** argv) {
    set_command_line(argc, argv);
    ctx = zvrt_init();
    zvrt_set_event_dispatcher(ctx, dispatch_event);
    main_check();
    make_dir("tmp");
    main_check();
    // The board geometry and constants (rows 15, cols 10, board at 60, 80, armed) hold
    // their initial values from here on; create_game_state sets them again below.
    call_f64("SCREEN", {arg_int(SCREEN_W), arg_int(SCREEN_H), arg_str("VEER - Kippelei"), arg_int(1)});
    main_check();
    end_on_window_close();
    main_check();
    setup_sound();
    main_check();
    start_music();
    main_check();
    create_game_state();
    main_check();
    NativeArray* args = command_args();
    bool shot = narray_len(args) >= 2 && cstr_equal(bits_str(narray_get(args, 1)), "shot") != 0;
    seed_pieces(shot);
    main_check();
    for (int64_t i = 0; i < STAR_COUNT; ++i) {
        double x = call_f64("RND", {arg_int(1)}) * 660;
        main_check();
        narray_set(star_x, i, num_bits(static_cast<double>(num_to_int64(x))));
        double y = call_f64("RND", {arg_int(1)}) * 110;
        main_check();
        narray_set(star_y, i, num_bits(static_cast<double>(num_to_int64(y))));
        main_check();
    }
    pick_next_piece();
    main_check();
    spawn_piece();
    main_check();
    load_highscores();
    main_check();

    const char* scene = narray_len(args) > 2 ? bits_str(narray_get(args, 2)) : "";
    if (shot) {
        run_test_scenes(scene);
        main_check();
        narray_free(args, true);
        return 0;
    }
    narray_free(args, true);

    for (;;) {
        int64_t mark = zvrt_frame_begin(ctx);
        double now = timer_ms();
        FrameKeys keys = read_frame_keys();
        main_check();
        frame_step(keys, now);
        main_check();
        sleep_ms(16);
        zvrt_frame_end(ctx, mark);
        if (quit) {
            call_f64("SOUND.SHUTDOWN");
            main_check();
            call_f64("GFX.CLOSE");
            main_check();
            print_str("done");
            print_newline();
            zvrt_shutdown(ctx);
            ctx = nullptr;
            return 0;
        }
    }
}
