// Channels: the CHAN. builtins called directly, the waiting rules under several
// threads (bounded, rendezvous with several senders, close while waiting), FOR EACH
// over a channel, and closed, drained channels given back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include "builtins/system/channels.h"
#include "engine/channel.h"
#include "unit/engine/heap_in_use.h"
#include "unit/progress.h"
#include "vm_test_support.h"

namespace zvb::test {
namespace {

using namespace std::chrono_literals;

// Long enough for a blocked call to have returned if it was going to; failures of
// the waiting rules show up as a timeout here rather than as a hung test.
constexpr auto kSettle = 50ms;
constexpr std::chrono::milliseconds kPatience = kProgressDeadline;

// The machine the bodies are called with; they do not use it, so any thread may
// pass the same one.
VM* g_vm = nullptr;

Value call(const char* name, std::vector<Value> args) {
    VM& vm = *g_vm;
    BuiltinFamily f = channel_builtins();
    for (size_t i = 0; i < f.count; ++i)
        if (std::string(f.rows[i].name) == name) return f.rows[i].body(vm, Args(f.rows[i].name, args));
    throw std::logic_error(std::string("no builtin ") + name);
}

std::string error_of(const char* name, std::vector<Value> args) {
    try {
        call(name, std::move(args));
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

int64_t open_channel(int64_t capacity) { return call("CHAN.OPEN", {I(capacity)}).i; }

struct Channels : ::testing::Test {
    VM vm;
    void SetUp() override { g_vm = &vm; }
    void TearDown() override { g_vm = nullptr; }
};

template <class T>
bool ready(std::future<T>& f, std::chrono::milliseconds within = kSettle) {
    return f.wait_for(within) == std::future_status::ready;
}

TEST_F(Channels, OpenSendReceiveCloseAndInspect) {
    int64_t a = open_channel(2);
    int64_t b = call("CHAN.OPEN", {F(2.9)}).i;
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(show(call("CHAN.CAP", {I(b)})), "INT64:2");
    EXPECT_EQ(error_of("CHAN.OPEN", {I(-1)}), "CHAN.OPEN: capacity must be >= 0");
    EXPECT_EQ(error_of("CHAN.OPEN", {F(-1e300)}), "CHAN.OPEN: capacity must be >= 0");
    EXPECT_EQ(error_of("CHAN.OPEN", {F(std::nan(""))}), "CHAN.OPEN: capacity must be >= 0");
    EXPECT_EQ(open_channel(0), b + 1);  // the failed opens took no id
    // A capacity past the integers holds as many values as any.
    const int64_t vast = call("CHAN.OPEN", {F(1e300)}).i;
    EXPECT_EQ(show(call("CHAN.CAP", {I(vast)})), "INT64:9223372036854775807");
    call("CHAN.SEND", {I(vast), S("fits")});
    EXPECT_EQ(show(call("CHAN.RECV", {I(vast)})), "STRING:fits");

    call("CHAN.SEND", {I(a), S("x")});
    call("CHAN.SEND", {F(static_cast<double>(a)), A({I(1)})});
    EXPECT_EQ(show(call("CHAN.LEN", {I(a)})), "INT64:2");
    EXPECT_EQ(show(call("CHAN.IS_CLOSED", {I(a)})), "BOOLEAN:FALSE");
    call("CHAN.CLOSE", {I(a)});
    call("CHAN.CLOSE", {I(a)});  // harmless
    EXPECT_EQ(show(call("CHAN.IS_CLOSED", {I(a)})), "BOOLEAN:TRUE");
    EXPECT_EQ(error_of("CHAN.SEND", {I(a), I(1)}), "CHAN.SEND: channel is closed");
    // Queued items first, then a new end marker each time.
    EXPECT_EQ(show(call("CHAN.RECV", {I(a)})), "STRING:x");
    EXPECT_EQ(show(call("CHAN.RECV", {I(a)})), "ARRAY:[1]");
    Value marker = call("CHAN.RECV", {I(a)});
    EXPECT_EQ(show(call("CHAN.IS_EOF", {marker})), "BOOLEAN:TRUE");
    EXPECT_NE(marker.heap, call("CHAN.RECV", {I(a)}).heap);
    EXPECT_EQ(show(call("CHAN.IS_EOF", {S("x")})), "BOOLEAN:FALSE");
    EXPECT_EQ(show(call("CHAN.IS_EOF", {M({{"__chan_eof__", I(1)}})})), "BOOLEAN:TRUE");
    EXPECT_EQ(show(call("CHAN.IS_EOF", {M({{"__chan_eof__", I(0)}})})), "BOOLEAN:FALSE");
}

TEST_F(Channels, IdsThatNameNoChannel) {
    EXPECT_EQ(show(call("CHAN.IS_CLOSED", {I(999999)})), "BOOLEAN:TRUE");
    EXPECT_EQ(show(call("CHAN.LEN", {I(999999)})), "INT64:0");
    EXPECT_EQ(show(call("CHAN.CAP", {I(999999)})), "INT64:0");
    EXPECT_EQ(error_of("CHAN.RECV", {I(999999)}), "CHAN.RECV: invalid channel handle 999999");
    EXPECT_EQ(error_of("CHAN.SEND", {I(999999), I(1)}), "CHAN.SEND: invalid channel handle 999999");
    EXPECT_EQ(error_of("CHAN.CLOSE", {S("abc")}), "CHAN.CLOSE: invalid channel handle 0");
}

TEST_F(Channels, ABoundedChannelBlocksTheSenderWhenFull) {
    int64_t ch = open_channel(2);
    call("CHAN.SEND", {I(ch), I(1)});
    call("CHAN.SEND", {I(ch), I(2)});
    auto third = std::async(std::launch::async, [ch] { call("CHAN.SEND", {I(ch), I(3)}); });
    EXPECT_FALSE(ready(third));
    EXPECT_EQ(show(call("CHAN.RECV", {I(ch)})), "INT64:1");
    ASSERT_TRUE(ready(third, kPatience));
    EXPECT_EQ(show(call("CHAN.LEN", {I(ch)})), "INT64:2");
}

TEST_F(Channels, ARendezvousReturnsToEachSenderWhoseItemWasTaken) {
    int64_t ch = open_channel(0);
    std::vector<std::future<void>> senders;
    for (int64_t k = 0; k < 3; ++k)
        senders.push_back(std::async(std::launch::async, [ch, k] { call("CHAN.SEND", {I(ch), I(k)}); }));
    while (call("CHAN.LEN", {I(ch)}).i < 3) std::this_thread::sleep_for(1ms);
    for (auto& s : senders) EXPECT_FALSE(ready(s, 1ms));
    for (int i = 0; i < 3; ++i) {
        // The sender of the item taken returns even though other items still wait.
        int64_t k = call("CHAN.RECV", {I(ch)}).i;
        ASSERT_TRUE(ready(senders[static_cast<size_t>(k)], kPatience)) << "sender " << k;
        EXPECT_EQ(call("CHAN.LEN", {I(ch)}).i, 2 - i);
    }
}

TEST_F(Channels, ClosingWakesEveryWaiter) {
    // Receivers waiting on an empty channel get the end marker.
    int64_t empty = open_channel(1);
    std::vector<std::future<Value>> receivers;
    for (int i = 0; i < 2; ++i)
        receivers.push_back(std::async(std::launch::async, [empty] { return call("CHAN.RECV", {I(empty)}); }));
    EXPECT_FALSE(ready(receivers[0]));
    call("CHAN.CLOSE", {I(empty)});
    for (auto& r : receivers) {
        ASSERT_TRUE(ready(r, kPatience));
        EXPECT_TRUE(is_chan_eof(r.get()));
    }

    // A sender waiting for room fails.
    int64_t full = open_channel(1);
    call("CHAN.SEND", {I(full), I(1)});
    auto blocked = std::async(std::launch::async, [full] { return error_of("CHAN.SEND", {I(full), I(2)}); });
    EXPECT_FALSE(ready(blocked));
    call("CHAN.CLOSE", {I(full)});
    ASSERT_TRUE(ready(blocked, kPatience));
    EXPECT_EQ(blocked.get(), "CHAN.SEND: channel is closed");
    EXPECT_EQ(show(call("CHAN.RECV", {I(full)})), "INT64:1");
}

// Of several rendezvous senders, one whose item was taken before the close returns
// normally; only those whose items were not delivered fail, each taking back its own.
TEST_F(Channels, ClosingARendezvousFailsOnlyTheUndeliveredSenders) {
    int64_t ch = open_channel(0);
    std::vector<std::future<std::string>> senders;
    for (int64_t k = 0; k < 3; ++k)
        senders.push_back(std::async(std::launch::async, [ch, k] { return error_of("CHAN.SEND", {I(ch), I(k)}); }));
    while (call("CHAN.LEN", {I(ch)}).i < 3) std::this_thread::sleep_for(1ms);
    int64_t taken = call("CHAN.RECV", {I(ch)}).i;
    ASSERT_TRUE(ready(senders[static_cast<size_t>(taken)], kPatience));
    call("CHAN.CLOSE", {I(ch)});
    // Withdrawn by the close itself, before their senders wake: none is received.
    EXPECT_EQ(show(call("CHAN.LEN", {I(ch)})), "INT64:0");
    EXPECT_TRUE(is_chan_eof(call("CHAN.RECV", {I(ch)})));
    for (int64_t k = 0; k < 3; ++k) {
        ASSERT_TRUE(ready(senders[static_cast<size_t>(k)], kPatience)) << k;
        EXPECT_EQ(senders[static_cast<size_t>(k)].get(),
                  k == taken ? "no error" : "CHAN.SEND: channel closed before delivery")
            << k;
    }
}

TEST_F(Channels, ManyProducersAndConsumersLoseNothing) {
    constexpr int kProducers = 4, kConsumers = 3, kItems = 500;
    for (int64_t capacity : {0, 3}) {
        int64_t ch = open_channel(capacity);
        std::atomic<int64_t> sum{0}, count{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < kConsumers; ++c)
            threads.emplace_back([&, ch] {
                for (;;) {
                    Value v = call("CHAN.RECV", {I(ch)});
                    if (is_chan_eof(v)) return;
                    sum += v.i;
                    ++count;
                }
            });
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([ch] {
                for (int i = 1; i <= kItems; ++i) call("CHAN.SEND", {I(ch), I(i)});
            });
        for (auto& t : producers) t.join();
        call("CHAN.CLOSE", {I(ch)});
        for (auto& t : threads) t.join();
        EXPECT_EQ(count.load(), kProducers * kItems) << capacity;
        EXPECT_EQ(sum.load(), int64_t{kProducers} * kItems * (kItems + 1) / 2) << capacity;
    }
}

// One string sent to several threads while the sender keeps using it: every side
// holds the same text, whose count changes atomically from the send on (run under the
// thread sanitizer by test.sh).
TEST_F(Channels, AStringSentToManyThreadsStaysCountedRight) {
    constexpr int kReceivers = 4, kCopies = 2000;
    int64_t ch = open_channel(kReceivers);
    Value text = value_from_string("shared text");
    for (int r = 0; r < kReceivers; ++r) call("CHAN.SEND", {I(ch), text});
    std::vector<std::thread> threads;
    for (int r = 0; r < kReceivers; ++r)
        threads.emplace_back([ch] {
            Value got = call("CHAN.RECV", {I(ch)});
            for (int i = 0; i < kCopies; ++i) {
                Value copy = got;
                Value list = value_new_array({copy, got});
            }
        });
    for (int i = 0; i < kCopies; ++i) Value copy = text;
    for (auto& t : threads) t.join();
    EXPECT_EQ(heap_object_count(text.heap), 1);
    EXPECT_EQ(value_text(text), "shared text");
}

TEST_F(Channels, ALoopReceivesUntilTheChannelIsClosedAndDrained) {
    int64_t ch = open_channel(0);
    std::thread producer([ch] {
        for (int i = 1; i <= 5; ++i) call("CHAN.SEND", {I(ch), I(i)});
        call("CHAN.CLOSE", {I(ch)});
    });
    Program p;
    for_each_printing(p, I(ch), S("state passes through"));
    Machine m;
    run(m, p);
    producer.join();
    EXPECT_EQ(m.out, "1,2,3,4,5,end");
    EXPECT_EQ(show(m.vm.globals[m.vm.global_slots.at("ST")]), "STRING:state passes through");

    int64_t closed = open_channel(4);
    call("CHAN.SEND", {I(closed), S("queued")});
    call("CHAN.CLOSE", {I(closed)});
    Program q;
    for_each_printing(q, I(closed), I(0));
    EXPECT_EQ(output_of(q), "queued,end");
    Program drained;
    for_each_printing(drained, I(closed), I(0));
    EXPECT_EQ(output_of(drained), "end");
}

// A closed channel is given back by whichever operation leaves it empty: the close of
// an empty channel, the receive of its last item, the close of a rendezvous with a
// sender's item waiting, a close that wakes a waiting receiver. Its id is not given out again and
// answers as a closed, empty channel.
TEST_F(Channels, AClosedDrainedChannelIsGivenBack) {
    struct Case {
        const char* how;
        std::function<void(int64_t)> finish;
        int64_t capacity;
    };
    const Case cases[] = {
        {"close while empty", [](int64_t ch) { call("CHAN.CLOSE", {I(ch)}); }, 2},
        {"receive the last item",
         [](int64_t ch) {
             call("CHAN.SEND", {I(ch), S("x")});
             call("CHAN.CLOSE", {I(ch)});
             EXPECT_EQ(call("CHAN.LEN", {I(ch)}).i, 1);  // closed but not drained: kept
             EXPECT_EQ(show(call("CHAN.RECV", {I(ch)})), "STRING:x");
         },
         2},
        {"rendezvous send undelivered",
         [](int64_t ch) {
             auto sender = std::async(std::launch::async, [ch] { return error_of("CHAN.SEND", {I(ch), I(1)}); });
             while (call("CHAN.LEN", {I(ch)}).i < 1) std::this_thread::sleep_for(1ms);
             call("CHAN.CLOSE", {I(ch)});
             ASSERT_TRUE(ready(sender, kPatience));
             EXPECT_EQ(sender.get(), "CHAN.SEND: channel closed before delivery");
         },
         0},
        {"rendezvous offer undelivered (a file stream's send)",
         [](int64_t ch) {
             std::shared_ptr<Channel> channel = channel_lookup(ch);
             auto offer = std::async(std::launch::async, [channel] { return channel->offer(S("line")); });
             while (channel->size() < 1) std::this_thread::sleep_for(1ms);
             channel->close();
             ASSERT_TRUE(ready(offer, kPatience));
             EXPECT_FALSE(offer.get());
         },
         0},
        {"receiver waiting at the close",
         [](int64_t ch) {
             auto receiver = std::async(std::launch::async, [ch] { return call("CHAN.RECV", {I(ch)}); });
             EXPECT_FALSE(ready(receiver));
             call("CHAN.CLOSE", {I(ch)});
             ASSERT_TRUE(ready(receiver, kPatience));
             EXPECT_TRUE(is_chan_eof(receiver.get()));
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const int64_t ch = open_channel(c.capacity);
        std::weak_ptr<Channel> held = channel_lookup(ch);
        c.finish(ch);
        EXPECT_TRUE(held.expired());
        EXPECT_TRUE(is_chan_eof(call("CHAN.RECV", {I(ch)})));
        EXPECT_EQ(show(call("CHAN.IS_CLOSED", {I(ch)})), "BOOLEAN:TRUE");
        EXPECT_EQ(show(call("CHAN.LEN", {I(ch)})), "INT64:0");
        EXPECT_EQ(show(call("CHAN.CAP", {I(ch)})), "INT64:0");
        EXPECT_EQ(show(call("CHAN.CLOSE", {I(ch)})), "NONE:NONE");
        EXPECT_EQ(error_of("CHAN.SEND", {I(ch), I(1)}), "CHAN.SEND: channel is closed");
        EXPECT_GT(open_channel(1), ch);
    }
}

TEST_F(Channels, TenThousandChannelsUsedAndClosedLeaveMemoryFlat) {
    auto round = [] {
        const int64_t ch = open_channel(1);
        call("CHAN.SEND", {I(ch), S("a text long enough to live on the heap")});
        call("CHAN.RECV", {I(ch)});
        call("CHAN.CLOSE", {I(ch)});
        EXPECT_TRUE(is_chan_eof(call("CHAN.RECV", {I(ch)})));
        return ch;
    };
    const int64_t first = round() + 1;
    int64_t last = 0;
    const size_t grew = heap_growth([&] {
        for (int i = 0; i < 10000; ++i) last = round();
    });
    int64_t live = 0;
    for (int64_t ch = first; ch <= last; ++ch) live += channel_lookup(ch) != nullptr;
    EXPECT_EQ(live, 0);
    EXPECT_LT(grew, 512u * 1024) << "bytes";  // about 9 MB when every channel stays
}

}  // namespace
}  // namespace zvb::test
