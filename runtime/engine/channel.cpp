// Channel queues, their blocking rules, and the channel registry.
#include "engine/channel.h"

#include <map>
#include <stdexcept>
#include <utility>

#include "engine/convert.h"

namespace zvb {

void Channel::send(Value v) {
    std::unique_lock<std::mutex> lk(lock_);
    if (capacity_ > 0) {
        not_full_.wait(lk, [&] { return closed() || static_cast<int64_t>(queue_.size()) < capacity_; });
        if (closed()) throw std::runtime_error("CHAN.SEND: channel is closed");
        queue_.push_back(Item{std::move(v), 0});
        not_empty_.notify_one();
        return;
    }
    const uint64_t ticket = next_ticket_++;
    queue_.push_back(Item{std::move(v), ticket});
    not_empty_.notify_one();
    not_full_.wait(lk, [&] { return taken(ticket) || closed(); });
    if (taken(ticket)) return;
    Value undelivered;  // released after the lock, like every value leaving the queue
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->ticket == ticket) {
            undelivered = std::move(it->value);
            queue_.erase(it);
            break;
        }
    }
    lk.unlock();
    throw std::runtime_error("CHAN.SEND: channel closed before delivery");
}

bool Channel::offer(Value v) {
    std::unique_lock<std::mutex> lk(lock_);
    if (capacity_ > 0)
        not_full_.wait(lk, [&] { return closed() || static_cast<int64_t>(queue_.size()) < capacity_; });
    if (closed()) return false;
    const uint64_t ticket = capacity_ == 0 ? next_ticket_++ : 0;
    queue_.push_back(Item{std::move(v), ticket});
    not_empty_.notify_one();
    if (capacity_ > 0) return true;
    not_full_.wait(lk, [&] { return taken(ticket) || closed(); });
    return taken(ticket);
}

bool Channel::receive(Value& out) {
    Value item;
    {
        std::unique_lock<std::mutex> lk(lock_);
        not_empty_.wait(lk, [&] { return !queue_.empty() || closed(); });
        if (queue_.empty()) return false;
        item = std::move(queue_.front().value);
        queue_.pop_front();
        // Rendezvous senders each wait for their own item: wake them all so that the
        // one whose item this was is among them. A bounded channel freed one place.
        if (capacity_ == 0)
            not_full_.notify_all();
        else
            not_full_.notify_one();
    }
    // The old value of `out` is released outside the channel's lock.
    out = std::move(item);
    return true;
}

void Channel::close() {
    {
        std::lock_guard<std::mutex> lk(lock_);
        if (closed_.exchange(true, std::memory_order_acq_rel)) return;
    }
    not_empty_.notify_all();
    not_full_.notify_all();
}

size_t Channel::size() {
    std::lock_guard<std::mutex> lk(lock_);
    return queue_.size();
}

namespace {

struct ChannelRegistry {
    std::mutex lock;
    std::map<int64_t, std::shared_ptr<Channel>> channels;
    std::atomic<int64_t> next_id{1};
};

// Created on first use and never destroyed, like the task registry: channels live for
// the life of the process, and detached task threads may still send while it exits.
ChannelRegistry& registry() {
    static ChannelRegistry* r = new ChannelRegistry();
    return *r;
}

}  // namespace

int64_t channel_register(std::shared_ptr<Channel> ch) {
    ChannelRegistry& r = registry();
    int64_t id = r.next_id.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lk(r.lock);
    r.channels.emplace(id, std::move(ch));
    return id;
}

std::shared_ptr<Channel> channel_lookup(int64_t id) {
    ChannelRegistry& r = registry();
    std::lock_guard<std::mutex> lk(r.lock);
    auto it = r.channels.find(id);
    return it == r.channels.end() ? nullptr : it->second;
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
