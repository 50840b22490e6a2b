// Native values across the boundary: the registry of strings' true lengths, the
// records handed to the caller, and the conversions between slots, NativeArray
// records and the runtime's values.
//
// Records made here are allocated piece by piece with the C library's allocator,
// since the caller releases each piece with zvrt_free. A record the runtime makes
// carries kind bytes whenever its elements are not all of one sort (numbers,
// strings, nested arrays): without them a reader would have to guess pointers
// from slot values, and a tiny double would be taken for an address.
//
// The conversions recurse once per level of nesting, so they stop at the engine's
// nesting limit (engine/nesting_guard.h) with its error: a record nested too deeply or
// one that points back to itself never exhausts the stack.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "api/host_counts.h"
#include "api/native_context.h"
#include "engine/nesting_guard.h"

static_assert(sizeof(NativeArray) == 32, "NativeArray is a 32-byte record");
static_assert(offsetof(NativeArray, slots) == 0 && offsetof(NativeArray, length) == 8 &&
                  offsetof(NativeArray, flags) == 16 && offsetof(NativeArray, kinds) == 24,
              "NativeArray field offsets");
static_assert(sizeof(NativeMap) == 40, "NativeMap is a 40-byte record");
static_assert(offsetof(NativeMap, count) == 0 && offsetof(NativeMap, capacity) == 8 &&
                  offsetof(NativeMap, keys) == 16 && offsetof(NativeMap, values) == 24 &&
                  offsetof(NativeMap, kinds) == 32,
              "NativeMap field offsets");

namespace zvb {

namespace {

// Address -> the length registered there, for strings whose length a NUL scan would get
// wrong (see native_context.h for when a registration holds). An entry keeps the text's
// head (its bytes up to the first NUL) by length and fingerprint only, so it costs the
// same whatever the length registered.
struct BinaryStringRegistry {
    struct Entry {
        size_t length = 0;       // the length registered
        size_t head = 0;         // the NUL-scanned length of the text when it was registered
        uint64_t head_mark = 0;  // head_fingerprint of those head bytes
    };
    std::mutex mutex;
    std::unordered_map<const void*, Entry> entries;
    std::atomic<size_t> size{0};  // read unlocked, so look-ups and releases cost no lock while it is empty
};

// FNV-1a over the n bytes at p.
uint64_t head_fingerprint(const char* p, size_t n) {
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < n; ++i) {
        h ^= static_cast<unsigned char>(p[i]);
        h *= 1099511628211ull;
    }
    return h;
}

BinaryStringRegistry& binary_registry() {
    static BinaryStringRegistry* r = new BinaryStringRegistry();  // outlives every thread
    return *r;
}

constexpr uint64_t kPointerSlotLimit = 0x7FFFFFFFFFFFull;  // 2^47 - 1: user-space addresses

bool slot_truth(uint64_t slot) {
    const double d = slot_to_double(slot);
    return d == d && d != 0.0;
}

Value float_of_slot(uint64_t slot) { return value_from_double(slot_to_double(slot)); }

Value string_at(uint64_t slot) { return value_from_string(reinterpret_cast<const char*>(slot)); }

// A typed text argument: the bytes at p for its registered length, else up to its first
// NUL.
Value argument_text(const char* p) {
    const int64_t len = binary_length(p);
    if (len >= 0) return value_from_string(std::string_view(p, static_cast<size_t>(len)));
    return value_from_string(p);
}

void* checked_alloc(size_t bytes) {
    void* p = std::calloc(1, bytes == 0 ? 1 : bytes);
    if (!p) throw std::bad_alloc();
    return p;
}

// Frees the pointer slots of the first n elements by their kind bytes.
void free_slots(uint64_t* slots, const uint8_t* kinds, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (kinds[i] == ZVRT_KIND_STRING) std::free(reinterpret_cast<void*>(slots[i]));
        if (kinds[i] == ZVRT_KIND_ARRAY) native_array_free(reinterpret_cast<NativeArray*>(slots[i]));
    }
}

}  // namespace

// ---- The length registry.

void register_binary_length(const char* p, int64_t len) {
    if (!p) return;
    BinaryStringRegistry& r = binary_registry();
    const size_t head = std::strlen(p);
    const bool keep = len > 0 && static_cast<uint64_t>(len) != head;
    const BinaryStringRegistry::Entry entry{static_cast<size_t>(len), head, keep ? head_fingerprint(p, head) : 0};
    std::lock_guard<std::mutex> lock(r.mutex);
    if (keep)
        r.entries[p] = entry;
    else
        r.entries.erase(p);
    r.size.store(r.entries.size(), std::memory_order_release);
}

int64_t binary_length(const char* p) {
    BinaryStringRegistry& r = binary_registry();
    if (!p || r.size.load(std::memory_order_acquire) == 0) return -1;
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.entries.find(p);
    if (it == r.entries.end()) return -1;
    // Read no further than the text's own NUL to tell whether it is still the one
    // registered: a new text at the address may be shorter.
    const BinaryStringRegistry::Entry& e = it->second;
    const size_t head = std::strlen(p);
    if (head != e.head || head_fingerprint(p, head) != e.head_mark) {
        r.entries.erase(it);
        r.size.store(r.entries.size(), std::memory_order_release);
        return -1;
    }
    return static_cast<int64_t>(e.length);
}

void forget_binary_length(const void* p) {
    BinaryStringRegistry& r = binary_registry();
    if (!p || r.size.load(std::memory_order_acquire) == 0) return;
    std::lock_guard<std::mutex> lock(r.mutex);
    r.entries.erase(p);
    r.size.store(r.entries.size(), std::memory_order_release);
}

// ---- Allocations.

char* native_text_copy(std::string_view text) {
    const size_t n = std::min(text.size(), text.find('\0'));
    char* p = static_cast<char*>(checked_alloc(n + 1));
    if (n > 0) std::memcpy(p, text.data(), n);  // an empty view may have no bytes at all
    // The address may be that of an earlier string released with plain free().
    forget_binary_length(p);
    return p;
}

NativeArray* native_array_empty() { return static_cast<NativeArray*>(checked_alloc(sizeof(NativeArray))); }

void native_array_free(NativeArray* array) {
    if (!array) return;
    if (array->slots && array->length > 0) {
        const auto n = static_cast<size_t>(array->length);
        const bool pointers = array->flags & ZVRT_ARRAY_POINTERS;
        for (size_t i = 0; i < n; ++i) {
            int kind = ZVRT_KIND_DOUBLE;
            if (array->kinds && (array->flags & ZVRT_ARRAY_KINDS))
                kind = array->kinds[i];
            else if (pointers)
                kind = (array->flags & ZVRT_ARRAY_STRINGS) ? ZVRT_KIND_STRING : ZVRT_KIND_ARRAY;
            if (kind == ZVRT_KIND_STRING) std::free(reinterpret_cast<void*>(array->slots[i]));
            if (kind == ZVRT_KIND_ARRAY) native_array_free(reinterpret_cast<NativeArray*>(array->slots[i]));
        }
    }
    std::free(array->slots);
    std::free(array->kinds);
    std::free(array);
}

// ---- Conversions.

bool slot_looks_like_pointer(uint64_t slot) { return slot >= 1 && slot <= kPointerSlotLimit; }

bool is_native_kind(int32_t kind) {
    switch (kind) {
        case ZVRT_KIND_INT64:
        case ZVRT_KIND_DOUBLE:
        case ZVRT_KIND_STRING:
        case ZVRT_KIND_ARRAY:
        case ZVRT_KIND_MAP:
        case ZVRT_KIND_HANDLE:
        case ZVRT_KIND_BOOL:
            return true;
        default:
            return false;
    }
}

void check_native_kind(const char* where, int64_t index, int32_t kind) {
    if (!is_native_kind(kind))
        throw std::invalid_argument(std::string(where) + "[" + std::to_string(index) + "] is " + std::to_string(kind) +
                                    ", which is no NativeKind");
}

namespace {

// Where a slot stands. A kind means the same everywhere; what differs by place is what
// a null pointer gives (a typed argument or map entry the empty text, array or map, an
// array element NONE), that a kind-4 argument is a handle, that a text argument is
// read for its registered length, and that a boolean element is read by its double's truth.
enum class Place { argument, element, entry };

Value handle_slot(const NativeContext* ctx, uint64_t slot) {
    if (!ctx) throw std::invalid_argument("a handle (NativeKind 6) cannot be read without a context");
    const Value* v = handle_value(*ctx, static_cast<int64_t>(slot));
    return v ? *v : Value();
}

// One slot of a kind that check_native_kind let through.
Value slot_value(uint64_t slot, int32_t kind, Place place, const NativeContext* ctx, NativeContext* keep_nested) {
    const bool null_is_none = place == Place::element && slot == 0;
    switch (kind) {
        case ZVRT_KIND_INT64:
            return value_from_int64(static_cast<int64_t>(slot));
        case ZVRT_KIND_STRING: {
            const char* p = reinterpret_cast<const char*>(slot);
            if (!p) return null_is_none ? Value() : value_from_string("");
            return place == Place::argument ? argument_text(p) : string_at(slot);
        }
        case ZVRT_KIND_ARRAY:
            return null_is_none ? Value() : native_to_value(reinterpret_cast<const NativeArray*>(slot), ctx);
        case ZVRT_KIND_MAP: {
            if (place == Place::argument) return handle_slot(ctx, slot);
            if (null_is_none) return Value();
            Value nested = native_map_to_value(reinterpret_cast<const NativeMap*>(slot), ctx, keep_nested);
            if (keep_nested) new_handle(*keep_nested, nested);
            return nested;
        }
        case ZVRT_KIND_HANDLE:
            return handle_slot(ctx, slot);
        case ZVRT_KIND_BOOL:
            return value_from_bool(place == Place::element ? slot_truth(slot) : slot != 0);
        default:
            return float_of_slot(slot);
    }
}

}  // namespace

std::vector<Value> typed_args_to_values(const NativeContext& ctx, const uint64_t* values, const int32_t* kinds,
                                        int32_t count) {
    check_host_count("args", values, "argc", count);
    check_host_count("kinds", kinds, "argc", count);
    std::vector<Value> out;
    out.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        check_native_kind("kinds", i, kinds[i]);
        out.push_back(slot_value(values[i], kinds[i], Place::argument, &ctx, nullptr));
    }
    return out;
}

std::vector<Value> untyped_args_to_values(const uint64_t* values, int32_t count) {
    check_host_count("args", values, "argc", count);
    std::vector<Value> out;
    out.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) out.push_back(float_of_slot(values[i]));
    return out;
}

Value native_to_value(const NativeArray* array, const NativeContext* ctx) {
    if (!array) return value_new_array();
    check_host_count("NativeArray slots", array->slots, "NativeArray length", array->length);
    NestingGuard level;  // a record nested past the limit, or one that contains itself
    const auto n = static_cast<size_t>(array->length);
    std::vector<Value> items;
    items.reserve(n);
    const bool with_kinds = (array->flags & ZVRT_ARRAY_KINDS) && array->kinds;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t slot = array->slots[i];
        if (with_kinds) {
            const int32_t kind = static_cast<int8_t>(array->kinds[i]);
            check_native_kind("NativeArray kinds", static_cast<int64_t>(i), kind);
            items.push_back(slot_value(slot, kind, Place::element, ctx, nullptr));
        } else if ((array->flags & ZVRT_ARRAY_POINTERS) && slot_looks_like_pointer(slot)) {
            items.push_back((array->flags & ZVRT_ARRAY_STRINGS)
                                ? string_at(slot)
                                : native_to_value(reinterpret_cast<const NativeArray*>(slot), ctx));
        } else if (array->flags & ZVRT_ARRAY_BOOLS) {
            items.push_back(value_from_bool(slot_truth(slot)));
        } else {
            items.push_back(float_of_slot(slot));
        }
    }
    return value_new_array(std::move(items));
}

Value native_map_to_value(const NativeMap* map, const NativeContext* ctx, NativeContext* keep_nested) {
    NestingGuard level;  // a map nested past the limit, or one that contains itself
    Value out = value_new_object();
    if (!map) return out;
    check_host_count("NativeMap keys", map->keys, "NativeMap count", map->count);
    check_host_count("NativeMap values", map->values, "NativeMap count", map->count);
    for (int64_t i = 0; i < map->count; ++i) {
        const char* key = map->keys[i] ? map->keys[i] : "";
        const int32_t kind = map->kinds ? map->kinds[i] : ZVRT_KIND_INT64;
        check_native_kind("NativeMap kinds", i, kind);
        object_set(out.obj(), key, slot_value(map->values[i], kind, Place::entry, ctx, keep_nested));
    }
    return out;
}

NativeArray* value_to_native_array(const Value& value) {
    NestingGuard level;
    NativeArray* record = native_array_empty();
    if (!value.is_array()) return record;
    const std::vector<Value>& items = value_as_array(value)->items;
    const size_t n = items.size();
    std::vector<uint8_t> kinds(n, ZVRT_KIND_DOUBLE);
    size_t done = 0;
    try {
        record->slots = static_cast<uint64_t*>(checked_alloc(std::max<size_t>(n, 1) * sizeof(uint64_t)));
        record->length = static_cast<int64_t>(n);
        for (; done < n; ++done) {
            const Value& item = items[done];
            if (item.is_array()) {
                record->slots[done] = reinterpret_cast<uint64_t>(value_to_native_array(item));
                kinds[done] = ZVRT_KIND_ARRAY;
            } else if (item.is_string()) {
                record->slots[done] = reinterpret_cast<uint64_t>(native_text_copy(value_text(item)));
                kinds[done] = ZVRT_KIND_STRING;
            } else {
                record->slots[done] = double_to_slot(value_to_double(item));
            }
        }
        bool any_pointer = false, any_string = false, mixed = false;
        for (size_t i = 0; i < n; ++i) {
            any_pointer |= kinds[i] != ZVRT_KIND_DOUBLE;
            any_string |= kinds[i] == ZVRT_KIND_STRING;
            mixed |= kinds[i] != kinds[0];
        }
        record->flags = (any_pointer ? ZVRT_ARRAY_POINTERS : 0) | (any_string ? ZVRT_ARRAY_STRINGS : 0);
        if (mixed) {
            record->kinds = static_cast<uint8_t*>(checked_alloc(n));
            std::memcpy(record->kinds, kinds.data(), n);
            record->flags |= ZVRT_ARRAY_KINDS;
        }
    } catch (...) {
        if (record->slots) free_slots(record->slots, kinds.data(), done);
        std::free(record->slots);
        std::free(record);
        throw;
    }
    return record;
}

}  // namespace zvb

void zvrt_register_binary(const char* p, int64_t len) {
    try {
        zvb::register_binary_length(p, len);
    } catch (...) {
        // No memory for the entry: the string reads up to its first NUL.
    }
}

int64_t zvrt_strlen(const char* p) { return p ? zvb::binary_length(p) : 0; }
