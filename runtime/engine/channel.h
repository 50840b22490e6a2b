// Channels: thread-safe queues of Values through which code on different threads
// (the main program, ASYNC tasks, file-stream readers) hands values on, and the
// process-wide registry that names them by integer id.
//
// A channel with capacity 0 is a rendezvous: a send returns once a receiver has
// taken that sender's item. Several senders may wait on one rendezvous channel at
// once; each item carries a ticket so that every sender knows whether its own item
// was taken, independently of the others. Closing a rendezvous withdraws the items
// still waiting to be taken, whoever offered them: their senders fail, and nothing is
// received after the close.
//
// A channel that is closed and drained has nothing more to give: the operation that
// leaves it so removes it from the registry, and its memory goes with the last
// operation still holding it. Its id is never given out again and keeps answering as
// a closed, empty channel (see channel_given_back). So does the id of a channel given
// back otherwise: every channel of a host's machine when the host shuts it down
// (channels_release_owner), and a closed channel whose values no program can read any
// more (engine/channel_reach.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/value.h"

namespace zvb {

class Channel;
// Registers the channel under the next id (ids count from 1 across the process), as
// one of `owner`'s (VM::resource_owner).
int64_t channel_register(std::shared_ptr<Channel> ch, uint64_t owner = 0);

class Channel {
public:
    explicit Channel(int64_t capacity) : capacity_(capacity) {}

    // Blocks while a bounded channel is full, or (rendezvous) until this sender's item
    // has been taken. Throws std::runtime_error "CHAN.SEND: channel is closed" (bounded)
    // or "CHAN.SEND: channel closed before delivery" (rendezvous, item not taken); the
    // queue then holds nothing of this send.
    void send(Value v);

    // Blocks while the channel is empty and open. Moves the front item into `out` and
    // returns true, or returns false when the channel is closed and drained.
    bool receive(Value& out);

    // The send of every sender, for one that stops when the channel closes (a
    // file-stream reader): blocks as send does, but answers false instead of raising
    // when the channel closes before the item was queued (bounded) or taken
    // (rendezvous); the queue then holds nothing of this offer.
    bool offer(Value v);

    // Closes once; wakes every waiting sender and receiver. Items queued in a bounded
    // channel stay receivable; a rendezvous's waiting items are withdrawn.
    void close();

    bool closed() const { return closed_.load(std::memory_order_acquire); }
    int64_t capacity() const { return capacity_; }
    size_t size();
    // Calls `visit` with each queued value, under the channel's lock.
    void visit_queue(const std::function<void(const Value&)>& visit);

private:
    friend int64_t channel_register(std::shared_ptr<Channel> ch, uint64_t owner);
    friend void channels_release_owner(uint64_t owner);

    struct Item {
        Value value;
        uint64_t ticket;
    };
    // Rendezvous tickets are taken in the order they were given (receivers take the
    // front); a close withdraws the rest, which stay untaken.
    bool taken(uint64_t ticket) const { return ticket < taken_below_; }
    // Under the lock: whether the channel is now closed and drained for the first
    // time, so that the caller removes it from the registry once the lock is released.
    bool finished_locked();
    // Removes the channel from the registry when `finished` (no lock held).
    void give_back(bool finished) const;
    // Records that the channel of this id was closed while it held values (no lock held).
    static void note_holding(int64_t id);

    std::mutex lock_;
    std::condition_variable not_empty_;
    std::condition_variable not_full_;
    std::deque<Item> queue_;
    const int64_t capacity_;
    std::atomic<bool> closed_{false};
    uint64_t next_ticket_ = 0;
    uint64_t taken_below_ = 0;  // rendezvous: every ticket below this was received
    int64_t id_ = 0;          // its registry id; 0 while unregistered
    uint64_t owner_ = 0;      // VM::resource_owner of the machine that opened it
    bool given_back_ = false;  // removed from the registry (under the lock)
};

// The live channel registered under `id`, or null: for an id never given out, and
// for one whose channel was closed and drained.
std::shared_ptr<Channel> channel_lookup(int64_t id);
// Whether `id` named a channel that was closed and drained since: it answers as a
// closed, empty channel (receives give the end marker, sends fail as closed).
bool channel_given_back(int64_t id);
inline void channel_close(Channel& ch) { ch.close(); }
// Closes every channel of the owner (a host's machine shut down) and gives it back,
// with what it still holds.
void channels_release_owner(uint64_t owner);

// For engine/channel_reach.h: how many closed channels still hold values, and those
// channels by id.
size_t channels_holding_count();
std::vector<std::pair<int64_t, std::shared_ptr<Channel>>> channels_closed_with_values();
// Every channel in the registry but those.
std::vector<std::shared_ptr<Channel>> channels_open_or_empty();
// Gives the channels of these ids back, with what they hold.
void channels_give_back(const std::vector<int64_t>& ids);

// The end-of-stream marker a receive returns for a closed, drained channel: a new
// OBJECT {"__chan_eof__": TRUE}.
Value make_chan_eof_marker();
// True for an OBJECT whose entry "__chan_eof__" is truthy.
bool is_chan_eof(const Value& v);

}  // namespace zvb
