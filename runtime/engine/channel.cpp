// Channel queues, their blocking rules, and the channel registry.
#include "engine/channel.h"

#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/convert.h"

namespace zvb {

void Channel::send(Value v) {
    if (offer(std::move(v))) return;
    throw std::runtime_error(capacity_ > 0 ? "CHAN.SEND: channel is closed"
                                           : "CHAN.SEND: channel closed before delivery");
}

// Every sender's road. `v` is released after the lock, like every value leaving the
// queue: a parameter outlives the function's locals.
bool Channel::offer(Value v) {
    std::unique_lock<std::mutex> lk(lock_);
    if (capacity_ > 0) {
        not_full_.wait(lk, [&] { return closed() || static_cast<int64_t>(queue_.size()) < capacity_; });
        if (closed()) return false;
        queue_.push_back(Item{std::move(v), 0});
        not_empty_.notify_one();
        return true;
    }
    if (closed()) return false;
    const uint64_t ticket = next_ticket_++;
    queue_.push_back(Item{std::move(v), ticket});
    not_empty_.notify_one();
    not_full_.wait(lk, [&] { return taken(ticket) || closed(); });
    return taken(ticket);
}

bool Channel::receive(Value& out) {
    Value item;
    bool finished = false;
    {
        std::unique_lock<std::mutex> lk(lock_);
        not_empty_.wait(lk, [&] { return !queue_.empty() || closed(); });
        if (queue_.empty()) return false;
        item = std::move(queue_.front().value);
        if (capacity_ == 0) taken_below_ = queue_.front().ticket + 1;
        queue_.pop_front();
        // Rendezvous senders each wait for their own item: wake them all so that the
        // one whose item this was is among them. A bounded channel freed one place.
        if (capacity_ == 0)
            not_full_.notify_all();
        else
            not_full_.notify_one();
        finished = finished_locked();  // the last item of a closed channel
    }
    give_back(finished);
    // The old value of `out` is released outside the channel's lock.
    out = std::move(item);
    return true;
}

void Channel::close() {
    bool finished = false, holding = false;
    std::deque<Item> withdrawn;  // released after the lock
    {
        std::lock_guard<std::mutex> lk(lock_);
        if (closed_.exchange(true, std::memory_order_acq_rel)) return;
        // A rendezvous queue holds only items whose senders still wait for a receiver:
        // none of them is delivered now, so none stays to be received after the close.
        if (capacity_ == 0) withdrawn.swap(queue_);
        finished = finished_locked();
        holding = !finished && !given_back_ && id_ != 0;
    }
    not_empty_.notify_all();
    not_full_.notify_all();
    give_back(finished);
    if (holding) note_holding(id_);
}

size_t Channel::size() {
    std::lock_guard<std::mutex> lk(lock_);
    return queue_.size();
}

void Channel::visit_queue(const std::function<void(const Value&)>& visit) {
    std::lock_guard<std::mutex> lk(lock_);
    for (const Item& item : queue_) visit(item.value);
}

namespace {

// The live channels by id. Every id below `next_id` was given to a channel, so one
// that is not here was given back: that takes no memory per channel. `holding` names
// the channels closed while they held values, until they are drained or given back.
struct ChannelRegistry {
    std::mutex lock;
    std::unordered_map<int64_t, std::shared_ptr<Channel>> channels;
    std::unordered_set<int64_t> holding;
    int64_t next_id = 1;
};

// Created on first use and never destroyed, like the task registry: detached task
// and reader threads may still use channels while the process exits.
ChannelRegistry& registry() {
    static ChannelRegistry* r = new ChannelRegistry();
    return *r;
}

}  // namespace

bool Channel::finished_locked() {
    if (given_back_ || id_ == 0 || !closed() || !queue_.empty()) return false;
    given_back_ = true;
    return true;
}

void Channel::give_back(bool finished) const {
    if (!finished) return;
    // Moved out under the registry's lock, dropped after it: the operation that called
    // this still holds a share, the last holder frees the channel.
    std::shared_ptr<Channel> entry;
    ChannelRegistry& r = registry();
    std::lock_guard<std::mutex> lk(r.lock);
    r.holding.erase(id_);
    auto it = r.channels.find(id_);
    if (it == r.channels.end()) return;
    entry = std::move(it->second);
    r.channels.erase(it);
}

void Channel::note_holding(int64_t id) {
    ChannelRegistry& r = registry();
    std::lock_guard<std::mutex> lk(r.lock);
    if (r.channels.count(id)) r.holding.insert(id);
}

int64_t channel_register(std::shared_ptr<Channel> ch, uint64_t owner) {
    ChannelRegistry& r = registry();
    std::lock_guard<std::mutex> lk(r.lock);
    const int64_t id = r.next_id++;
    ch->id_ = id;
    ch->owner_ = owner;
    r.channels.emplace(id, std::move(ch));
    return id;
}

namespace {

// Takes the channels of these ids out of the registry (under its lock); they are
// closed and released by the caller, after the lock.
std::vector<std::shared_ptr<Channel>> take_out(ChannelRegistry& r, const std::vector<int64_t>& ids) {
    std::vector<std::shared_ptr<Channel>> out;
    for (int64_t id : ids) {
        r.holding.erase(id);
        auto it = r.channels.find(id);
        if (it == r.channels.end()) continue;
        out.push_back(std::move(it->second));
        r.channels.erase(it);
    }
    return out;
}

}  // namespace

// Closing withdraws what waits in a rendezvous and wakes every waiter; what a bounded
// channel held goes with the last share of it, after the registry's lock.
void channels_release_owner(uint64_t owner) {
    std::vector<std::shared_ptr<Channel>> released;
    {
        ChannelRegistry& r = registry();
        std::lock_guard<std::mutex> lk(r.lock);
        std::vector<int64_t> ids;
        for (const auto& [id, ch] : r.channels)
            if (ch->owner_ == owner) ids.push_back(id);
        released = take_out(r, ids);
    }
    for (const auto& ch : released) ch->close();
}

size_t channels_holding_count() {
    ChannelRegistry& r = registry();
    std::lock_guard<std::mutex> lk(r.lock);
    return r.holding.size();
}

std::vector<std::pair<int64_t, std::shared_ptr<Channel>>> channels_closed_with_values() {
    std::vector<std::pair<int64_t, std::shared_ptr<Channel>>> out;
    ChannelRegistry& r = registry();
    std::lock_guard<std::mutex> lk(r.lock);
    out.reserve(r.holding.size());
    for (int64_t id : r.holding) out.emplace_back(id, r.channels.at(id));
    return out;
}

std::vector<std::shared_ptr<Channel>> channels_open_or_empty() {
    std::vector<std::shared_ptr<Channel>> out;
    ChannelRegistry& r = registry();
    std::lock_guard<std::mutex> lk(r.lock);
    for (const auto& [id, ch] : r.channels)
        if (!r.holding.count(id)) out.push_back(ch);
    return out;
}

void channels_give_back(const std::vector<int64_t>& ids) {
    std::vector<std::shared_ptr<Channel>> released;
    {
        ChannelRegistry& r = registry();
        std::lock_guard<std::mutex> lk(r.lock);
        released = take_out(r, ids);
    }
}

std::shared_ptr<Channel> channel_lookup(int64_t id) {
    ChannelRegistry& r = registry();
    std::lock_guard<std::mutex> lk(r.lock);
    auto it = r.channels.find(id);
    return it == r.channels.end() ? nullptr : it->second;
}

bool channel_given_back(int64_t id) {
    ChannelRegistry& r = registry();
    std::lock_guard<std::mutex> lk(r.lock);
    return id >= 1 && id < r.next_id && r.channels.count(id) == 0;
}

Value make_chan_eof_marker() {
    Value m = value_new_object();
    object_set(m.obj(), "__chan_eof__", value_from_bool(true));
    return m;
}

bool is_chan_eof(const Value& v) {
    if (v.type != ValueType::OBJECT) return false;
    const Value* e = object_find(value_as_object(v), "__chan_eof__");
    return e && value_truthy(*e);
}

}  // namespace zvb
