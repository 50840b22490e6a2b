// Closed channels given back once no program can read them: a program alone in the
// process that opens, fills and closes channels without end keeps its memory flat,
// keeps every channel whose id it still holds (in a variable, an array, a map, a
// number of another type, its code, another channel or a running function's frame),
// and keeps them all while a task of its own runs.
#include <gtest/gtest.h>

#include <string>

#include "engine/channel.h"
#include "engine/run_source.h"
#include "engine/vm.h"
#include "unit/engine/heap_in_use.h"

namespace zvb::test {
namespace {

struct ChannelReach : ::testing::Test {
    VM vm;
    std::string out;
    void SetUp() override {
        // The look needs the machine alone in the process.
        ASSERT_EQ(vm_live_machines(), 1u);
        vm.output_sink = [this](std::string_view text) { out.append(text); };
    }
    std::string run(const std::string& source) {
        out.clear();
        run_source(vm, source);
        return out;
    }
    // Ids from here on lie above every number the programs below hold by chance.
    int64_t skip_small_ids() {
        run("FOR I = 1 TO 5000\n  X = CHAN.OPEN(0): CHAN.CLOSE X\nNEXT\nI = 0\nPRINT CHAN.OPEN(0)\n");
        return std::stoll(out) + 1;
    }
};

// 20,000 channels, each closed with a value that nobody receives: without the look
// they would keep about 20 MB.
TEST_F(ChannelReach, ALoopOfChannelsClosedFullKeepsMemoryFlat) {
    run("FOR I = 1 TO 100\n  C = CHAN.OPEN(1): CHAN.SEND C, \"warm\": CHAN.CLOSE C\nNEXT\n");
    const size_t grew = heap_growth([&] {
        run("FOR I = 1 TO 20000\n"
            "  C = CHAN.OPEN(1)\n"
            "  CHAN.SEND C, \"a text long enough to live on the heap\"\n"
            "  CHAN.CLOSE C\n"
            "NEXT\n");
    });
    EXPECT_LT(grew, 3u * 1024 * 1024) << "bytes";
    EXPECT_LT(channels_holding_count(), 2500u);
}

TEST_F(ChannelReach, EveryChannelWhoseIdTheProgramHoldsIsKept) {
    skip_small_ids();
    const std::string program =
        "FUNCTION CHURN(N)\n"
        "  FOR K = 1 TO N\n"
        "    C = CHAN.OPEN(1): CHAN.SEND C, K: CHAN.CLOSE C\n"
        "  NEXT\n"
        "END FUNCTION\n"
        "FUNCTION FILLED(V)\n"
        "  C = CHAN.OPEN(1): CHAN.SEND C, V: CHAN.CLOSE C\n"
        "  RETURN C\n"
        "END FUNCTION\n"
        // Held by a frame: a local of a function that runs while the channels churn.
        "FUNCTION KEEPS_LOCAL()\n"
        "  MINE = FILLED(\"local\")\n"
        "  CHURN(3000)\n"
        "  RETURN CHAN.RECV(MINE)\n"
        "END FUNCTION\n"
        "IN_ARRAY = [0, [FILLED(\"array\")]]\n"
        "IN_MAP = {\"k\": FILLED(\"map\")}\n"
        "AS_FLOAT = FILLED(\"float\") * 1.0\n"
        "INNER = FILLED(\"inside another\")\n"
        "OUTER = FILLED(INNER)\n"
        "INNER = 0\n"
        "AS_TEXT = STR$(FILLED(\"text\"))\n"
        "LOCAL_VALUE = KEEPS_LOCAL()\n"
        "CHURN(3000)\n"
        "PRINT CHAN.RECV(IN_ARRAY[1][0]), CHAN.RECV(IN_MAP[\"k\"]), CHAN.RECV(AS_FLOAT), LOCAL_VALUE\n"
        "PRINT CHAN.RECV(CHAN.RECV(OUTER))\n"
        // An id kept only as text keeps nothing: the channel answers as closed and empty.
        "PRINT CHAN.IS_EOF(CHAN.RECV(VAL(AS_TEXT))), CHAN.LEN(VAL(AS_TEXT))\n";
    EXPECT_EQ(run(program), "array map float local\ninside another\nTRUE 0\n");
}

// A literal id in the code is held by the code: a program may name a channel it knows.
TEST_F(ChannelReach, AnIdWrittenInTheCodeIsKept) {
    const std::string n = std::to_string(skip_small_ids());
    EXPECT_EQ(run("C = CHAN.OPEN(1): CHAN.SEND C, \"named\": CHAN.CLOSE C: C = 0\n"
                  "FOR K = 1 TO 3000\n  D = CHAN.OPEN(1): CHAN.SEND D, K: CHAN.CLOSE D\nNEXT\n"
                  "PRINT CHAN.RECV(" + n + ")\n"),
              "named\n");
}

// While a task of the program runs, its machine holds values on another thread:
// nothing is given back until the task has ended.
TEST_F(ChannelReach, NothingGoesWhileATaskRuns) {
    run("ASYNC FUNCTION WAITER(GO)\n  RETURN CHAN.RECV(GO)\nEND FUNCTION\n"
        "GO = CHAN.OPEN(1)\nT = WAITER(GO)\n"
        "FOR K = 1 TO 3000\n  D = CHAN.OPEN(1): CHAN.SEND D, \"x\": CHAN.CLOSE D\nNEXT\n");
    EXPECT_GE(channels_holding_count(), 3000u);
    EXPECT_EQ(run("CHAN.SEND GO, \"go\"\nPRINT AWAIT(T)\nLAST = CHAN.OPEN(1)\n"), "go\n");
    EXPECT_LT(channels_holding_count(), 100u);
}

}  // namespace
}  // namespace zvb::test
