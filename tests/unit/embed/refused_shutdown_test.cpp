// A shutdown refused inside a run belongs to the host code that asked for it: a C++ host
// function that throws after asking takes the refusal with it, and the calls that follow
// on the handle know nothing of it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "api/zvb_embed.h"

namespace zvb::test {
namespace {

int64_t shut_down_and_throw(EmbedHandle* h, int32_t, const int64_t*, void*) {
    zvb_embed_shutdown(h);
    throw std::runtime_error("the host gives up");
}

int64_t one(EmbedHandle* h, int32_t, const int64_t*, void*) { return zvb_embed_make_int(h, 1); }

void shut_down_at_stop_and_throw(EmbedHandle* h, int32_t, const char*, void*) {
    zvb_embed_debug_continue(h);
    zvb_embed_shutdown(h);
    throw std::runtime_error("the hook gives up");
}

TEST(RefusedShutdown, GoesWithHostCodeThatThrows) {
    EmbedHandle* h = zvb_embed_init();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(zvb_embed_register_native(h, "HOST.GIVE_UP", 0, 0, shut_down_and_throw, nullptr), 1);
    ASSERT_EQ(zvb_embed_register_native(h, "HOST.ONE", 0, 0, one, nullptr), 1);
    EXPECT_EQ(zvb_embed_call(h, "HOST.GIVE_UP", nullptr, 0), 0);
    EXPECT_STREQ(zvb_embed_last_error(h), "the host gives up");
    const int64_t r = zvb_embed_call(h, "HOST.ONE", nullptr, 0);
    EXPECT_EQ(zvb_embed_value_int(h, r), 1);
    EXPECT_EQ(zvb_embed_last_error(h), nullptr);
    zvb_embed_value_release(h, r);

    zvb_embed_debug_set_hook(h, shut_down_at_stop_and_throw, nullptr);
    zvb_embed_debug_set_breakpoint(h, 1);
    EXPECT_EQ(zvb_embed_eval(h, "X = 1"), nullptr);
    zvb_embed_debug_set_hook(h, nullptr, nullptr);
    char* out = zvb_embed_eval(h, "PRINT HOST.ONE()");
    EXPECT_STREQ(out, "1\n");
    zvb_embed_free(out);
    EXPECT_EQ(zvb_embed_last_error(h), nullptr);
    zvb_embed_shutdown(h);
}

}  // namespace
}  // namespace zvb::test
