// Maps of compiled code and the native event dispatcher: ON fills an event's handler
// slot and registers the event with the runtime, which from then on hands it to
// dispatch_event, which builds the handler's argument map. The handler slots are empty
// in a program that registers no event handler, so then nothing is built.
#include <cstdlib>
#include <cstring>

#include "prelude.h"

namespace {

// The order of these slots indexes both handlers and kSlotNames, so the two arrays must list their
// entries in this same order.
enum HandlerSlot { kKeyDown, kKeyUp, kQuit, kMouseDown, kMouseUp, kMouseMove, kHandlerCount };
// A null entry means no handler is set, and dispatch_event then builds no map for that event.
EventHandler handlers[kHandlerCount] = {};
const char* const kSlotNames[kHandlerCount] = {"KEYDOWN", "KEYUP", "QUIT", "MOUSEDOWN", "MOUSEUP", "MOUSEMOVE"};

// Stores values[index] only when count reaches past index, so a short event record simply leaves
// the key out. The slot is read as an int64 and stored as a double, so a slot holding 65 gives
// 65.0.
void set_number(NativeMap* m, const char* key, const uint64_t* values, int32_t count, int32_t index) {
    if (count > index) nmap_set(m, key, num_bits(static_cast<double>(static_cast<int64_t>(values[index]))), ZVRT_KIND_DOUBLE);
}

void call_handler(HandlerSlot slot, NativeMap* m) {
    // QUIT carries no map, so its handler gets an empty array instead of the one-element array.
    NativeArray* arg = m ? event_arg(m) : narray_new(0);
    handlers[slot](arg);
}

}  // namespace

NativeMap* nmap_new() {
    auto* m = static_cast<NativeMap*>(std::calloc(1, sizeof(NativeMap)));
    if (!m) std::abort();
    return m;
}

void nmap_grow(NativeMap* m) {
    // Capacity runs 0, 8, 16, 32 and so on. All three blocks grow to the same size, so one index
    // addresses a key, its value and its kind.
    int64_t cap = m->capacity == 0 ? 8 : m->capacity * 2;
    size_t n = static_cast<size_t>(cap);
    m->keys = static_cast<char**>(std::realloc(m->keys, n * sizeof(char*)));
    m->values = static_cast<uint64_t*>(std::realloc(m->values, n * sizeof(uint64_t)));
    m->kinds = static_cast<int32_t*>(std::realloc(m->kinds, n * sizeof(int32_t)));
    if (!m->keys || !m->values || !m->kinds) std::abort();
    m->capacity = cap;
}

void nmap_set(NativeMap* m, const char* key, uint64_t value, int32_t kind) {
    if (!key) key = "";
    // An existing key is overwritten in place, which keeps keys unique. A null key counts as "".
    for (int64_t i = 0; i < m->count; ++i) {
        if (std::strcmp(m->keys[i] ? m->keys[i] : "", key) == 0) {
            m->values[i] = value;
            m->kinds[i] = kind;
            return;
        }
    }
    if (m->count == m->capacity) nmap_grow(m);
    m->keys[m->count] = cstr_dup(key);
    m->values[m->count] = value;
    m->kinds[m->count] = kind;
    ++m->count;
}

NativeArray* event_arg(NativeMap* m) {
    NativeArray* a = narray_new(1);
    a->slots[0] = ptr_bits(m);
    narray_mark_nested(a);
    return a;
}

void on_event(const char* name, const char* handler_name, EventHandler handler) {
    for (int slot = 0; slot < kHandlerCount; ++slot) {
        // Names are matched exactly and case-sensitively. An unknown name fills no slot and
        // registers nothing. A repeated ON replaces the handler and registers the name again.
        if (std::strcmp(name, kSlotNames[slot]) != 0) continue;
        handlers[slot] = handler;
        call_f64("__EVENT_ON", {arg_str(name), arg_str(handler_name)});
    }
}

// The kinds are ignored: each value is read by its position alone. A null or unknown name does
// nothing.
void dispatch_event(const char* name, const uint64_t* values, const int32_t* /*kinds*/, int32_t count) {
    if (!name) return;
    if (std::strcmp(name, "QUIT") == 0) {
        if (handlers[kQuit]) call_handler(kQuit, nullptr);
    } else if (std::strcmp(name, "KEYDOWN") == 0 || std::strcmp(name, "KEYUP") == 0) {
        // name[3] is 'D' in KEYDOWN and 'U' in KEYUP.
        HandlerSlot slot = name[3] == 'D' ? kKeyDown : kKeyUp;
        if (!handlers[slot]) return;
        NativeMap* m = nmap_new();
        set_number(m, "scancode", values, count, 0);
        set_number(m, "keycode", values, count, 1);
        // The map keeps its own copy of the key text held in values[2].
        if (count > 2) nmap_set(m, "key", ptr_bits(cstr_dup(bits_str(values[2]))), ZVRT_KIND_STRING);
        set_number(m, "repeat", values, count, 3);
        call_handler(slot, m);
    } else if (std::strcmp(name, "MOUSEDOWN") == 0 || std::strcmp(name, "MOUSEUP") == 0) {
        // name[5] is 'D' in MOUSEDOWN and 'U' in MOUSEUP.
        HandlerSlot slot = name[5] == 'D' ? kMouseDown : kMouseUp;
        if (!handlers[slot]) return;
        NativeMap* m = nmap_new();
        set_number(m, "button", values, count, 0);
        set_number(m, "x", values, count, 1);
        set_number(m, "y", values, count, 2);
        call_handler(slot, m);
    } else if (std::strcmp(name, "MOUSEMOVE") == 0) {
        if (!handlers[kMouseMove]) return;
        NativeMap* m = nmap_new();
        set_number(m, "x", values, count, 0);
        set_number(m, "y", values, count, 1);
        call_handler(kMouseMove, m);
    }
}
