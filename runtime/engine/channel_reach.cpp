// Which closed channels a lone program can still read from (see channel_reach.h): a
// walk from the machine's roots through arrays, maps and tensors, which counts every
// whole number it meets as the id it may be, and enters the queue of each channel so
// reached.
#include "engine/channel_reach.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/channel.h"
#include "engine/convert.h"
#include "engine/tasks.h"
#include "engine/vm.h"

namespace zvb {

namespace {

// Fewer closed channels holding values than this are never looked at: a program that
// leaves a few behind pays nothing.
constexpr size_t kFewestToLookAt = 1024;
// A look reads every value the program holds; it comes at most once for every so many
// values it read the last time, so its cost per channel opened stays bounded.
constexpr size_t kValuesReadPerChannel = 64;

// When the next look is due: the number of closed channels holding values. Written
// only by a lone program's machine (the looks' one thread), read by it alone.
std::atomic<size_t> g_next_look{kFewestToLookAt};

class Walk {
public:
    explicit Walk(std::vector<std::pair<int64_t, std::shared_ptr<Channel>>> holding) {
        for (auto& [id, ch] : holding) unreached_.emplace(id, std::move(ch));
    }

    void root(const Value& v) {
        pending_.push_back(&v);
        drain();
    }
    // What waits in the channel, read from copies: no channel's lock is held while
    // another is taken.
    void root_queue(Channel& ch) {
        ch.visit_queue([this](const Value& item) { kept_.push_back(item); });
        for (size_t i = kept_from_; i < kept_.size(); ++i) pending_.push_back(&kept_[i]);
        kept_from_ = kept_.size();
        drain();
    }
    void roots(const std::vector<Value>& values) {
        for (const Value& v : values) root(v);
    }
    void roots_of(const Chunk& chunk) {
        roots(chunk.constants);
        roots(chunk.statics);
    }

    size_t values_read() const { return read_; }
    std::vector<int64_t> unreached_ids() const {
        std::vector<int64_t> out;
        out.reserve(unreached_.size());
        for (const auto& [id, ch] : unreached_) out.push_back(id);
        return out;
    }

private:
    // A whole number is the id it may be: a channel so named is reached, and so is
    // what waits in it.
    void number(int64_t id) {
        auto it = unreached_.find(id);
        if (it == unreached_.end()) return;
        const std::shared_ptr<Channel> ch = std::move(it->second);
        unreached_.erase(it);
        ch->visit_queue([this](const Value& item) { kept_.push_back(item); });
        for (size_t i = kept_from_; i < kept_.size(); ++i) pending_.push_back(&kept_[i]);
        kept_from_ = kept_.size();  // walked by the drain that met the id
    }

    void whole(double x) {
        if (x >= -9223372036854775808.0 && x < 9223372036854775808.0 && x == std::trunc(x))
            number(static_cast<int64_t>(x));
    }

    void drain() {
        while (!pending_.empty()) {
            const Value& v = *pending_.back();
            pending_.pop_back();
            ++read_;
            switch (v.type) {
                case ValueType::BOOLEAN:
                case ValueType::BYTE:
                case ValueType::INT16:
                case ValueType::INT32:
                case ValueType::INT64: number(value_to_int64(v)); break;
                case ValueType::FLOAT16:
                case ValueType::FLOAT32:
                case ValueType::FLOAT64: whole(value_to_double(v)); break;
                case ValueType::ARRAY:
                    if (seen_.insert(v.heap).second)
                        for (const Value& item : v.arr()->items) pending_.push_back(&item);
                    break;
                case ValueType::OBJECT:
                    if (seen_.insert(v.heap).second)
                        for (const ObjectEntry& e : v.obj()->entries) pending_.push_back(&e.value);
                    break;
                case ValueType::TENSOR:
                    if (seen_.insert(v.heap).second) {
                        for (double x : v.tensor()->data) whole(x);
                        read_ += v.tensor()->data.size();
                    }
                    break;
                default: break;
            }
        }
    }

    std::unordered_map<int64_t, std::shared_ptr<Channel>> unreached_;
    std::unordered_set<const HeapObject*> seen_;
    std::vector<const Value*> pending_;
    std::deque<Value> kept_;  // the queued values of the channels reached, held while walked
    size_t kept_from_ = 0;
    size_t read_ = 0;
};

// Whether the machine alone holds what its programs can read: see channel_reach.h.
bool may_look(const VM& vm) {
    return !vm.host_holds_values && vm.run_depth == 1 && vm.native_call_depth == 1 && vm.suspended_frames.empty() &&
           vm_live_machines() == 1 && tasks_all_finished();
}

void walk_machine(const VM& vm, Walk& walk) {
    walk.roots(vm.globals);
    for (size_t i = 0; i < vm.stack_top; ++i) walk.root(vm.stack[i]);
    for (const auto& args : vm.arg_pool) walk.roots(args);
    walk.roots(vm.pending_finalisers);
    walk.roots(vm.stop_snapshot.stack);
    for (const InspectEntry& e : vm.stop_snapshot.inspect) walk.root(e.previous);
    if (vm.stop_snapshot.main_chunk) walk.roots_of(*vm.stop_snapshot.main_chunk);
    for (const auto& f : vm.functions) walk.roots_of(f->chunk);
    for (const auto& f : vm.retired_functions) walk.roots_of(f->chunk);
    for (const CallFrame& frame : vm.frames) walk.roots_of(*frame.chunk);
    for (const auto* frames : vm.suspended_frames)
        for (const CallFrame& frame : *frames) walk.roots_of(*frame.chunk);
}

}  // namespace

void channels_collect_unreachable(VM& vm) {
    if (channels_holding_count() < g_next_look.load(std::memory_order_relaxed) || !may_look(vm)) return;
    Walk walk(channels_closed_with_values());
    walk_machine(vm, walk);
    for (const auto& ch : channels_open_or_empty()) walk.root_queue(*ch);
    tasks_visit_results([&walk](const Value& result) { walk.root(result); });
    const std::vector<int64_t> unreached = walk.unreached_ids();
    channels_give_back(unreached);
    const size_t outlived = channels_holding_count();
    g_next_look.store(std::max({kFewestToLookAt, 2 * outlived, walk.values_read() / kValuesReadPerChannel}),
                      std::memory_order_relaxed);
}

}  // namespace zvb
