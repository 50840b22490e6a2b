// The runtime context for a test suite that calls the runtime: made when there is
// none and ended (the global cleared) by the suite that made it, so that suites that
// run later in the same process find the state they expect.
#pragma once

#include "prelude/prelude.h"

class SuiteContext {
public:
    static void begin() {
        if (ctx == nullptr) {
            ctx = zvrt_init();
            owned_ = true;
        }
    }
    static void end() {
        if (owned_) {
            zvrt_shutdown(ctx);
            ctx = nullptr;
            owned_ = false;
        }
    }

private:
    static inline bool owned_ = false;
};
