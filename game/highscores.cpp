// The five-entry highscore table, best first, and its file "tmp/veer_high.txt": five
// lines "name;score" joined by line feeds, no final line feed. Reading forgives any
// text (line ends with a carriage return, lines without ";", more than five lines);
// a place without a usable line keeps its value. The table owns its name strings.
#include <cstdlib>

#include "procs.h"
#include "state.h"

#define CHECK()                  \
    if (check_last_error()) {    \
        leave_call();            \
        return;                  \
    }

namespace {

constexpr const char* kHighscoreFile = "tmp/veer_high.txt";
constexpr int64_t kPlaces = 5;

// Stores a copy of the name at the place; the string it replaces is released.
void set_name(int64_t place, const char* name) {
    char* old = bits_str(narray_get(hs_names, place));
    narray_set(hs_names, place, ptr_bits(cstr_dup(name)));
    narray_mark_strings(hs_names);
    free(old);
}

}  // namespace

double highscore_rank(double points) {
    if (enter_call()) {
        leave_call();
        return 0.0;
    }
    for (int64_t i = 0; i < kPlaces; i++) {
        if (points > narray_get_number(hs_scores, i)) {
            leave_call();
            return static_cast<double>(i);
        }
    }
    leave_call();
    return -1.0;
}

void insert_highscore(double place, const char* name, double points) {
    if (enter_call()) {
        leave_call();
        return;
    }
    // The entry at the last place drops out; the others move down one place.
    if (place >= 0 && place < kPlaces) free(bits_str(narray_get(hs_names, kPlaces - 1)));
    for (int64_t d = kPlaces - 1; static_cast<double>(d) >= place + 1; d--) {
        narray_set(hs_names, d, narray_get(hs_names, d - 1));
        narray_set(hs_scores, d, narray_get(hs_scores, d - 1));
    }
    CHECK();
    int64_t at = num_to_int64(place);
    narray_set(hs_names, at, ptr_bits(cstr_dup(name)));
    narray_set(hs_scores, at, num_bits(points));
    narray_mark_strings(hs_names);
    CHECK();
    save_highscores();
    CHECK();
    leave_call();
}

void save_highscores() {
    if (enter_call()) {
        leave_call();
        return;
    }
    NativeArray* lines = narray_new(0);
    for (int64_t i = 0; i < kPlaces; i++) {
        char* head = cstr_concat(bits_str(narray_get(hs_names, i)), ";");
        char* points = num_to_str(narray_get_number(hs_scores, i));
        NativeArray* longer = narray_append(lines, ptr_bits(cstr_concat(head, points)));
        narray_mark_strings(longer);
        free(head);
        free(points);
        narray_free(lines, false);
        lines = longer;
    }
    char* newline = chr_str(10);
    char* text = narray_join(lines, newline);
    call_f64("BINWRITER", {arg_str(kHighscoreFile), arg_str(text)});
    free(text);
    free(newline);
    narray_free(lines, true);
    CHECK();
    leave_call();
}

void load_highscores() {
    if (enter_call()) {
        leave_call();
        return;
    }
    NativeArray* found = call_arr("DIR$", {arg_str(kHighscoreFile)});
    int64_t count = narray_len(found);
    narray_free(found, true);
    CHECK();
    if (count == 0) {
        leave_call();
        return;
    }
    char* text = load_text_file(kHighscoreFile);
    char* newline = chr_str(10);
    NativeArray* lines = call_arr("SPLIT", {arg_str(text), arg_str(newline)});
    free(text);
    free(newline);
    if (check_last_error()) {
        narray_free(lines, true);
        leave_call();
        return;
    }
    for (int64_t i = 0; i < kPlaces && i < narray_len(lines); i++) {
        NativeArray* parts = call_arr("SPLIT", {arg_str(bits_str(narray_get(lines, i))), arg_str(";")});
        if (!check_last_error() && narray_len(parts) > 1) {
            set_name(i, bits_str(narray_get(parts, 0)));
            narray_set(hs_scores, i, num_bits(str_to_num(bits_str(narray_get(parts, 1)))));
        }
        narray_free(parts, true);
        if (check_last_error()) break;
    }
    narray_free(lines, true);
    CHECK();
    leave_call();
}
