// The frame loop's steps, apart from the loop itself so that tests can drive them
// with chosen key values.
#pragma once

// The keys of one frame: the four directions as held flags (0 or 1, an arrow or its
// letter), the other six as the values GFX.KEYSTATE gave (1.0 held, 0.0 not).
struct FrameKeys {
    double left, right, up, down;
    double space, ret, p, o, m, escape;
};

// Keys that went down in this frame (held now, not held in the previous frame).
struct PressedKeys {
    bool left, right, up, down;
    bool space, ret, p, o, m, escape;
};

// Polls the keys (arrow first, its letter only when the arrow is up).
FrameKeys read_frame_keys();
// Compares with the previous frame's keys (prev_left .. prev_escape).
PressedKeys pressed_keys(const FrameKeys& keys);
// One frame after the keys are read: music switch, the screen state's step, the
// present of the menu screens, and the keys kept for the next frame. Returns early
// when an error is pending.
void frame_step(const FrameKeys& keys, double now);
// ON "QUIT": the close that the window's SCREENFLIP takes ends the game (END) before
// anything is drawn again; the main program then ends with exit code 0.
void end_on_window_close();
// The pieces' generator: seeded from the clock when the game is played, left at its
// fixed start (RND with -1) for the test scenes, whose pictures rely on it.
void seed_pieces(bool shot);
