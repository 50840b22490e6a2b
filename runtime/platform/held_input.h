// What standard input's readers have not taken yet: the bytes read from descriptor 0 and
// the lines readers took and gave back, in the order the next readers get them. Plain
// data, no descriptor and no lock: platform/standard_input.cpp reads the descriptor and
// holds the lock around every call.
//
// Readers take whole lines (INPUT, line files, streams) or bytes (WAITKEY$, INKEY$ on what
// a line read left). A line taken may come back (a stream whose channel closed before it
// handed the line over), and where it goes keeps every line whole and the lines in order:
//
// - The line a reader of bytes has taken a part of (an "open" line) leads until its end
//   is taken: nothing goes in front of its rest, also when that rest is still to come
//   from the descriptor. At the end of the input, a rest without a line feed is the
//   input's last line (a follower waits for its line feed, as for any last line).
// - The rest of an open line that a stream took and gave back leads too: it goes in
//   front of the whole lines given back, the rests among themselves in the order their
//   lines were first taken.
// - Whole lines given back follow, in the order they were first taken, then the bytes
//   the descriptor gave that no one has taken.
//
// Each line given back stays a line of its own: one that has no line feed (the input's
// last line) is never joined to what follows it. A whole read (the rest of the input
// at once) gets the lines in that order, with a line feed put between such a line and
// what follows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace zvb {

// What a line read does with text at the end of the input that has no line feed.
enum class LastLine {
    Counts,  // it is the last line
    Waits,   // it stays for a later read, once its line is complete (a follower)
};

class HeldInput {
public:
    // Where a line taken stands among the lines given back: rests of open lines lead,
    // each kind in the order its lines were first taken (`seq`).
    struct Order {
        bool rest = false;
        uint64_t seq = 0;
        bool operator<(const Order& o) const { return rest != o.rest ? rest : seq < o.seq; }
    };

    // Bytes the descriptor gave, behind those held.
    void append(const char* data, size_t size);

    // For the readers of text, before they take: drops a UTF-8 byte-order mark at the
    // very start of the input. False while too few bytes are held to tell (a part of a
    // mark, or nothing) and the input has not `ended`.
    bool mark_told(bool ended);

    // The next line, its line end included when it has one, and its order. `ended`: the
    // descriptor is at its end (for now), so text without a line feed is the input's last
    // line, taken when `last` counts it. `searched`: how many of the descriptor's held
    // bytes the caller already knows to hold no line feed (kept across calls while
    // nothing is taken). False when no line is held whole.
    bool take_line(std::string& line, Order& order, size_t& searched, bool ended, LastLine last);

    // The next byte, or with `character` the bytes of one UTF-8 sequence (fewer when the
    // line or the bytes held end first). False when none is held.
    bool take_bytes(std::string& out, bool character, bool ended);

    // A line a reader took (as take_line gave it) goes back, to its place by its order.
    void give_back(std::string line, Order order);

    // Whether any text is held for the next reader.
    bool has_text(bool ended);

    // How many bytes are held (lines given back and the descriptor's), without the line
    // feeds a whole read adds.
    size_t size() const { return raw_.size() - start_ + returned_bytes_; }

    // A whole read at the end of the input: everything held, in order. When it is larger
    // than `limit`, `out` gets its first limit + 1 bytes and nothing is taken (false).
    bool take_everything(std::string& out, size_t limit);

private:
    struct Line {
        std::string bytes;
        Order order;
    };
    // Where the next bytes come from.
    enum class Source { Descriptor, Returned };
    // Which line a reader of bytes has taken a part of, whose rest leads.
    enum class Open { None, Descriptor, Returned };

    Source front(bool ended);
    size_t raw_held() const { return raw_.size() - start_; }
    std::string take_raw(size_t count);
    void pop_returned();

    std::string raw_;  // the descriptor's bytes; those from start_ on are not taken
    size_t start_ = 0;
    std::deque<Line> returned_;  // lines given back, in the order they are taken again
    size_t returned_bytes_ = 0;
    Open open_ = Open::None;
    uint64_t open_seq_ = 0;  // with Open::Descriptor: when the open line was first taken
    uint64_t seq_ = 0;       // lines first taken so far
    bool fresh_ = true;      // nothing taken yet: a byte-order mark may lead
};

}  // namespace zvb
