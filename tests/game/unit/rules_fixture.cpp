// The rule procedures' fixture (see rules_fixture.h).
#include "rules_fixture.h"

#include <cstdlib>
#include <cstring>

namespace veer_test {

namespace {

std::vector<LoggedCall> g_log;

void observe(const char* name, const CallArg* args, int32_t count) {
    LoggedCall call;
    call.name = name ? name : "";
    for (int32_t i = 0; i < count; i++) {
        double v = 0;
        if (args[i].kind == 0) {
            int64_t n;
            std::memcpy(&n, &args[i].slot, 8);
            v = static_cast<double>(n);
        } else if (args[i].kind == 1) {
            v = bits_num(args[i].slot);
        }
        call.numbers.push_back(v);
        call.kinds.push_back(args[i].kind);
    }
    g_log.push_back(call);
}

// The state arrays the rule procedures and the effects write to.
struct StateArray {
    NativeArray** array;
    int64_t length;
};
const StateArray kStateArrays[] = {
    {&float_x, MAX_FLOATS},      {&float_y, MAX_FLOATS},      {&float_life, MAX_FLOATS},
    {&float_value, MAX_FLOATS},  {&pickup_row, MAX_PICKUPS},  {&pickup_col, MAX_PICKUPS},
    {&pickup_active, MAX_PICKUPS}, {&part_x, MAX_PARTICLES},  {&part_y, MAX_PARTICLES},
    {&part_vx, MAX_PARTICLES},   {&part_vy, MAX_PARTICLES},   {&part_life, MAX_PARTICLES},
    {&part_r, MAX_PARTICLES},    {&part_g, MAX_PARTICLES},    {&part_b, MAX_PARTICLES},
    {&trail_x, MAX_TRAILS},      {&trail_y0, MAX_TRAILS},     {&trail_y1, MAX_TRAILS},
    {&trail_life, MAX_TRAILS},
};

void free_grid(NativeArray*& a) {
    if (a) narray_free(a, true);
    a = nullptr;
}

double cell_value(char ch) {
    if (ch >= '1' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'c') return 10 + (ch - 'a');
    return 0;
}

char cell_char(double v) {
    if (v == 0) return '.';
    if (v >= 1 && v <= 9) return static_cast<char>('0' + static_cast<int>(v));
    if (v >= 10 && v <= 12) return static_cast<char>('a' + static_cast<int>(v) - 10);
    return '?';
}

// Rows of numbers as a nested array, the way the board and shapes are held.
NativeArray* grid_of(const std::vector<std::vector<double>>& cells) {
    NativeArray* outer = narray_new(static_cast<int64_t>(cells.size()));
    for (size_t i = 0; i < cells.size(); i++) {
        NativeArray* row = narray_new(static_cast<int64_t>(cells[i].size()));
        for (size_t j = 0; j < cells[i].size(); j++) narray_set(row, j, num_bits(cells[i][j]));
        narray_set(outer, i, ptr_bits(row));
    }
    narray_mark_nested(outer);
    return outer;
}

}  // namespace

bool RulesTest::screen_open_ = false;

std::vector<double> draws_after_seed(uint32_t seed, int count) {
    std::vector<double> out;
    uint32_t state = seed;
    for (int i = 0; i < count; i++) {
        state = state * 214013u + 2531011u;
        out.push_back(static_cast<double>((state >> 16) & 32767) / 32767.0);
    }
    return out;
}

void RulesTest::SetUpTestSuite() {
    setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
    setenv("SDL_AUDIO_DRIVER", "dummy", 0);
}

void RulesTest::TearDownTestSuite() {
    if (!screen_open_) return;
    if (!ctx) ctx = zvrt_init();
    call_f64("GFX.CLOSE");
    zvrt_shutdown(ctx);
    ctx = nullptr;
    screen_open_ = false;
}

void RulesTest::SetUp() {
    if (ctx) zvrt_shutdown(ctx);  // one left by an earlier suite
    ctx = zvrt_init();
    set_pending_error(nullptr, 0);
    seed(1);
    for (const StateArray& a : kStateArrays) {
        free_grid(*a.array);
        *a.array = narray_new(a.length);
    }
    rows = 15;
    cols = 10;
    board_x = 60.0;
    board_y = 80.0;
    board_left = 105.0;
    board_top = 80.0;
    score = lines = 0;
    level = 1;
    combo = lock_cleared = combo_timer = combo_shown = pulse_frames = 0;
    lean_armed = 1;
    cooldown = shake = banner = 0;
    game_over = 0;
    special_type = special_row = special_col = 0;
    set_board(std::vector<std::string>(15, ".........."));
    set_piece({"#..", "###"}, 2, 3, 0);
    set_next({".##", ".##"}, 4);
    g_log.clear();
    set_call_observer(observe);
}

void RulesTest::TearDown() {
    set_call_observer(nullptr);
    for (const StateArray& a : kStateArrays) free_grid(*a.array);
    free_grid(board);
    free_grid(piece);
    free_grid(next_piece);
    zvrt_shutdown(ctx);
    ctx = nullptr;
}

void RulesTest::set_board(const std::vector<std::string>& picture) {
    std::vector<std::vector<double>> cells;
    for (const std::string& line : picture) {
        cells.emplace_back();
        for (char ch : line) cells.back().push_back(cell_value(ch));
    }
    free_grid(board);
    board = grid_of(cells);
    rows = static_cast<int64_t>(picture.size());
    cols = picture.empty() ? 0 : static_cast<int64_t>(picture[0].size());
}

std::vector<std::string> RulesTest::board_picture() {
    std::vector<std::string> out;
    for (int64_t r = 0; r < narray_len(board); r++) {
        NativeArray* row = bits_array(narray_get(board, r));
        std::string line;
        for (int64_t c = 0; c < narray_len(row); c++) line += cell_char(narray_get_number(row, c));
        out.push_back(line);
    }
    return out;
}

NativeArray* RulesTest::shape(const std::vector<std::string>& picture) {
    std::vector<std::vector<double>> cells(4, std::vector<double>(4, 0));
    for (size_t i = 0; i < picture.size() && i < 4; i++)
        for (size_t j = 0; j < picture[i].size() && j < 4; j++) cells[i][j] = picture[i][j] == '#' ? 1 : 0;
    return grid_of(cells);
}

std::vector<std::string> RulesTest::shape_picture(const NativeArray* p) {
    std::vector<std::string> out;
    for (int64_t i = 0; i < narray_len(p); i++) {
        NativeArray* row = bits_array(narray_get(p, i));
        std::string line;
        for (int64_t j = 0; j < narray_len(row); j++) line += narray_get_number(row, j) != 0 ? '#' : '.';
        out.push_back(line);
    }
    return out;
}

void RulesTest::set_piece(const std::vector<std::string>& picture, int64_t type, int64_t x, int64_t y) {
    free_grid(piece);
    piece = shape(picture);
    piece_type = type;
    piece_x = x;
    piece_y = y;
}

void RulesTest::lock_single(int64_t type, int64_t r, int64_t c) {
    set_piece({"....", ".#.."}, type, c - 1, r - 1);
    lock_piece();
}

void RulesTest::set_next(const std::vector<std::string>& picture, int64_t type) {
    free_grid(next_piece);
    next_piece = shape(picture);
    next_type = type;
}

void RulesTest::seed(uint32_t s) { call_f64("RANDOMSEED", {arg_int(static_cast<int64_t>(s))}); }

double RulesTest::array_number(const NativeArray* a, int64_t i) { return narray_get_number(a, i); }

bool RulesTest::open_screen() {
    if (screen_open_) return true;
    call_f64("SCREEN", {arg_int(660), arg_int(800), arg_str("VEER - Kippelei"), arg_int(1)});
    const char* failure = zvrt_last_error(ctx);
    if (failure) {
        zvrt_clear_last_error(ctx);
        return false;
    }
    screen_open_ = true;
    return true;
}

void RulesTest::close_screen() {
    call_f64("GFX.CLOSE");
    zvrt_clear_last_error(ctx);
    screen_open_ = false;
}

std::vector<LoggedCall>& RulesTest::log() { return g_log; }

std::vector<LoggedCall> RulesTest::calls_named(const std::string& name) {
    std::vector<LoggedCall> out;
    for (const LoggedCall& c : g_log)
        if (c.name == name) out.push_back(c);
    return out;
}

}  // namespace veer_test
