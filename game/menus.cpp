// The menu screens: the night-sky backdrop that every screen draws (moon, drifting
// clouds, twinkling stars), the title with the highscore table, the options screen and
// the entry of a new highscore name, with the keys of the last two. The screens draw
// but do not present; the caller flips the frame. Texts are the game's own German
// ones, placed from the left margin board_x.
#include <cmath>
#include <cstdlib>

#include "procs.h"
#include "state.h"

#define CHECK()                  \
    if (check_last_error()) {    \
        leave_call();            \
        return;                  \
    }
#define CHECK_R(zero)            \
    if (check_last_error()) {    \
        leave_call();            \
        return zero;             \
    }

namespace {

// Takes a new copy of the screen state's name; the old text is released.
void assign_state(const char* name) {
    char* old = state;
    state = cstr_dup(name);
    free(old);
}

// DRAWCOLOR with three integer components.
void color(int64_t r, int64_t g, int64_t b) {
    call_f64("DRAWCOLOR", {arg_int(r), arg_int(g), arg_int(b)});
}

// TEXT at x = board_x + offset (a number) and the integer y.
void text_at(double offset, int64_t y, const char* text) {
    call_f64("TEXT", {arg_num(board_x + offset), arg_int(y), arg_str(text)});
}

// The sky fill and the backdrop that open every menu screen (false: an error is pending).
bool screen_frame() {
    call_f64("CLS");
    if (check_last_error()) return false;
    color(12, 26, 44);
    if (check_last_error()) return false;
    call_f64("RECT", {arg_int(0), arg_int(0), arg_int(SCREEN_W), arg_int(SCREEN_H), arg_int(1)});
    if (check_last_error()) return false;
    draw_backdrop();
    return !check_last_error();
}

}  // namespace

void draw_cloud(double x, double y) {
    if (enter_call()) {
        leave_call();
        return;
    }
    color(38, 48, 70);
    CHECK();
    call_f64("RECT", {arg_num(x), arg_num(y), arg_int(64), arg_int(16), arg_int(1)});
    CHECK();
    call_f64("RECT", {arg_num(x + 22), arg_num(y - 10), arg_int(52), arg_int(18), arg_int(1)});
    CHECK();
    call_f64("RECT", {arg_num(x + 48), arg_num(y + 2), arg_int(52), arg_int(14), arg_int(1)});
    CHECK();
    leave_call();
}

void draw_backdrop() {
    if (enter_call()) {
        leave_call();
        return;
    }
    // The moon: a disc of radius 26 centred at (SCREEN_W - 92, 66), one line per row.
    color(232, 230, 200);
    CHECK();
    for (int64_t i = -26; i <= 26; i++) {
        int64_t u = num_to_int32(math_sqrt(static_cast<double>(676 - i * i)));
        CHECK();
        call_f64("LINE", {arg_int(568 - u), arg_int(66 + i), arg_int(568 + u), arg_int(66 + i)});
        CHECK();
    }
    // Two clouds drifting right at one pixel per 60 and per 90 ms, re-entering from the left.
    draw_cloud(static_cast<double>((num_to_int64(timer_ms() / 60) % 860) - 180), 48);
    CHECK();
    draw_cloud(static_cast<double>((num_to_int64(timer_ms() / 90) % 900) - 220), 104);
    CHECK();
    // Stars whose brightness swings between 90 and 230, each with its own phase.
    for (int64_t i = 0; i < STAR_COUNT; i++) {
        double s = math_sin(timer_ms() / 280 + static_cast<double>(i));
        CHECK();
        int64_t n = num_to_int32(90 + 140 * 0.5 * (1 + s));
        CHECK();
        color(n, n, num_to_int32(0.8 * static_cast<double>(n)));
        CHECK();
        call_f64("RECT", {arg_num(narray_get_number(star_x, i)), arg_num(narray_get_number(star_y, i)), arg_int(2),
                          arg_int(2), arg_int(1)});
        CHECK();
    }
    leave_call();
}

void draw_title() {
    if (enter_call()) {
        leave_call();
        return;
    }
    if (!screen_frame()) {
        leave_call();
        return;
    }
    color(245, 245, 255);
    CHECK();
    text_at(90, 120, "V E E R");
    CHECK();
    color(170, 190, 210);
    CHECK();
    text_at(60, 158, "- Kippelei -");
    CHECK();
    color(200, 210, 160);
    CHECK();
    text_at(80, 230, "HIGHSCORES");
    CHECK();
    for (int64_t i = 0; i < 5; i++) {
        color(210, 215, 225);
        CHECK();
        // place + ".   " + name + "    " + score
        char* place = int_to_str(i + 1);
        char* a = cstr_concat(place, ".   ");
        char* b = cstr_concat(a, bits_str(narray_get(hs_names, i)));
        char* c = cstr_concat(b, "    ");
        char* points = num_to_str(narray_get_number(hs_scores, i));
        char* line = cstr_concat(c, points);
        text_at(55, 270 + 30 * i, line);
        free(place);
        free(a);
        free(b);
        free(c);
        free(points);
        free(line);
        CHECK();
    }
    color(250, 230, 120);
    CHECK();
    text_at(70, 470, "SPACE = Start");
    CHECK();
    color(160, 175, 190);
    CHECK();
    text_at(20, 510, "O = Optionen   M = Musik   ESC = Beenden");
    CHECK();
    leave_call();
}

void draw_options() {
    if (enter_call()) {
        leave_call();
        return;
    }
    if (!screen_frame()) {
        leave_call();
        return;
    }
    color(245, 245, 255);
    CHECK();
    text_at(90, 150, "OPTIONEN");
    CHECK();
    // The two switches, the one under the cursor highlighted.
    struct Line {
        int64_t pos;
        int64_t y;
        const char* label;
        int64_t on;
    };
    const Line lines[] = {{0, 250, "Musik:  ", music_on}, {1, 290, "Sound:  ", sound_on}};
    for (const Line& l : lines) {
        if (options_pos == l.pos) {
            color(250, 230, 120);
        } else {
            color(200, 210, 220);
        }
        CHECK();
        char* t = cstr_concat(l.label, l.on != 0 ? "an" : "aus");
        text_at(70, l.y, t);
        free(t);
        CHECK();
    }
    color(160, 175, 190);
    CHECK();
    text_at(30, 380, "Hoch/Runter waehlen, Enter umschalten");
    CHECK();
    color(160, 175, 190);
    CHECK();
    text_at(30, 410, "ESC = zurueck");
    CHECK();
    leave_call();
}

void options_input(double up, double down, double ret, double escape) {
    if (enter_call()) {
        leave_call();
        return;
    }
    if (up != 0 || down != 0) {
        options_pos = (options_pos == 0 ? 1 : 0) & 1;
    }
    CHECK();
    if (ret != 0) {
        if (options_pos != 0) {
            sound_on = sound_on == 0 ? 1 : 0;
            CHECK();
        } else {
            music_on = music_on == 0 ? 1 : 0;
            CHECK();
            if (music_on != 0) {
                call_f64("SOUND.GAIN", {arg_int(0), arg_num(0.55)});
                CHECK();
                call_f64("SOUND.GAIN", {arg_int(1), arg_num(0.6)});
                CHECK();
            } else {
                call_f64("SOUND.GAIN", {arg_int(0), arg_num(0.0)});
                CHECK();
                call_f64("SOUND.GAIN", {arg_int(1), arg_num(0.0)});
                CHECK();
            }
        }
    }
    if (escape != 0) {
        assign_state("title");
    }
    CHECK();
    leave_call();
}

char* entry_letter(double index) {
    if (enter_call()) {
        leave_call();
        return nullptr;
    }
    if (index >= 26) {
        leave_call();
        return cstr_dup(" ");
    }
    char* letter = chr_str(num_to_int64(index + 65));
    leave_call();
    return letter;
}

void draw_name_entry() {
    if (enter_call()) {
        leave_call();
        return;
    }
    if (!screen_frame()) {
        leave_call();
        return;
    }
    color(250, 230, 120);
    CHECK();
    text_at(40, 150, "NEUER HIGHSCORE!");
    CHECK();
    color(220, 225, 235);
    CHECK();
    char* digits = int_to_str(score);
    char* points = cstr_concat("Punkte: ", digits);
    text_at(90, 200, points);
    free(digits);
    free(points);
    CHECK();
    for (int64_t i = 0; i < 3; i++) {
        if (i == entry_pos) {
            color(250, 230, 120);
        } else {
            color(200, 210, 220);
        }
        CHECK();
        char* letter = entry_letter(narray_get_number(entry_letters, i));
        CHECK();
        // The blank shows as an underscore so that its place stays visible.
        text_at(120 + 60 * static_cast<double>(i), 290, cstr_equal(letter, " ") ? "_" : letter);
        free(letter);
        CHECK();
    }
    color(160, 175, 190);
    CHECK();
    text_at(30, 380, "Hoch/Runter = Buchstabe (inkl. Leer)");
    CHECK();
    color(160, 175, 190);
    CHECK();
    text_at(30, 410, "Links/Rechts = Stelle, Enter = OK");
    CHECK();
    leave_call();
}

void name_entry_input(double up, double down, double left, double right, double ret) {
    if (enter_call()) {
        leave_call();
        return;
    }
    // Letters cycle through A..Z and the blank (index 26).
    if (up != 0) {
        narray_set(entry_letters, entry_pos, num_bits(std::fmod(narray_get_number(entry_letters, entry_pos) + 1, 27)));
    }
    CHECK();
    if (down != 0) {
        narray_set(entry_letters, entry_pos,
                   num_bits(std::fmod(narray_get_number(entry_letters, entry_pos) + 26, 27)));
    }
    CHECK();
    if (left != 0 && entry_pos > 0) entry_pos = entry_pos - 1;
    CHECK();
    if (right != 0 && entry_pos < 2) entry_pos = entry_pos + 1;
    CHECK();
    if (ret != 0) {
        char* name = cstr_dup("");
        for (int64_t i = 0; i < 3; i++) {
            char* letter = entry_letter(narray_get_number(entry_letters, i));
            char* longer = cstr_concat(name, letter);
            free(letter);
            free(name);
            name = longer;
            if (check_last_error()) {
                free(name);
                leave_call();
                return;
            }
        }
        insert_highscore(static_cast<double>(entry_rank), name, static_cast<double>(score));
        free(name);
        CHECK();
        assign_state("title");
        CHECK();
    }
    leave_call();
}
