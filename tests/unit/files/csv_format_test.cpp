// The table format: how text splits into rows and cells, and that whatever cells the
// writer is given come back whole from the reader.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "builtins/system/csv_format.h"

namespace zvb {
namespace {

// Rows as "[cell|cell][cell]", line feeds shown as "\n" and carriage returns as "\r".
std::string render(const std::vector<CsvRow>& rows) {
    std::string out;
    for (const CsvRow& row : rows) {
        out += '[';
        for (size_t i = 0; i < row.size(); ++i) {
            if (i > 0) out += '|';
            for (char c : row[i]) out += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
        }
        out += ']';
    }
    return out;
}

TEST(CsvFormat, SplitsRowsAndCells) {
    struct Case {
        const char* text;
        const char* delimiter;
        const char* rows;
    } cases[] = {
        {"a,b,c\n1,2.5,x", ",", "[a|b|c][1|2.5|x]"},
        {"a,b\r\nc,d\r\n", ",", "[a|b][c|d]"},                  // CR LF ends a row; no row after the last
        {"a\n\nb", ",", "[a][][b]"},                            // an empty line is one empty cell
        {",,", ",", "[||]"},                                    // N delimiters, N + 1 cells
        {"\"a,b\",c", ",", "[a,b|c]"},                          // quotes protect the delimiter
        {"\"say \"\"hi\"\"\"", ",", "[say \"hi\"]"},            // doubled quotes
        {"\"two\nlines\",x\ny", ",", "[two\\nlines|x][y]"},     // and line breaks
        {"\"keep\r\",x\r\n", ",", "[keep\\r|x]"},               // a quoted CR stays
        {"\"x\"", ",", "[x]"},
        {"\"\"", ",", "[]"},
        {"\"", ",", "[]"},                                      // never closed: runs to the end,
        {"\"open,a\nb", ",", "[open,a\\nb]"},                     // as Python's csv reads it
        {"x,\"a\"\"b\nc\r\n", ",", "[x|a\"b\\nc\\r\\n]"},
        {"a\"b\",c", ",", "[a\"b\"|c]"},                        // a quote inside a cell is text
        {"\"q\"tail,z", ",", "[qtail|z]"},                      // text after the closing quote is kept
        {"a::b::c", "::", "[a|b|c]"},
        {"a:::b", "::", "[a|:b]"},
        {"\xEF\xBB\xBF" "a,b\n\xEF\xBB\xBF" "c", ",", "[a|b][\xEF\xBB\xBF" "c]"},  // a mark only at the start
        {"", ",", ""},
        {"x\r", ",", "[x]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(render(csv_parse(c.text, c.delimiter)), c.rows);
    }
    EXPECT_EQ(render(csv_parse("\"a\nb\",c\nd", ",", 1)), "[a\\nb|c]");  // the first row only
}

TEST(CsvFormat, DelimitersThatCannotBeReadBackAreRefused) {
    for (const char* bad : {"", "\"", "\n", "a\r", "x\"y"}) EXPECT_FALSE(csv_delimiter_valid(bad)) << bad;
    for (const char* good : {",", ";", "\t", "::", " | "}) EXPECT_TRUE(csv_delimiter_valid(good)) << good;
}

TEST(CsvFormat, WritesQuotedOnlyWhatNeedsIt) {
    EXPECT_EQ(csv_cell_text("plain", ","), "plain");
    EXPECT_EQ(csv_cell_text("a;b", ","), "a;b");
    EXPECT_EQ(csv_cell_text("a;b", ";"), "\"a;b\"");
    EXPECT_EQ(csv_cell_text("say \"hi\"", ";"), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(csv_cell_text("a\nb", ","), "\"a\nb\"");
    EXPECT_EQ(csv_cell_text("\xEF\xBB\xBFx", ","), "\"\xEF\xBB\xBFx\"");
    EXPECT_EQ(csv_cell_text("c:", "::"), "\"c:\"");  // "c:" + "::" would read as "c" and ":"
    EXPECT_EQ(csv_cell_text(":c", "::"), ":c");
    EXPECT_EQ(csv_format_rows({{"a", "b"}, {""}}, ","), "a,b\r\n\r\n");
}

// Random tables of awkward cells, written and read back, are unchanged.
TEST(CsvFormat, WhatTheWriterWritesTheReaderReads) {
    const char* pieces[] = {"a", "1", ":", "|", " |", " ", ",", ";", "::", "\"", "\"\"", "\n", "\r", "\r\n", "\xC3\xA9", "\xEF\xBB\xBF"};
    std::mt19937 rng(17);
    for (const char* delimiter : {",", ";", "::", "\t", " | "}) {
        for (int round = 0; round < 200; ++round) {
            std::vector<CsvRow> table(1 + rng() % 4);
            for (CsvRow& row : table) {
                row.resize(1 + rng() % 4);
                for (std::string& cell : row)
                    for (int k = rng() % 4; k > 0; --k) cell += pieces[rng() % (sizeof pieces / sizeof *pieces)];
            }
            std::string text = csv_format_rows(table, delimiter);
            ASSERT_EQ(render(csv_parse(text, delimiter)), render(table)) << delimiter << " " << text;
        }
    }
}

}  // namespace
}  // namespace zvb
