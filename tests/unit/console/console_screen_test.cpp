// The console's screen service: colour attributes as ANSI colours, and the cursor the
// runtime follows through the text it sends to the terminal.
#include <gtest/gtest.h>

#include <vector>

#include "platform/console_screen.h"

namespace zvb {
namespace {

TEST(ConsoleScreen, ConsoleAttributesBecomeAnsiColours) {
    struct Case {
        uint16_t attribute;
        const char* expected;
    };
    const Case cases[] = {
        {0x07, "\x1b[37;40m"},     // grey on black
        {0x1E, "\x1b[93;44m"},     // yellow on blue: red and blue swap places
        {0x01, "\x1b[34;40m"},     // blue
        {0x04, "\x1b[31;40m"},     // red
        {0x0C, "\x1b[91;40m"},     // bright red
        {0x03, "\x1b[36;40m"},     // cyan
        {0x06, "\x1b[33;40m"},     // yellow (brown)
        {0xF0, "\x1b[30;107m"},    // black on bright white
        {0x5D, "\x1b[95;45m"},     // bright magenta on magenta
        {0xFF07, "\x1b[37;40m"},   // bits above the colours change nothing
    };
    for (const Case& c : cases) EXPECT_EQ(ansi_text_attribute(c.attribute), c.expected) << std::hex << c.attribute;
}

TEST(ConsoleScreen, TheCursorFollowsTextAsATerminalWould) {
    struct Case {
        std::vector<const char*> texts;  // sent one after another
        int64_t row, column;
    };
    const Case cases[] = {
        {{}, 1, 1},
        {{"abc"}, 1, 4},
        {{"ab\ncd"}, 2, 3},
        {{"abc\rX"}, 1, 2},
        {{"ab\b\b\b\bc"}, 1, 2},             // backspace stops at column 1
        {{"\t"}, 1, 9},
        {{"abcdefg\tx"}, 1, 10},
        {{"abcdefgh\t"}, 1, 17},
        {{"\xC3\xA9t\xE2\x82\xAC"}, 1, 4},   // three UTF-8 characters
        {{"\x1b[5;10H"}, 5, 10},
        {{"\x1b[5;10f"}, 5, 10},
        {{"\x1b[7H"}, 7, 1},
        {{"xyz\x1b[H"}, 1, 1},
        {{"\x1b[0;0H"}, 1, 1},               // zero counts as one
        {{"\x1b[3;4;9H"}, 3, 4},
        {{"\x1b[", "12;", "3", "H"}, 12, 3},  // a sequence split across writes
        {{"\x1b", "[2;2H"}, 2, 2},
        {{"ab\x1b[0;-3H"}, 1, 3},            // malformed: ignored, as terminals do
        {{"ab\x1b[?25l\x1b[2J\x1b[93;44m\x1b[48;2;1;2;3m"}, 1, 3},  // no movement
        {{"\x1b" "7ab"}, 1, 3},              // a two-byte escape, then text
        {{"a\x07\x7f" "b"}, 1, 3},           // bell and DEL take no room
        {{"\x1b[4;4H\x1b[9\nx"}, 5, 2},      // a line end cancels an open sequence
        {{"\x1b[99999999999;5H"}, 2147483647, 5},
    };
    for (const Case& c : cases) {
        CursorTracker t;
        std::string all;
        for (const char* text : c.texts) {
            t.follow(text);
            all += text;
        }
        SCOPED_TRACE(testing::PrintToString(all));
        EXPECT_EQ(t.row(), c.row);
        EXPECT_EQ(t.column(), c.column);
    }
}

}  // namespace
}  // namespace zvb
