// The order in which standard input's readers get what is held: lines taken whole by
// line readers, bytes taken by readers of keys, lines lent to streams and given back,
// the descriptor's bytes arriving in pieces and its end. Named cases show the rules;
// random interleavings are checked against a reference that follows each input line by
// its identity (how much of it readers took, whether it is out on a loan), so a line
// glued to another, split, put inside another, lost or given twice shows as a
// difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console_keys.h"
#include "platform/held_input.h"

namespace zvb::test {
namespace {

// Drives a HeldInput by words and writes down what each reader got, "|" between:
//   +TEXT    the descriptor gives TEXT          end     the descriptor is at its end
//   L / W    a line read that counts / waits for a last line without a line feed
//   lend     a line read lent to loan n (0, 1, ... in order)
//   give n   loan n gives its line back          keep n  loan n delivered it
//   B / C    a byte / a character taken          H       whether text is held (T or F)
//   all      a whole read
// A read that gets nothing is written "-".
class Script {
public:
    std::string run(const std::vector<std::string>& words) {
        std::string out;
        for (const std::string& w : words) {
            const std::string got = step(w);
            if (got != "\x01") out += (out.empty() ? "" : "|") + got;
        }
        return out;
    }

private:
    std::string step(const std::string& w) {
        if (w[0] == '+') {
            in_.append(w.data() + 1, w.size() - 1);
            return "\x01";
        }
        if (w == "end") {
            ended_ = true;
            return "\x01";
        }
        std::string got;
        HeldInput::Order order;
        size_t searched = 0;
        if (w == "L" || w == "W" || w == "lend") {
            if (!in_.take_line(got, order, searched, ended_, w == "W" ? LastLine::Waits : LastLine::Counts))
                return "-";
            if (w == "lend") {
                loans_.push_back({got, order});
                return "\x01";
            }
            return got;
        }
        if (w == "B" || w == "C") return in_.take_bytes(got, w == "C", ended_) ? got : "-";
        if (w == "H") return in_.has_text(ended_) ? "T" : "F";
        if (w == "all") return in_.take_everything(got, 1 << 20) ? got : "-";
        const size_t n = std::stoul(w.substr(5));
        if (w.compare(0, 5, "give ") == 0) in_.give_back(loans_.at(n).first, loans_.at(n).second);
        return "\x01";
    }

    HeldInput in_;
    bool ended_ = false;
    std::vector<std::pair<std::string, HeldInput::Order>> loans_;
};

TEST(HeldInput, LinesGivenBackStayWholeAndInOrder) {
    const struct {
        const char* name;
        std::vector<std::string> words;
        const char* expected;
    } cases[] = {
        {"given back in reverse", {"+L1\nL2\nL3\n", "lend", "lend", "give 1", "give 0", "L", "L", "L"},
         "L1\n|L2\n|L3\n"},
        {"a line with no line feed given back stays apart",
         {"+L1\nab", "end", "lend", "lend", "give 1", "give 0", "L", "L", "L"}, "L1\n|ab|-"},
        {"behind the rest of a line a key took, at the input's end",
         {"+L1\nL2\nab", "lend", "lend", "keep 0", "B", "give 1", "end", "L", "L", "L"}, "a|b|L2\n|-"},
        {"the same, the key taken at the end", {"+L1\nL2\nab", "end", "lend", "lend", "B", "give 1", "L", "L"},
         "a|b|L2\n"},
        {"the rest of an open line, lent, comes back ahead of lines taken before it",
         {"+L1\nL2\nL3\n", "lend", "B", "lend", "give 0", "give 1", "L", "L", "L"}, "L|2\n|L1\n|L3\n"},
        {"the rest lent and given back first", {"+L1\nL2\nL3\n", "lend", "B", "lend", "give 1", "give 0", "L", "L"},
         "L|2\n|L1\n"},
        {"behind the rest of an open line that is still to come",
         {"+L1\nL", "lend", "B", "give 0", "H", "+2\nL3\n", "L", "L", "L"}, "L|F|2\n|L1\n|L3\n"},
        {"nothing goes in front of a line given back that a key opened",
         {"+L1\nL2\nL3\n", "lend", "lend", "give 0", "B", "give 1", "L", "L", "L"}, "L|1\n|L2\n|L3\n"},
        {"a line given back, taken again and given back keeps its place",
         {"+L1\nL2\nL3\n", "lend", "lend", "give 0", "give 1", "lend", "give 2", "L", "L", "L"},
         "L1\n|L2\n|L3\n"},
        {"a follower takes a line given back, not a half line",
         {"+L1\nab", "lend", "W", "give 0", "W", "W", "+c\n", "W"}, "-|L1\n|-|abc\n"},
        {"a whole read keeps the lines apart", {"+L1\nL2\nab", "end", "lend", "lend", "B", "give 1", "give 0", "all"},
         "a|b\nL1\nL2\n"},
        {"characters come whole from lines given back",
         {"+\xC3\xA9\n\xE2\x82\xAC", "end", "lend", "lend", "give 1", "give 0", "C", "C", "C", "C"},
         "\xC3\xA9|\n|\xE2\x82\xAC|-"},
    };
    for (const auto& c : cases) EXPECT_EQ(Script().run(c.words), c.expected) << c.name;
}

// The reference: the input as lines, each followed by identity. A reader is served from
// the line a reader of bytes has open, else from the lines given back (rests of open
// lines first, each kind in the order first taken), else from the next line never taken.
class Reference {
public:
    explicit Reference(std::string input) : input_(std::move(input)) {
        for (size_t at = 0; at < input_.size();) {
            const size_t nl = input_.find('\n', at);
            const size_t end = nl == std::string::npos ? input_.size() : nl + 1;
            lines_.push_back(Line{at, end - at});
            at = end;
        }
    }
    void arrive(size_t count) { arrived_ = std::min(input_.size(), arrived_ + count); }
    bool all_arrived() const { return arrived_ == input_.size(); }
    void end() { ended_ = true; }
    bool ended() const { return ended_; }

    std::optional<std::string> line(LastLine last, std::optional<size_t>* lent = nullptr) {
        const int t = target();
        if (t < 0) return std::nullopt;
        Line& l = lines_[t];
        const bool whole_held = l.start + l.size <= arrived_;
        const bool has_feed = input_[l.start + l.size - 1] == '\n';
        if (!l.returned && !(whole_held && (has_feed || (ended_ && last == LastLine::Counts))))
            return std::nullopt;
        std::string got = input_.substr(l.start + l.taken, l.size - l.taken);
        touch(l);
        if (pinned_ == t) pinned_ = -1;
        if (lent) {
            l.out = true;
            l.returned = false;
            *lent = static_cast<size_t>(t);
        } else {
            l.taken = l.size;
        }
        return got;
    }
    std::optional<std::string> bytes(bool character) {
        const int t = target();
        if (t < 0) return std::nullopt;
        Line& l = lines_[t];
        const size_t at = l.start + l.taken;
        const size_t want = character ? utf8_sequence_length(static_cast<unsigned char>(input_[at])) : 1;
        const size_t n = std::min(want, available(l));
        touch(l);
        l.taken += n;
        const bool done = l.taken == l.size && (l.returned || input_[at + n - 1] == '\n');
        pinned_ = done ? -1 : t;
        if (!done) l.rest = true;
        return input_.substr(at, n);
    }
    void settle(size_t line, bool delivered) {
        Line& l = lines_[line];
        l.out = false;
        if (delivered) {
            l.taken = l.size;
        } else {
            l.returned = true;
        }
    }
    bool has_text() { return target() >= 0; }
    std::string all() {
        std::string out;
        for (int t; (t = target()) >= 0;) {
            Line& l = lines_[t];
            if (!out.empty() && out.back() != '\n') out += '\n';
            out += input_.substr(l.start + l.taken, available(l));
            l.taken += available(l);
            touch(l);
            if (pinned_ == t) pinned_ = -1;
            l.returned = false;
        }
        return out;
    }
    bool every_line_taken() const {
        return std::all_of(lines_.begin(), lines_.end(), [](const Line& l) { return l.taken == l.size; });
    }

private:
    struct Line {
        size_t start, size;
        size_t taken = 0;       // bytes readers took for good
        bool out = false;       // its rest is out on a loan
        bool returned = false;  // given back, and held again
        bool rest = false;      // a reader of bytes took a part of it
        uint64_t first = 0;     // when a reader first took from it; 0: never
    };

    size_t available(const Line& l) const {
        const size_t end = std::min(l.start + l.size, arrived_);
        return end > l.start + l.taken ? end - (l.start + l.taken) : 0;
    }
    void touch(Line& l) {
        if (l.first == 0) l.first = ++clock_;
    }
    // The line the next reader is served from, or -1 when none can be served now.
    int target() {
        if (pinned_ >= 0) {
            const Line& p = lines_[pinned_];
            if (available(p) > 0) return pinned_;
            if (p.taken < p.size || !ended_) return -1;  // its rest is still to come
            pinned_ = -1;  // the input's last line, ended there
        }
        int best = -1;
        for (size_t i = 0; i < lines_.size(); ++i) {
            const Line& l = lines_[i];
            if (!l.returned || l.out || l.taken == l.size) continue;
            if (best < 0 || std::make_pair(!l.rest, l.first) < std::make_pair(!lines_[best].rest, lines_[best].first))
                best = static_cast<int>(i);
        }
        if (best >= 0) return best;
        for (size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i].first == 0) return available(lines_[i]) > 0 ? static_cast<int>(i) : -1;
        return -1;
    }

    std::string input_;
    std::vector<Line> lines_;
    size_t arrived_ = 0;
    bool ended_ = false;
    int pinned_ = -1;
    uint64_t clock_ = 0;
};

// A random input of a few lines: short texts of one- to three-byte characters, empty
// lines, CR LF ends, and sometimes a last line without a line feed.
std::string random_input(std::mt19937& rng) {
    static const char* const kPieces[] = {"a", "b", "c", "\xC3\xA9", "\xE2\x82\xAC"};
    std::string input;
    const int lines = 1 + static_cast<int>(rng() % 7);
    for (int i = 0; i < lines; ++i) {
        const int chars = static_cast<int>(rng() % 4);
        for (int c = 0; c < chars; ++c) input += kPieces[rng() % 5];
        const bool last = i == lines - 1;
        if (last && chars > 0 && rng() % 3 == 0) break;
        input += rng() % 5 == 0 ? "\r\n" : "\n";
    }
    return input;
}

TEST(HeldInput, AnyInterleavingOfReadersAndLoansGivesTheLinesAsTheReferenceDoes) {
    constexpr int kRuns = 4000, kSteps = 40;
    for (int run = 0; run < kRuns; ++run) {
        std::mt19937 rng(static_cast<uint32_t>(run));
        const std::string input = random_input(rng);
        Reference ref(input);
        HeldInput in;
        size_t given = 0;
        struct Loan {
            std::string bytes;
            HeldInput::Order order;
            size_t line;
        };
        std::vector<Loan> loans;
        std::ostringstream log;
        const auto differ = [&](const char* what, const std::optional<std::string>& expected, bool got_any,
                                const std::string& got) {
            if (expected.has_value() == got_any && (!got_any || *expected == got)) return false;
            ADD_FAILURE() << "run " << run << " input " << testing::PrintToString(input) << "\n"
                          << log.str() << what << ": expected "
                          << (expected ? testing::PrintToString(*expected) : "nothing") << ", got "
                          << (got_any ? testing::PrintToString(got) : "nothing");
            return true;
        };
        bool failed = false;
        for (int s = 0; s < kSteps && !failed; ++s) {
            std::string got;
            HeldInput::Order order;
            size_t searched = 0;
            switch (rng() % 9) {
                case 0:
                    if (!ref.all_arrived()) {
                        const size_t n = std::min<size_t>(1 + rng() % 6, input.size() - given);
                        in.append(input.data() + given, n);
                        ref.arrive(n);
                        given += n;
                        log << "+" << n << " ";
                    } else if (!ref.ended()) {
                        ref.end();
                        log << "end ";
                    }
                    break;
                case 1:
                case 2: {
                    const LastLine last = rng() % 3 == 0 ? LastLine::Waits : LastLine::Counts;
                    const bool got_any = in.take_line(got, order, searched, ref.ended(), last);
                    log << (last == LastLine::Waits ? "W " : "L ");
                    failed = differ("line", ref.line(last), got_any, got);
                    break;
                }
                case 3:
                    if (loans.size() < 3) {
                        std::optional<size_t> line;
                        const bool got_any = in.take_line(got, order, searched, ref.ended(), LastLine::Counts);
                        log << "lend ";
                        failed = differ("lent line", ref.line(LastLine::Counts, &line), got_any, got);
                        if (got_any && !failed) loans.push_back(Loan{got, order, *line});
                    }
                    break;
                case 4:
                case 5:
                    if (!loans.empty()) {
                        const size_t i = rng() % loans.size();
                        const bool delivered = rng() % 3 == 0;
                        if (!delivered) in.give_back(loans[i].bytes, loans[i].order);
                        ref.settle(loans[i].line, delivered);
                        loans.erase(loans.begin() + static_cast<long>(i));
                        log << (delivered ? "keep " : "give ");
                    }
                    break;
                case 6:
                case 7: {
                    const bool character = rng() % 2 == 0;
                    const bool got_any = in.take_bytes(got, character, ref.ended());
                    log << (character ? "C " : "B ");
                    failed = differ("bytes", ref.bytes(character), got_any, got);
                    break;
                }
                default: {
                    log << "H ";
                    const bool held = in.has_text(ref.ended());
                    failed = differ("held", ref.has_text() ? "T" : "F", true, held ? "T" : "F");
                }
            }
        }
        if (failed) return;
        // Every loan settles, the rest arrives and ends, and the input is read out.
        for (const Loan& l : loans) {
            in.give_back(l.bytes, l.order);
            ref.settle(l.line, false);
        }
        in.append(input.data() + given, input.size() - given);
        ref.arrive(input.size());
        ref.end();
        log << "give all, end, read out ";
        if (run % 2 == 0) {
            std::string got;
            const bool got_any = in.take_everything(got, 1 << 20);
            if (differ("whole read", ref.all(), got_any, got)) return;
        } else {
            for (;;) {
                std::string got;
                HeldInput::Order order;
                size_t searched = 0;
                const bool got_any = in.take_line(got, order, searched, true, LastLine::Counts);
                const std::optional<std::string> expected = ref.line(LastLine::Counts);
                if (differ("line", expected, got_any, got)) return;
                if (!got_any) break;
            }
        }
        ASSERT_TRUE(ref.every_line_taken()) << "run " << run;
    }
}

}  // namespace
}  // namespace zvb::test
