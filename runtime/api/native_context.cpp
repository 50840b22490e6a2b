// The native context: creation with the host machine's set-up, shutdown, the last
// error, zvrt_free, and the handle table with its frames and promoted handles. A null
// context gets the neutral result of each export.
#include <cstdlib>
#include <exception>
#include <new>

#include "api/live_handles.h"
#include "api/machine_resources.h"
#include "api/native_context.h"
#include "api/native_setup.h"

namespace zvb {

const char* const kShutdownRefused =
    "zvrt_shutdown: refused while the context runs a call; shut it down after the call returns";

int64_t new_handle(NativeContext& ctx, Value value) {
    const int64_t h = ctx.next_handle;
    ctx.handles.emplace(h, std::move(value));
    ++ctx.next_handle;
    return h;
}

const Value* handle_value(const NativeContext& ctx, int64_t h) {
    auto it = ctx.handles.find(h);
    return it == ctx.handles.end() ? nullptr : &it->second;
}

void set_last_error(NativeContext& ctx, const char* text) noexcept {
    try {
        ctx.last_error = *text ? text : "error";  // an empty text would read as "no error"
    } catch (...) {
        ctx.last_error.clear();
        ctx.last_error.append("out of memory");  // fits the string's own storage
    }
}

void set_last_error_from_current(NativeContext& ctx) noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        set_last_error(ctx, "out of memory");
    } catch (const std::exception& e) {
        set_last_error(ctx, e.what());
    } catch (...) {
        set_last_error(ctx, "internal error");
    }
}

}  // namespace zvb

using zvb::Value;

NativeContext* zvrt_init(void) {
    try {
        auto* ctx = new NativeContext();
        try {
            zvb::setup_host_machine(ctx->machine);
            ctx->machine.host_holds_values = true;  // the handle table
            zvb::live_handle_made(ctx, zvb::LiveKind::native_context);
        } catch (...) {
            delete ctx;
            return nullptr;
        }
        return ctx;
    } catch (...) {
        return nullptr;  // memory exhausted
    }
}

void zvrt_shutdown(NativeContext* ctx) {
    if (!ctx || !zvb::live_handle(ctx, zvb::LiveKind::native_context)) return;  // null, or shut down already
    if (ctx->calls_running > 0) {
        // From the dispatcher or a callback inside a call: the machine is in use below.
        ctx->shutdown_refused = true;
        return;
    }
    zvb::live_handle_ended(ctx);
    // Values first, while their machine still exists to run their finalisers.
    std::unordered_map<int64_t, Value> handles;
    handles.swap(ctx->handles);
    handles.clear();
    zvb::release_machine_resources(ctx->machine);
    try {
        zvb::vm_run_finalisers(ctx->machine);
    } catch (...) {
        // A failing finaliser cannot stop the shutdown.
    }
    delete ctx;
}

const char* zvrt_last_error(NativeContext* ctx) {
    if (!ctx) return "null context";
    return ctx->last_error.empty() ? nullptr : ctx->last_error.c_str();
}

void zvrt_clear_last_error(NativeContext* ctx) {
    if (ctx) ctx->last_error.clear();
}

void zvrt_free(void* p) {
    if (!p) return;
    zvb::forget_binary_length(p);
    std::free(p);
}

void zvb_embed_free(void* p) { zvrt_free(p); }

int64_t zvrt_frame_begin(NativeContext* ctx) { return ctx ? ctx->next_handle : 0; }

void zvrt_frame_end(NativeContext* ctx, int64_t mark) {
    if (!ctx) return;
    // Releasing only queues finalisers (they run at the machine's next call), so the
    // table is never changed under this loop.
    for (auto it = ctx->handles.begin(); it != ctx->handles.end();) {
        if (it->first > 0 && it->first >= mark)
            it = ctx->handles.erase(it);
        else
            ++it;
    }
}

int64_t zvrt_promote_handle(NativeContext* ctx, int64_t h) {
    if (!ctx || h <= 0) return h;
    const Value* v = zvb::handle_value(*ctx, h);
    if (!v) return h;
    try {
        const int64_t promoted = ctx->next_promoted;
        ctx->handles.emplace(promoted, *v);
        --ctx->next_promoted;
        return promoted;
    } catch (...) {
        return h;  // memory exhausted: nothing promoted
    }
}

void zvrt_release_value(NativeContext* ctx, int64_t h) {
    if (ctx) ctx->handles.erase(h);
}
