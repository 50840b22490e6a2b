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

// Address -> true length, for strings whose length a NUL scan would get wrong.
struct BinaryStringRegistry {
    std::mutex mutex;
    std::unordered_map<const void*, int64_t> lengths;
    std::atomic<size_t> size{0};  // read unlocked, so releasing a string costs no lock while it is empty
};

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
    const bool keep = len > 0 && static_cast<size_t>(len) != std::strlen(p);
    std::lock_guard<std::mutex> lock(r.mutex);
    if (keep)
        r.lengths[p] = len;
    else
        r.lengths.erase(p);
    r.size.store(r.lengths.size(), std::memory_order_release);
}

int64_t binary_length(const char* p) {
    BinaryStringRegistry& r = binary_registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.lengths.find(p);
    return it == r.lengths.end() ? -1 : it->second;
}

void forget_binary_length(const void* p) {
    BinaryStringRegistry& r = binary_registry();
    if (!p || r.size.load(std::memory_order_acquire) == 0) return;
    std::lock_guard<std::mutex> lock(r.mutex);
    r.lengths.erase(p);
    r.size.store(r.lengths.size(), std::memory_order_release);
}

// ---- Allocations.

char* native_text_copy(std::string_view text) {
    const size_t n = std::min(text.size(), text.find('\0'));
    char* p = static_cast<char*>(checked_alloc(n + 1));
    std::memcpy(p, text.data(), n);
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

std::vector<Value> typed_args_to_values(const NativeContext& ctx, const uint64_t* values, const int32_t* kinds,
                                        int32_t count) {
    check_host_count("args", values, "argc", count);
    check_host_count("kinds", kinds, "argc", count);
    std::vector<Value> out;
    out.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint64_t slot = values[i];
        switch (kinds[i]) {
            case ZVRT_KIND_INT64:
                out.push_back(value_from_int64(static_cast<int64_t>(slot)));
                break;
            case ZVRT_KIND_STRING: {
                const char* p = reinterpret_cast<const char*>(slot);
                if (!p) {
                    out.push_back(value_from_string(""));
                    break;
                }
                const int64_t len = binary_length(p);
                out.push_back(len >= 0 ? value_from_string(std::string_view(p, static_cast<size_t>(len)))
                                       : value_from_string(p));
                break;
            }
            case ZVRT_KIND_ARRAY:
                out.push_back(native_to_value(reinterpret_cast<const NativeArray*>(slot)));
                break;
            case ZVRT_KIND_MAP:
            case ZVRT_KIND_HANDLE: {
                const Value* v = handle_value(ctx, static_cast<int64_t>(slot));
                out.push_back(v ? *v : Value());
                break;
            }
            case ZVRT_KIND_BOOL:
                out.push_back(value_from_bool(slot != 0));
                break;
            default:
                out.push_back(float_of_slot(slot));
        }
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

Value native_to_value(const NativeArray* array) {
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
            switch (array->kinds[i]) {
                case ZVRT_KIND_STRING:
                    items.push_back(slot ? string_at(slot) : Value());
                    break;
                case ZVRT_KIND_ARRAY:
                    items.push_back(slot ? native_to_value(reinterpret_cast<const NativeArray*>(slot)) : Value());
                    break;
                case ZVRT_KIND_BOOL:
                    items.push_back(value_from_bool(slot_truth(slot)));
                    break;
                default:
                    items.push_back(float_of_slot(slot));
            }
        } else if ((array->flags & ZVRT_ARRAY_POINTERS) && slot_looks_like_pointer(slot)) {
            items.push_back((array->flags & ZVRT_ARRAY_STRINGS)
                                ? string_at(slot)
                                : native_to_value(reinterpret_cast<const NativeArray*>(slot)));
        } else if (array->flags & ZVRT_ARRAY_BOOLS) {
            items.push_back(value_from_bool(slot_truth(slot)));
        } else {
            items.push_back(float_of_slot(slot));
        }
    }
    return value_new_array(std::move(items));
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
