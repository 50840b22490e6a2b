// Hot reload from a host native while a program runs: a function replaced while no
// frame runs it goes at once, one that is running finishes on its old code, and
// reloading in a loop keeps no old versions.
#include <gtest/gtest.h>

#include <string>

#include "api/embed_handle.h"
#include "api/zvb_embed.h"
#include "unit/engine/heap_in_use.h"

namespace zvb::test {
namespace {

// RELOAD(TEXT$): reloads the text and answers how many replaced functions the
// machine keeps. HEAP(): the bytes the heap holds in use.
int64_t reload_native(EmbedHandle* h, int32_t, const int64_t* argv, void*) {
    zvb_embed_free(zvb_embed_recompile_source(h, zvb_embed_value_string(h, argv[0])));
    return zvb_embed_make_int(h, static_cast<int64_t>(h->vm.retired_functions.size()));
}
int64_t heap_native(EmbedHandle* h, int32_t, const int64_t*, void*) {
    return zvb_embed_make_int(h, static_cast<int64_t>(heap_in_use()));
}

TEST(HotReload, ReloadingWhileRunningKeepsOnlyTheCodeFramesRun) {
    EmbedHandle* h = zvb_embed_init();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(zvb_embed_register_native(h, "RELOAD", 1, 1, reload_native, nullptr), 1);
    ASSERT_EQ(zvb_embed_register_native(h, "HEAP", 0, 0, heap_native, nullptr), 1);
    char* out = zvb_embed_eval(
        h,
        "FUNCTION WORK()\n"
        "  N = RELOAD(\"FUNCTION WORK()\" + CHR$(10) + \"PRINT \"\"new WORK\"\"\" + CHR$(10) + \"END FUNCTION\")\n"
        "  PRINT \"old WORK goes on, retired \"; N\n"
        "END FUNCTION\n"
        "MOST = 0\n"
        "FOR I = 1 TO 10000\n"
        "  N = RELOAD(\"FUNCTION F()\" + CHR$(10) + \"RETURN \" + STR$(I) + CHR$(10) + \"END FUNCTION\")\n"
        "  IF N > MOST THEN MOST = N\n"
        "  IF I = 10 THEN START = HEAP()\n"
        "NEXT I\n"
        "PRINT F(); \" \"; MOST; \" \"; HEAP() - START < 2000000\n"  // megabytes when every version stays
        "WORK()\n"
        "WORK()\n");
    ASSERT_NE(out, nullptr) << zvb_embed_last_error(h);
    EXPECT_STREQ(out, "10000 0 TRUE\nold WORK goes on, retired 1\nnew WORK\n");
    zvb_embed_free(out);
    EXPECT_TRUE(h->vm.retired_functions.empty());
    zvb_embed_shutdown(h);
}

}  // namespace
}  // namespace zvb::test
