// The menu screens: the night-sky backdrop that every screen draws (moon, drifting
// clouds, twinkling stars), the title with the highscore table, the options screen and
// the entry of a new highscore name, with the keys of the last two. The screens draw
// but do not present; the caller flips the frame. Texts are the game's own German
// ones, placed from the left margin board_x.
#include <cmath>
#include <cstdlib>

#include "procs.h"
#include "state.h"

namespace {

// DRAWCOLOR with three integer components.
void color(int64_t r, int64_t g, int64_t b) { call_f64("DRAWCOLOR", {arg_int(r), arg_int(g), arg_int(b)}); }

// TEXT at x = board_x + offset (a number) and the integer y.
void text_at(double offset, int64_t y, const char* text) {
    call_f64("TEXT", {arg_num(board_x + offset), arg_int(y), arg_str(text)});
}

// The colour of a line that the cursor may be on.
void highlight(bool chosen) {
    if (chosen) {
        color(250, 230, 120);
    } else {
        color(200, 210, 220);
    }
}

// The two help lines at the foot of the options and entry screens.
void help_lines(const char* first, const char* second) {
    STMT(color(160, 175, 190));
    STMT(text_at(30, 380, first));
    STMT(color(160, 175, 190));
    STMT(text_at(30, 410, second));
}

// The night sky and the backdrop that open every menu screen.
void screen_frame() {
    STMT(call_f64("CLS"));
    STMT(color(12, 26, 44));
    STMT(call_f64("RECT", {arg_int(0), arg_int(0), arg_int(SCREEN_W), arg_int(SCREEN_H), arg_int(1)}));
    STMT(draw_backdrop());
}

// Moves the letter under the cursor on by step places of the 27.
void step_letter(double step) {
    double letter = narray_get_number(entry_letters, entry_pos);
    narray_set(entry_letters, entry_pos, num_bits(std::fmod(letter + step, 27)));
}

}  // namespace

void draw_cloud(double x, double y) {
    PROC_ENTER();
    STMT(color(38, 48, 70));
    STMT(call_f64("RECT", {arg_num(x), arg_num(y), arg_int(64), arg_int(16), arg_int(1)}));
    STMT(call_f64("RECT", {arg_num(x + 22), arg_num(y - 10), arg_int(52), arg_int(18), arg_int(1)}));
    STMT(call_f64("RECT", {arg_num(x + 48), arg_num(y + 2), arg_int(52), arg_int(14), arg_int(1)}));
}

void draw_backdrop() {
    PROC_ENTER();
    // The moon: a disc of radius 26 centred at (SCREEN_W - 92, 66), one line per row.
    STMT(color(232, 230, 200));
    for (int64_t i = -26; i <= 26; i++) {
        int64_t u = 0;
        STMT(u = num_to_int32(math_sqrt(static_cast<double>(676 - i * i))));
        STMT(call_f64("LINE", {arg_int(568 - u), arg_int(66 + i), arg_int(568 + u), arg_int(66 + i)}));
    }
    // Two clouds drifting right at one pixel per 60 and per 90 ms, re-entering from the left.
    STMT(draw_cloud(static_cast<double>((num_to_int64(timer_ms() / 60) % 860) - 180), 48));
    STMT(draw_cloud(static_cast<double>((num_to_int64(timer_ms() / 90) % 900) - 220), 104));
    // Stars whose brightness swings between 90 and 230, each with its own phase.
    for (int64_t i = 0; i < STAR_COUNT; i++) {
        double s = 0.0;
        int64_t n = 0;
        STMT(s = math_sin(timer_ms() / 280 + static_cast<double>(i)));
        STMT(n = num_to_int32(90 + 140 * 0.5 * (1 + s)));
        STMT(color(n, n, num_to_int32(0.8 * static_cast<double>(n))));
        STMT(call_f64("RECT", {arg_num(narray_get_number(star_x, i)), arg_num(narray_get_number(star_y, i)),
                               arg_int(2), arg_int(2), arg_int(1)}));
    }
}

void draw_title() {
    PROC_ENTER();
    STMT(screen_frame());
    STMT(color(245, 245, 255));
    STMT(text_at(90, 120, "V E E R"));
    STMT(color(170, 190, 210));
    STMT(text_at(60, 158, "- Kippelei -"));
    STMT(color(200, 210, 160));
    STMT(text_at(80, 230, "HIGHSCORES"));
    for (int64_t i = 0; i < 5; i++) {
        STMT(color(210, 215, 225));
        // place, ".   ", name, "    ", score
        char* place = int_to_str(i + 1);
        char* with_point = cstr_concat(place, ".   ");
        char* with_name = cstr_concat(with_point, bits_str(narray_get(hs_names, i)));
        char* with_gap = cstr_concat(with_name, "    ");
        char* points = num_to_str(narray_get_number(hs_scores, i));
        char* line = cstr_concat(with_gap, points);
        text_at(55, 270 + 30 * i, line);
        for (char* t : {place, with_point, with_name, with_gap, points, line}) free(t);
        STMT();
    }
    STMT(color(250, 230, 120));
    STMT(text_at(70, 470, "SPACE = Start"));
    STMT(color(160, 175, 190));
    STMT(text_at(20, 510, "O = Optionen   M = Musik   ESC = Beenden"));
}

void draw_options() {
    PROC_ENTER();
    STMT(screen_frame());
    STMT(color(245, 245, 255));
    STMT(text_at(90, 150, "OPTIONEN"));
    // The two switches, the one under the cursor highlighted.
    const struct {
        int64_t pos;
        int64_t y;
        const char* label;
        int64_t on;
    } lines[] = {{0, 250, "Musik:  ", music_on}, {1, 290, "Sound:  ", sound_on}};
    for (const auto& l : lines) {
        STMT(highlight(options_pos == l.pos));
        char* line = cstr_concat(l.label, l.on != 0 ? "an" : "aus");
        text_at(70, l.y, line);
        free(line);
        STMT();
    }
    STMT(help_lines("Hoch/Runter waehlen, Enter umschalten", "ESC = zurueck"));
}

void options_input(double up, double down, double ret, double escape) {
    PROC_ENTER();
    if (up != 0 || down != 0) STMT(options_pos = (options_pos == 0 ? 1 : 0) & 1);
    if (ret != 0) {
        if (options_pos != 0) {
            STMT(sound_on = sound_on == 0 ? 1 : 0);
        } else {
            STMT(switch_music());
        }
    }
    if (escape != 0) STMT(set_state("title"));
}

char* entry_letter(double index) {
    PROC_ENTER(nullptr);
    if (index >= 26) return cstr_dup(" ");
    return chr_str(num_to_int64(index + 65));
}

void draw_name_entry() {
    PROC_ENTER();
    STMT(screen_frame());
    STMT(color(250, 230, 120));
    STMT(text_at(40, 150, "NEUER HIGHSCORE!"));
    STMT(color(220, 225, 235));
    char* digits = int_to_str(score);
    char* points = cstr_concat("Punkte: ", digits);
    text_at(90, 200, points);
    free(digits);
    free(points);
    STMT();
    for (int64_t i = 0; i < 3; i++) {
        STMT(highlight(i == entry_pos));
        char* letter = nullptr;
        STMT(letter = entry_letter(narray_get_number(entry_letters, i)));
        // The blank shows as an underscore so that its place stays visible.
        text_at(120 + 60 * static_cast<double>(i), 290, cstr_equal(letter, " ") ? "_" : letter);
        free(letter);
        STMT();
    }
    STMT(help_lines("Hoch/Runter = Buchstabe (inkl. Leer)", "Links/Rechts = Stelle, Enter = OK"));
}

void name_entry_input(double up, double down, double left, double right, double ret) {
    PROC_ENTER();
    // Letters cycle through A..Z and the blank (index 26).
    if (up != 0) STMT(step_letter(1));
    if (down != 0) STMT(step_letter(26));
    if (left != 0 && entry_pos > 0) STMT(entry_pos = entry_pos - 1);
    if (right != 0 && entry_pos < 2) STMT(entry_pos = entry_pos + 1);
    if (ret != 0) {
        // The name keeps a blank as a real blank.
        char* name = cstr_dup("");
        for (int64_t i = 0; i < 3; i++) {
            char* letter = entry_letter(narray_get_number(entry_letters, i));
            char* longer = cstr_concat(name, letter);
            free(letter);
            free(name);
            name = longer;
            if (check_last_error()) {
                free(name);
                return;
            }
        }
        insert_highscore(static_cast<double>(entry_rank), name, static_cast<double>(score));
        free(name);
        STMT();
        STMT(set_state("title"));
    }
}
