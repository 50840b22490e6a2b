// The five-entry highscore table, best first, and its file "tmp/veer_high.txt": five
// lines "name;score" joined by line feeds, no final line feed. Reading forgives any
// text (line ends with a carriage return, lines without ";", more than five lines);
// a place without a usable line keeps its value. The table owns its name strings.
#include <cstdlib>

#include "procs.h"
#include "state.h"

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

// Reads one line "name;score" into the place when it has a ";".
void read_line(int64_t place, const char* line) {
    NativeArray* parts = call_arr("SPLIT", {arg_str(line), arg_str(";")});
    if (narray_len(parts) > 1) {
        set_name(place, bits_str(narray_get(parts, 0)));
        narray_set(hs_scores, place, num_bits(str_to_num(bits_str(narray_get(parts, 1)))));
    }
    narray_free(parts, true);
}

}  // namespace

double highscore_rank(double points) {
    PROC_ENTER(0.0);
    for (int64_t i = 0; i < kPlaces; i++) {
        if (points > narray_get_number(hs_scores, i)) return static_cast<double>(i);
    }
    return -1.0;
}

void insert_highscore(double place, const char* name, double points) {
    PROC_ENTER();
    // The entry at the last place drops out; the ones from the place on move down.
    if (place >= 0 && place < kPlaces) free(bits_str(narray_get(hs_names, kPlaces - 1)));
    for (int64_t d = kPlaces - 1; static_cast<double>(d) >= place + 1; d--) {
        narray_set(hs_names, d, narray_get(hs_names, d - 1));
        narray_set(hs_scores, d, narray_get(hs_scores, d - 1));
    }
    int64_t at = num_to_int64(place);
    narray_set(hs_names, at, ptr_bits(cstr_dup(name)));
    narray_set(hs_scores, at, num_bits(points));
    STMT(narray_mark_strings(hs_names));
    STMT(save_highscores());
}

void save_highscores() {
    PROC_ENTER();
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
    STMT();
}

void load_highscores() {
    PROC_ENTER();
    NativeArray* found = call_arr("DIR$", {arg_str(kHighscoreFile)});
    int64_t count = narray_len(found);
    narray_free(found, true);
    STMT();
    if (count == 0) return;
    char* text = load_text_file(kHighscoreFile);
    char* newline = chr_str(10);
    NativeArray* lines = call_arr("SPLIT", {arg_str(text), arg_str(newline)});
    free(text);
    free(newline);
    for (int64_t i = 0; i < kPlaces && i < narray_len(lines) && !check_last_error(); i++) {
        read_line(i, bits_str(narray_get(lines, i)));
    }
    narray_free(lines, true);
    STMT();
}
