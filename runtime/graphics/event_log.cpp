// The drained events and their readers (event_log.h).
#include "graphics/event_log.h"

#include <algorithm>
#include <utility>

namespace zvb {

namespace {

// The text the key builtins give for a key press: the control character of Escape, Return,
// Backspace and Tab, else the key's name ("" for a key without one).
std::string key_text(const WindowEvent& key) {
    switch (key.keycode) {
        case SDLK_ESCAPE:
        case SDLK_RETURN:
        case SDLK_BACKSPACE:
        case SDLK_TAB: return std::string(1, static_cast<char>(key.keycode));
        default: return key.key_name;
    }
}

}  // namespace

unsigned EventLog::readers(const Drained& d, uint32_t kinds) {
    Situation s;
    s.gui_has_keyboard = s.gui_under_pointer = d.gui_kept;
    s.handler_for_kind = handled(d, kinds);
    s.polled = d.polled;
    return readers_of(d.cls, s);
}

uint64_t EventLog::add(const SDL_Event& event, const WindowEvent& record, bool gui_keeps, bool polled) {
    const uint64_t id = next_id_++;
    events_.push_back(Drained{id, event, record, event_class(event), gui_keeps, polled, false, false});
    Drained& d = events_.back();
    // The handlers', should the program have one for its kind when they read; the poll's
    // as it would be without one (the poll asks again when it reads).
    const unsigned without_handlers = readers(d, 0);
    set_readers(d, (without_handlers & kPoll) != 0, (readers(d, ~0u) & kHandlers) != 0);
    if (without_handlers & kKeyBuiltins) {
        if (is_close(d))
            close_for_keys(id);
        else
            latch_key(id, key_text(record));
    }
    trim();
    return id;
}

void EventLog::latch_key(uint64_t id, std::string text) {
    key_ = std::move(text);
    key_id_ = id;
    key_latched_ = true;
}

void EventLog::close_for_keys(uint64_t id) {
    close_latched_ = true;
    close_id_ = id;
    key_latched_ = false;
    key_id_ = 0;
}

uint64_t EventLog::begin_key_wait() {
    const uint64_t begun = key_wait_since_;
    if (key_wait_since_ == 0) key_wait_since_ = next_id_;
    return begun;
}

uint64_t EventLog::end_key_wait(uint64_t begun) {
    key_wait_since_ = begun;
    const uint64_t read = std::exchange(key_read_, 0);
    return read != 0 ? read + 1 : 0;
}

EventLog::KeyTaken EventLog::take_key(bool window_open, bool handlers_take_keys, std::string& text) {
    if (close_latched_) {
        close_latched_ = false;
        key_read_ = close_id_;
        text.assign(1, '\x1b');
        return KeyTaken::CLOSE;
    }
    if (!window_open || !key_latched_) return KeyTaken::NONE;
    Situation s;
    s.waitkey_waits = key_wait_since_ != 0 && key_id_ >= key_wait_since_;
    s.handler_for_kind = handlers_take_keys;
    if (!(readers_of(EventClass::KEY_PRESS, s) & kKeyBuiltins)) return KeyTaken::NONE;
    text = key_;
    key_read_ = key_id_;
    if (Drained* d = find(key_id_)) taken(*d);
    key_latched_ = false;
    key_id_ = 0;
    trim();
    return KeyTaken::KEY;
}

void EventLog::set_readers(Drained& d, bool for_poll, bool for_handlers) {
    const bool was = waiting(d);
    d.for_poll = for_poll;
    d.for_handlers = for_handlers;
    if (is_close(d) || was == waiting(d)) return;
    if (was)
        --waiting_;
    else
        ++waiting_;
}

void EventLog::taken(Drained& d) {
    if (is_close(d)) return;
    set_readers(d, false, false);
    if (key_latched_ && key_id_ == d.id) {
        key_latched_ = false;
        key_id_ = 0;
    }
}

uint64_t EventLog::take_for_handlers(uint32_t kinds, uint64_t before, WindowEvent& out) {
    uint64_t id = 0;
    for (size_t i = handlers_from_; i < events_.size() && events_[i].id < before; ++i) {
        Drained& d = events_[i];
        handlers_from_ = i + 1;
        if (!d.for_handlers) continue;
        set_readers(d, d.for_poll, false);
        // GFX.POLLEVENT's still, when it was; a close goes to the QUIT handler only.
        if (!handled(d, kinds) || !(readers(d, kinds) & kHandlers)) continue;
        id = d.id;
        out = d.record;
        taken(d);
        break;
    }
    trim();
    return id;
}

const SDL_Event* EventLog::next_for_poll(uint32_t handled_kinds) {
    for (; poll_from_ < events_.size(); ++poll_from_) {
        Drained& d = events_[poll_from_];
        if (!d.for_poll) continue;
        // Handlers are never taken away again: what is theirs now stays theirs.
        if (!(readers(d, handled_kinds) & kPoll)) {
            set_readers(d, false, d.for_handlers);
            continue;
        }
        return &d.event;
    }
    return nullptr;
}

uint64_t EventLog::take_for_poll(uint32_t handled_kinds, SDL_Event& out) {
    if (!next_for_poll(handled_kinds)) return 0;
    Drained& d = events_[poll_from_];
    const uint64_t id = d.id;
    out = d.event;
    set_readers(d, false, d.for_handlers);
    taken(d);
    trim();
    return id;
}

bool EventLog::close_waits_after(uint64_t id) const {
    for (auto it = events_.rbegin(); it != events_.rend() && it->id > id; ++it)
        if (is_close(*it) && waiting(*it)) return true;
    return false;
}

void EventLog::new_window() {
    for (Drained& d : events_) set_readers(d, false, d.for_handlers && !is_close(d));
    poll_from_ = events_.size();
    close_latched_ = false;
    trim();
}

void EventLog::closed_on(uint64_t id) {
    for (auto it = events_.rbegin(); it != events_.rend() && it->id > id; ++it) set_readers(*it, false, false);
    if (key_latched_ && key_id_ > id) {
        key_latched_ = false;
        key_id_ = 0;
    }
    trim();
}

EventLog::Drained* EventLog::find(uint64_t id) {
    for (auto it = events_.rbegin(); it != events_.rend() && it->id >= id; ++it)
        if (it->id == id) return &*it;
    return nullptr;
}

void EventLog::trim() {
    // Past the limit the oldest key and mouse events go, unread.
    for (size_t i = 0; waiting_ > kLimit && i < events_.size(); ++i)
        if (!is_close(events_[i])) set_readers(events_[i], false, false);
    auto drop_front = [this] {
        events_.pop_front();
        if (poll_from_ > 0) --poll_from_;
        if (handlers_from_ > 0) --handlers_from_;
    };
    while (!events_.empty() && !waiting(events_.front())) drop_front();
    // Behind a close that waits (a program that never polls keeps it for a poll), what
    // was read is dropped from the middle.
    if (events_.size() <= 2 * kLimit) return;
    const uint64_t poll_id = poll_from_ < events_.size() ? events_[poll_from_].id : next_id_;
    const uint64_t handlers_id = handlers_from_ < events_.size() ? events_[handlers_from_].id : next_id_;
    events_.erase(std::remove_if(events_.begin(), events_.end(), [](const Drained& d) { return !waiting(d); }),
                  events_.end());
    auto index_of = [this](uint64_t id) {
        return static_cast<size_t>(std::find_if(events_.begin(), events_.end(),
                                                [id](const Drained& d) { return d.id >= id; }) -
                                   events_.begin());
    };
    poll_from_ = index_of(poll_id);
    handlers_from_ = index_of(handlers_id);
}

}  // namespace zvb
