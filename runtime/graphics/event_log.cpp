// The drained events and their readers (event_log.h).
#include "graphics/event_log.h"

#include <algorithm>
#include <utility>

namespace zvb {

uint64_t EventLog::add(const SDL_Event& event, const WindowEvent& record, bool for_poll) {
    const Drained d{next_id_++, event, record, for_poll, true};
    size_t at = events_.size();
    // Before the close requests still waiting: they are read last.
    if (!is_close(d))
        while (at > 0 && is_close(events_[at - 1]) && waiting(events_[at - 1])) --at;
    events_.insert(events_.begin() + static_cast<std::ptrdiff_t>(at), d);
    poll_from_ = std::min(poll_from_, at);
    handlers_from_ = std::min(handlers_from_, at);
    trim();
    return d.id;
}

void EventLog::latch_key(uint64_t id, std::string text) {
    key_ = std::move(text);
    key_id_ = id;
    key_latched_ = true;
}

void EventLog::close_for_keys() {
    close_latched_ = true;
    key_latched_ = false;
    key_id_ = 0;
}

std::string EventLog::take_key(bool keys) {
    if (close_latched_) {
        close_latched_ = false;
        return std::string(1, '\x1b');
    }
    if (!keys || !key_latched_) return std::string();
    if (Drained* d = find(key_id_)) {
        taken(*d);
        trim();
    }
    key_latched_ = false;
    key_id_ = 0;
    return key_;
}

void EventLog::taken(Drained& d) {
    if (is_close(d)) return;
    d.for_poll = false;
    d.for_handlers = false;
    if (key_latched_ && key_id_ == d.id) {
        key_latched_ = false;
        key_id_ = 0;
    }
}

bool EventLog::take_for_handlers(uint32_t kinds, WindowEvent& out) {
    for (size_t i = handlers_from_; i < events_.size(); ++i) {
        Drained& d = events_[i];
        handlers_from_ = i + 1;
        if (!d.for_handlers) continue;
        d.for_handlers = false;
        if (d.record.kind == WindowEventKind::OTHER || !(kinds & window_event_bit(d.record.kind))) continue;
        taken(d);
        out = d.record;
        trim();
        return true;
    }
    trim();
    return false;
}

const SDL_Event* EventLog::next_for_poll() {
    for (; poll_from_ < events_.size(); ++poll_from_)
        if (events_[poll_from_].for_poll) return &events_[poll_from_].event;
    return nullptr;
}

SDL_Event EventLog::take_for_poll() {
    SDL_Event e{};
    if (!next_for_poll()) return e;
    Drained& d = events_[poll_from_];
    e = d.event;
    d.for_poll = false;
    taken(d);
    trim();
    return e;
}

void EventLog::new_window() {
    for (Drained& d : events_) {
        d.for_poll = false;
        if (is_close(d)) d.for_handlers = false;
    }
    poll_from_ = events_.size();
    close_latched_ = false;
    trim();
}

EventLog::Drained* EventLog::find(uint64_t id) {
    for (auto it = events_.rbegin(); it != events_.rend(); ++it)
        if (it->id == id) return &*it;
    return nullptr;
}

void EventLog::trim() {
    while (!events_.empty() && (!waiting(events_.front()) || events_.size() > kLimit)) {
        events_.pop_front();
        if (poll_from_ > 0) --poll_from_;
        if (handlers_from_ > 0) --handlers_from_;
    }
}

}  // namespace zvb
