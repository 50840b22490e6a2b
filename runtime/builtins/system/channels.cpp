// Channel builtins over the engine's channels (engine/channel.h), which hold the
// blocking rules. A channel argument is read as an integer: anything that is no
// number names no channel. Sending and receiving block the calling machine's thread
// only. What is sent is a deep copy (engine/value_copy.h), so the threads on the two
// ends never share an array or map.
#include "builtins/system/channels.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "engine/channel.h"
#include "engine/channel_reach.h"
#include "engine/value_copy.h"

namespace zvb {

namespace {

// The channel named by argument 0, or null for one that was closed and drained (and
// so given back); `op` names the builtin in the error for an id that names no channel.
std::shared_ptr<Channel> channel_arg(const Args& a, const char* op) {
    int64_t id = a.integer(0);
    std::shared_ptr<Channel> ch = channel_lookup(id);
    if (!ch && !channel_given_back(id))
        throw std::runtime_error(std::string(op) + ": invalid channel handle " + std::to_string(id));
    return ch;
}

// A capacity beyond the integers (1E300) holds as many values as any: no bound is ever
// reached. NaN is no capacity at all. A new channel is where closed channels that no
// program can read any more are given back (engine/channel_reach.h).
Value open_body(VM& vm, Args a) {
    const double wanted = a.num(0);
    if (!(wanted >= 0)) throw std::runtime_error("CHAN.OPEN: capacity must be >= 0");
    const int64_t capacity =
        wanted < 9223372036854775808.0 ? a.integer(0) : std::numeric_limits<int64_t>::max();
    channels_collect_unreachable(vm);
    return value_from_int64(channel_register(std::make_shared<Channel>(capacity), vm_resource_owner(vm)));
}

// The receiver gets a copy: no array or map is shared between threads.
Value send_body(VM&, Args a) {
    std::shared_ptr<Channel> ch = channel_arg(a, "CHAN.SEND");
    if (!ch) throw std::runtime_error("CHAN.SEND: channel is closed");
    ch->send(value_deep_copy(a[1]));
    return Value();
}

Value recv_body(VM&, Args a) {
    std::shared_ptr<Channel> ch = channel_arg(a, "CHAN.RECV");
    Value item;
    if (!ch || !ch->receive(item)) return make_chan_eof_marker();
    return item;
}

Value close_body(VM&, Args a) {
    if (std::shared_ptr<Channel> ch = channel_arg(a, "CHAN.CLOSE")) channel_close(*ch);
    return Value();
}

Value is_eof_body(VM&, Args a) { return value_from_bool(is_chan_eof(a[0])); }

// Inspection of an id that names no channel answers neutrally: closed, empty, no room;
// so does a channel that was closed and drained.
Value is_closed_body(VM&, Args a) {
    std::shared_ptr<Channel> ch = channel_lookup(a.integer(0));
    return value_from_bool(!ch || ch->closed());
}

Value len_body(VM&, Args a) {
    std::shared_ptr<Channel> ch = channel_lookup(a.integer(0));
    return value_from_int64(ch ? static_cast<int64_t>(ch->size()) : 0);
}

Value cap_body(VM&, Args a) {
    std::shared_ptr<Channel> ch = channel_lookup(a.integer(0));
    return value_from_int64(ch ? ch->capacity() : 0);
}

constexpr BuiltinRow kRows[] = {
    {"CHAN.OPEN", 1, 1, open_body},         {"CHAN.SEND", 2, 2, send_body},
    {"CHAN.RECV", 1, 1, recv_body},         {"CHAN.CLOSE", 1, 1, close_body},
    {"CHAN.IS_EOF", 1, 1, is_eof_body},     {"CHAN.IS_CLOSED", 1, 1, is_closed_body},
    {"CHAN.LEN", 1, 1, len_body},           {"CHAN.CAP", 1, 1, cap_body},
};

}  // namespace

BuiltinFamily channel_builtins() { return family_of(kRows); }

}  // namespace zvb
