// ANSI sequences, colour attribute mapping and the tracked cursor of standard output.
#include "platform/console_screen.h"
#include "platform/process_lifetime.h"

#include "platform/standard_output.h"

#include <cstdio>

#include <unistd.h>

namespace zvb {

namespace {

constexpr int kTabWidth = 8;
// Cursor-position numbers beyond this are read as this; no screen is that large.
constexpr int64_t kMaxPosition = 2147483647;

// The ANSI colour number (0 black .. 7 white) of a console colour's three low bits,
// whose order is blue, green, red where ANSI's is red, green, blue.
int ansi_colour(unsigned console_colour) {
    return ((console_colour & 1) << 2) | (console_colour & 2) | ((console_colour & 4) >> 2);
}

}  // namespace

std::string ansi_clear_screen() { return "\x1b[2J\x1b[H"; }

std::string ansi_background_rgb(int r, int g, int b) {
    return "\x1b[48;2;" + std::to_string(r) + ";" + std::to_string(g) + ";" + std::to_string(b) + "m";
}

std::string ansi_cursor_to(int32_t row, int32_t column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string ansi_cursor_visible(bool on) { return on ? "\x1b[?25h" : "\x1b[?25l"; }

std::string ansi_text_attribute(uint16_t attribute) {
    unsigned fg = attribute & 0xF, bg = (attribute >> 4) & 0xF;
    int fg_code = (fg & 8 ? 90 : 30) + ansi_colour(fg);
    int bg_code = (bg & 8 ? 100 : 40) + ansi_colour(bg);
    return "\x1b[" + std::to_string(fg_code) + ";" + std::to_string(bg_code) + "m";
}

void CursorTracker::follow(std::string_view text) {
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (state_) {
            case State::Escape:
                if (c == '[') {
                    state_ = State::Csi;
                    csi_.clear();
                } else {
                    state_ = State::Text;  // a two-byte sequence: no movement
                }
                continue;
            case State::Csi:
                if (c >= 0x20 && c <= 0x3F) {
                    csi_.push_back(ch);
                    continue;
                }
                state_ = State::Text;
                if (c >= 0x40 && c <= 0x7E) {
                    finish_csi(ch);
                    continue;
                }
                break;  // a control byte cancels the sequence and acts on its own
            case State::Text:
                break;
        }
        if (c == 0x1B) {
            state_ = State::Escape;
        } else if (c == '\n') {
            ++row_;
            column_ = 1;
        } else if (c == '\r') {
            column_ = 1;
        } else if (c == '\b') {
            if (column_ > 1) --column_;
        } else if (c == '\t') {
            column_ = ((column_ - 1) / kTabWidth + 1) * kTabWidth + 1;
        } else if (c >= 0x20 && c != 0x7F && (c < 0x80 || c >= 0xC0)) {
            ++column_;  // UTF-8 continuation bytes (0x80..0xBF) belong to the character before
        }
    }
}

void CursorTracker::finish_csi(char final_byte) {
    if (final_byte != 'H' && final_byte != 'f') return;
    int64_t numbers[2] = {0, 0};
    size_t n = 0;
    for (char c : csi_) {
        if (c == ';') {
            if (++n == 2) break;  // further numbers are not positions
        } else if (c >= '0' && c <= '9') {
            numbers[n] = numbers[n] * 10 + (c - '0');
            if (numbers[n] > kMaxPosition) numbers[n] = kMaxPosition;
        } else {
            return;  // private markers and intermediate bytes: not a cursor position
        }
    }
    row_ = numbers[0] > 0 ? numbers[0] : 1;
    column_ = numbers[1] > 0 ? numbers[1] : 1;
}

ConsoleCursor& console_cursor() {
    static ConsoleCursor& cursor = process_lifetime<ConsoleCursor>();
    return cursor;
}

bool console_output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

void console_write_direct(std::string_view text) { stdout_write(text); }

}  // namespace zvb
