// Reading values behind handles from native code, the tagged reads that serve
// runtime values and native records alike, and NativeMap to a runtime map.
//
// Accessors never throw. A null context, or a missing handle, key or element gives the
// neutral result (0, 0.0, "", an all-zero record, a zero slot with kind 0) and leaves
// the last error alone; a tagged read with a null out pointer reads nothing and makes
// nothing. A value that is there but cannot be handed out (its display text or record
// cannot be made: nested too deeply, containing itself, memory exhausted) gives the
// same neutral result, never null where a text or record is promised, and its reason
// as the last error, as zvrt_map_to_handle's failures do. Only when memory runs out
// even for the neutral text or record is null returned. Native records handed in are
// only read; of their slots only strings are copied, and a slot whose code names no
// kind is refused the same way, with the reason as the last error.
//
// Map entries keep their kinds: an integer or boolean entry of a NativeMap reads
// back as an integer or boolean, never as the raw bits of a double.
#include <cstring>
#include <string_view>

#include "api/host_counts.h"
#include "api/native_context.h"
#include "engine/nesting_guard.h"

namespace zvb {

namespace {

// The value behind h; null for a null context or a missing handle.
const Value* value_behind(const NativeContext* ctx, int64_t h) { return ctx ? handle_value(*ctx, h) : nullptr; }

// The entry `key` of the OBJECT behind h; null when ctx, h, the object or the key is
// missing.
const Value* handle_member(const NativeContext* ctx, int64_t h, const char* key) {
    const Value* v = value_behind(ctx, h);
    if (!v || !v->is(ValueType::OBJECT)) return nullptr;
    return object_find(value_as_object(*v), key ? std::string_view(key) : std::string_view());
}

// A string the caller owns, or null when memory runs out.
char* text_or_null(std::string_view text) noexcept {
    try {
        return native_text_copy(text);
    } catch (...) {
        return nullptr;
    }
}

// Inside a catch block: the failure as the last error, and the neutral result.
char* failed_text(NativeContext& ctx) noexcept {
    set_last_error_from_current(ctx);
    return text_or_null("");
}

// An all-zero record the caller owns, or null when memory runs out.
NativeArray* record_or_null() noexcept {
    try {
        return native_array_empty();
    } catch (...) {
        return nullptr;
    }
}

NativeArray* failed_record(NativeContext& ctx) noexcept {
    set_last_error_from_current(ctx);
    return record_or_null();
}

// A copy of the text up to its first NUL.
char* text_copy(NativeContext& ctx, std::string_view text) noexcept {
    try {
        return native_text_copy(text);
    } catch (...) {
        return failed_text(ctx);
    }
}

// The value's text ("" when there is no value): a STRING's own bytes, else its
// display text.
char* display_text(NativeContext& ctx, const Value* v) noexcept {
    try {
        if (!v || v->is_string()) return text_copy(ctx, v ? value_text(*v) : std::string_view());
        return text_copy(ctx, value_to_string(*v));
    } catch (...) {
        return failed_text(ctx);
    }
}

// The value's record (all zero when there is no value).
NativeArray* record_of(NativeContext& ctx, const Value* v) noexcept {
    try {
        return v ? value_to_native_array(*v) : native_array_empty();
    } catch (...) {
        return failed_record(ctx);
    }
}

// Whether a native record's array can be read for its count (check_host_count);
// when not, the reason is the last error.
bool readable(NativeContext& ctx, const char* pointer_name, const void* pointer, const char* count_name,
              int64_t count) noexcept {
    try {
        check_host_count(pointer_name, pointer, count_name, count);
        return true;
    } catch (...) {
        set_last_error_from_current(ctx);
        return false;
    }
}

// Whether a record's kind code names a kind (check_native_kind); when not, the reason
// is the last error.
bool known_kind(NativeContext& ctx, const char* where, int64_t index, int32_t kind) noexcept {
    try {
        check_native_kind(where, index, kind);
        return true;
    } catch (...) {
        set_last_error_from_current(ctx);
        return false;
    }
}

int64_t handle_or_zero(NativeContext& ctx, const Value& v) noexcept {
    try {
        return new_handle(ctx, v);
    } catch (...) {
        set_last_error_from_current(ctx);
        return 0;
    }
}

// Arrays of scalars cross as records; arrays holding strings, maps or arrays stay
// behind a handle.
bool array_of_scalars(const Value& v) {
    for (const Value& item : value_as_array(v)->items)
        if (item.is_string() || item.is(ValueType::OBJECT) || item.is_array()) return false;
    return true;
}

}  // namespace

}  // namespace zvb

using namespace zvb;

double zvrt_val_to_f64(NativeContext* ctx, int64_t h) {
    const Value* v = value_behind(ctx, h);
    return v ? value_to_double(*v) : 0.0;
}

char* zvrt_val_to_str(NativeContext* ctx, int64_t h) {
    return ctx ? display_text(*ctx, handle_value(*ctx, h)) : text_or_null("");
}

int64_t zvrt_val_length(NativeContext* ctx, int64_t h) {
    const Value* v = value_behind(ctx, h);
    if (!v) return 0;
    if (v->is_string()) return static_cast<int64_t>(value_text(*v).size());
    if (v->is(ValueType::OBJECT)) return static_cast<int64_t>(value_as_object(*v)->entries.size());
    if (v->is_array()) return static_cast<int64_t>(value_as_array(*v)->items.size());
    return 0;
}

int64_t zvrt_val_arr_get(NativeContext* ctx, int64_t h, int64_t index) {
    const Value* v = value_behind(ctx, h);
    if (!v || !v->is_array() || index < 0) return 0;
    const std::vector<Value>& items = value_as_array(*v)->items;
    if (static_cast<uint64_t>(index) >= items.size()) return 0;
    const Value item = items[static_cast<size_t>(index)];  // a copy: the table may grow
    return handle_or_zero(*ctx, item);
}

int32_t zvrt_obj_exists(NativeContext* ctx, int64_t h, const char* key) {
    return handle_member(ctx, h, key) ? 1 : 0;
}

double zvrt_obj_get_f64(NativeContext* ctx, int64_t h, const char* key) {
    const Value* v = handle_member(ctx, h, key);
    return v ? value_to_double(*v) : 0.0;
}

char* zvrt_obj_get_str(NativeContext* ctx, int64_t h, const char* key) {
    return ctx ? display_text(*ctx, handle_member(ctx, h, key)) : text_or_null("");
}

int64_t zvrt_obj_get_obj(NativeContext* ctx, int64_t h, const char* key) {
    const Value* v = handle_member(ctx, h, key);
    if (!v) return 0;
    const Value entry = *v;  // a copy: the table may grow
    return handle_or_zero(*ctx, entry);
}

NativeArray* zvrt_obj_get_arr(NativeContext* ctx, int64_t h, const char* key) {
    if (!ctx) return record_or_null();
    return record_of(*ctx, handle_member(ctx, h, key));
}

int32_t zvrt_obj_get_tagged(NativeContext* ctx, int64_t h, const char* key, uint64_t* out) {
    if (!out) return 0;
    *out = 0;
    const Value* found = handle_member(ctx, h, key);
    if (!found) return 0;
    const Value v = *found;  // a copy: the table may grow
    switch (v.type) {
        case ValueType::BOOLEAN:
            *out = v.bits != 0 ? 1 : 0;
            return ZVRT_KIND_BOOL;
        case ValueType::INT64:
            *out = static_cast<uint64_t>(v.i);
            return ZVRT_KIND_INT64;
        case ValueType::STRING:
            *out = reinterpret_cast<uint64_t>(text_copy(*ctx, value_text(v)));
            return ZVRT_KIND_STRING;
        case ValueType::OBJECT:
            *out = static_cast<uint64_t>(handle_or_zero(*ctx, v));
            return ZVRT_KIND_HANDLE;
        case ValueType::ARRAY:
            if (!array_of_scalars(v)) {
                *out = static_cast<uint64_t>(handle_or_zero(*ctx, v));
                return ZVRT_KIND_HANDLE;
            }
            *out = reinterpret_cast<uint64_t>(record_of(*ctx, &v));
            return ZVRT_KIND_ARRAY;
        default:
            *out = double_to_slot(value_to_double(v));
            return ZVRT_KIND_DOUBLE;
    }
}

int32_t zvrt_tagged_get(NativeContext* ctx, uint64_t source, int32_t source_kind, const char* key, uint64_t* out) {
    if (out) *out = 0;
    if (!ctx || !out) return 0;
    if (source_kind == ZVRT_KIND_HANDLE) return zvrt_obj_get_tagged(ctx, static_cast<int64_t>(source), key, out);
    const auto* map = reinterpret_cast<const NativeMap*>(source);
    if (!map || map->count <= 0) return 0;
    if (!readable(*ctx, "NativeMap keys", map->keys, "NativeMap count", map->count) ||
        !readable(*ctx, "NativeMap values", map->values, "NativeMap count", map->count))
        return 0;
    const char* wanted = key ? key : "";
    for (int64_t i = 0; i < map->count; ++i) {
        if (!map->keys[i] || std::strcmp(map->keys[i], wanted) != 0) continue;
        const uint64_t slot = map->values[i];
        const int32_t kind = map->kinds ? map->kinds[i] : ZVRT_KIND_INT64;
        if (!known_kind(*ctx, "NativeMap kinds", i, kind)) return 0;
        if (kind == ZVRT_KIND_STRING) {
            *out = reinterpret_cast<uint64_t>(text_copy(*ctx, slot ? reinterpret_cast<const char*>(slot) : ""));
            return kind;
        }
        *out = slot;
        return kind;
    }
    return 0;
}

int32_t zvrt_tagged_arr_get(NativeContext* ctx, uint64_t source, int32_t source_kind, int64_t index, uint64_t* out) {
    if (out) *out = 0;
    if (!ctx || !out) return 0;
    if (source_kind == ZVRT_KIND_HANDLE) {
        const int64_t h = zvrt_val_arr_get(ctx, static_cast<int64_t>(source), index);
        *out = static_cast<uint64_t>(h);
        return h != 0 ? ZVRT_KIND_HANDLE : 0;
    }
    const auto* array = reinterpret_cast<const NativeArray*>(source);
    if (!array || index < 0 || index >= array->length) return 0;
    if (!readable(*ctx, "NativeArray slots", array->slots, "NativeArray length", array->length)) return 0;
    const uint64_t slot = array->slots[index];
    if ((array->flags & ZVRT_ARRAY_KINDS) && array->kinds) {
        const int32_t kind = static_cast<int8_t>(array->kinds[index]);
        if (!known_kind(*ctx, "NativeArray kinds", index, kind)) return 0;
        *out = slot;
        return kind;
    }
    *out = slot;
    if ((array->flags & ZVRT_ARRAY_POINTERS) && slot_looks_like_pointer(slot))
        return (array->flags & ZVRT_ARRAY_STRINGS) ? ZVRT_KIND_STRING : ZVRT_KIND_ARRAY;
    return ZVRT_KIND_DOUBLE;
}

int64_t zvrt_map_to_handle(NativeContext* ctx, const NativeMap* map) {
    if (!ctx) return 0;
    try {
        const int64_t h = new_handle(*ctx, native_map_to_value(map, ctx, ctx));
        ctx->last_error.clear();
        return h;
    } catch (...) {
        // Nested too deeply or containing itself, a nested array of negative length, a
        // code that names no kind, or memory exhausted.
        set_last_error_from_current(*ctx);
        return 0;
    }
}
