// The text console's screen: the ANSI control sequences of the console builtins, the
// mapping of console colour attributes to ANSI colours, and the cursor position the
// runtime tracks for GETX and GETY.
//
// The terminal cannot be asked for its cursor without reading standard input (which
// would swallow typed keys), so the runtime follows the text it sends to the console
// instead: a CursorTracker reads that text the way a terminal does.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace zvb {

// ESC "[2J" ESC "[H": clear the screen, cursor home.
std::string ansi_clear_screen();
// ESC "[48;2;R;G;Bm": a 24-bit background colour.
std::string ansi_background_rgb(int r, int g, int b);
// ESC "[ROW;COLUMNH", the numbers written as given (1-based for the terminal).
std::string ansi_cursor_to(int32_t row, int32_t column);
// ESC "[?25h" or ESC "[?25l".
std::string ansi_cursor_visible(bool on);
// A console text attribute as an ANSI colour change. The low four bits are the
// foreground, the next four the background; in each, bit 0 is blue, bit 1 green,
// bit 2 red and bit 3 intensity (bright). Higher bits are ignored.
// 0x1E (yellow on blue) gives ESC "[93;44m".
std::string ansi_text_attribute(uint16_t attribute);

// Follows a cursor through text sent to a terminal, from row 1, column 1. What moves
// it: printable characters one column each (a UTF-8 character counts once); LF to
// column 1 of the next row (terminals turn LF into CR LF); CR to column 1; BS one
// column back, not past column 1; TAB to the next tab stop (every 8 columns); the
// cursor-position sequence ESC "[row;colH" (or "f"), missing or zero numbers counting
// as 1. Nothing else moves it: other control characters and other escape sequences
// (colours, clearing, cursor visibility) are passed over, and a malformed sequence
// (LOCATE with negative numbers) is ignored, as terminals ignore it. Lines do not wrap
// at the terminal's width and rows do not stop at its height. A sequence split across
// texts is read as one.
class CursorTracker {
public:
    void follow(std::string_view text);
    int64_t row() const { return row_; }
    int64_t column() const { return column_; }

private:
    enum class State : uint8_t { Text, Escape, Csi };
    void finish_csi(char final_byte);

    int64_t row_ = 1;
    int64_t column_ = 1;
    State state_ = State::Text;
    std::string csi_;  // parameter and intermediate bytes of the sequence being read
};

// The cursor of the process's standard output. The lock guards the tracker; machines
// on several threads may write.
struct ConsoleCursor {
    std::mutex lock;
    CursorTracker tracker;
};
ConsoleCursor& console_cursor();

// Whether standard output is a terminal.
bool console_output_is_terminal();
// Writes straight to standard output, past any output sink (console state such as the
// text colour, which belongs to the terminal and not to the program's text).
void console_write_direct(std::string_view text);

}  // namespace zvb
