// What standard input's readers have not taken yet, in the order they get it.
#include "platform/held_input.h"

#include <algorithm>
#include <utility>

#include "platform/console_keys.h"

namespace zvb {

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr size_t kByteOrderMarkSize = 3;

}  // namespace

void HeldInput::append(const char* data, size_t size) {
    raw_.erase(0, start_);
    start_ = 0;
    raw_.append(data, size);
}

bool HeldInput::mark_told(bool ended) {
    if (!fresh_) return true;
    const size_t n = std::min(raw_held(), kByteOrderMarkSize);
    if (n == 0) return ended;  // nothing to tell by, and at the end nothing to take
    if (raw_.compare(start_, n, kByteOrderMark, n) != 0) {
        fresh_ = false;
        return true;
    }
    if (n == kByteOrderMarkSize) {
        start_ += n;
        fresh_ = false;
        return true;
    }
    if (!ended) return false;
    fresh_ = false;  // a part of a mark, then the end: text
    return true;
}

// An open line from the descriptor leads while its rest is held or may still come; at
// the end of the input with nothing of it left, it has ended there.
HeldInput::Source HeldInput::front(bool ended) {
    if (open_ == Open::Descriptor) {
        if (raw_held() > 0 || !ended) return Source::Descriptor;
        open_ = Open::None;
    }
    return returned_.empty() ? Source::Descriptor : Source::Returned;
}

std::string HeldInput::take_raw(size_t count) {
    std::string out(raw_, start_, count);
    start_ += count;
    fresh_ = false;
    return out;
}

void HeldInput::pop_returned() {
    returned_bytes_ -= returned_.front().bytes.size();
    returned_.pop_front();
}

bool HeldInput::take_line(std::string& line, Order& order, size_t& searched, bool ended, LastLine last) {
    if (!mark_told(ended)) return false;
    if (front(ended) == Source::Returned) {
        line = std::move(returned_.front().bytes);
        order = returned_.front().order;
        returned_.front().bytes.clear();
        returned_bytes_ -= line.size();
        returned_.pop_front();
        open_ = Open::None;
        return true;
    }
    const size_t nl = raw_.find('\n', start_ + searched);
    if (nl != std::string::npos) {
        line = take_raw(nl + 1 - start_);
    } else {
        searched = raw_held();
        if (!ended || last == LastLine::Waits || raw_held() == 0) return false;
        line = take_raw(raw_held());
    }
    order = open_ == Open::Descriptor ? Order{true, open_seq_} : Order{false, ++seq_};
    open_ = Open::None;
    return true;
}

bool HeldInput::take_bytes(std::string& out, bool character, bool ended) {
    if (!mark_told(ended)) return false;
    if (front(ended) == Source::Returned) {
        Line& l = returned_.front();
        const size_t want = character ? utf8_sequence_length(static_cast<unsigned char>(l.bytes[0])) : 1;
        const size_t n = std::min(want, l.bytes.size());
        out.assign(l.bytes, 0, n);
        if (n == l.bytes.size()) {
            pop_returned();
            open_ = Open::None;
        } else {
            l.bytes.erase(0, n);
            returned_bytes_ -= n;
            l.order.rest = true;
            open_ = Open::Returned;
        }
        return true;
    }
    if (raw_held() == 0) return false;
    const size_t want = character ? utf8_sequence_length(static_cast<unsigned char>(raw_[start_])) : 1;
    out = take_raw(std::min(want, raw_held()));
    if (out.back() == '\n') {
        open_ = Open::None;
    } else if (open_ != Open::Descriptor) {
        open_ = Open::Descriptor;
        open_seq_ = ++seq_;
    }
    return true;
}

void HeldInput::give_back(std::string line, Order order) {
    auto place = returned_.begin();
    if (open_ == Open::Returned) ++place;  // the open line keeps the lead
    while (place != returned_.end() && !(order < place->order)) ++place;
    returned_bytes_ += line.size();
    returned_.insert(place, Line{std::move(line), order});
}

bool HeldInput::has_text(bool ended) {
    if (!mark_told(ended)) return false;
    return front(ended) == Source::Returned || raw_held() > 0;
}

bool HeldInput::take_everything(std::string& out, size_t limit) {
    // The open line's rest, the lines given back, then the rest of what the descriptor
    // gave; a line without a line feed is kept apart from what follows it.
    out.clear();
    size_t raw_from = start_;
    const auto add = [&out](const char* data, size_t size) {
        if (size == 0) return;
        if (!out.empty() && out.back() != '\n') out.push_back('\n');
        out.append(data, size);
    };
    if (open_ == Open::Descriptor) {
        const size_t nl = raw_.find('\n', start_);
        raw_from = nl == std::string::npos ? raw_.size() : nl + 1;
        add(raw_.data() + start_, raw_from - start_);
    }
    for (const Line& l : returned_) add(l.bytes.data(), l.bytes.size());
    add(raw_.data() + raw_from, raw_.size() - raw_from);
    if (out.size() > limit) {
        out.resize(limit + 1);
        return false;
    }
    if (!out.empty()) fresh_ = false;
    raw_.clear();
    start_ = 0;
    returned_.clear();
    returned_bytes_ = 0;
    open_ = Open::None;
    return true;
}

}  // namespace zvb
