// Values across the embedding interface: making values under ids, reading them as
// numbers, texts, maps and arrays, releasing ids, and reading and setting globals.
// None of these runs code or touches the output buffer; the last error changes only
// when a count is refused (see counts_given).
#include <cmath>
#include <initializer_list>
#include <unordered_map>
#include <utility>

#include "api/embed_handle.h"
#include "api/host_counts.h"
#include "engine/convert.h"

using namespace zvb;
using namespace zvb::embed;

namespace {

enum EmbedTag : int32_t { kTagNil = 0, kTagBool, kTagInt, kTagFloat, kTagString, kTagMap, kTagArray };

int32_t tag_of(const Value& v) {
    switch (v.type) {
        case ValueType::BOOLEAN: return kTagBool;
        case ValueType::BYTE:
        case ValueType::INT16:
        case ValueType::INT32:
        case ValueType::INT64: return kTagInt;
        case ValueType::FLOAT16:
        case ValueType::FLOAT32:
        case ValueType::FLOAT64: return kTagFloat;
        case ValueType::STRING: return kTagString;
        case ValueType::OBJECT: return kTagMap;
        case ValueType::ARRAY:
        case ValueType::TENSOR: return kTagArray;
        default: return kTagNil;
    }
}

// The OBJECT or ARRAY under the id, or null for any other value.
const ObjectObj* object_of(const EmbedHandle* h, int64_t id) {
    const Value* v = h ? find_value(*h, id) : nullptr;
    return v && v->type == ValueType::OBJECT ? value_as_object(*v) : nullptr;
}

const ArrayObj* array_of(const EmbedHandle* h, int64_t id) {
    const Value* v = h ? find_value(*h, id) : nullptr;
    return v && v->type == ValueType::ARRAY ? value_as_array(*v) : nullptr;
}

bool in_range(int32_t i, size_t size) { return i >= 0 && static_cast<size_t>(i) < size; }

// A store that cannot let an exception cross the boundary (0 when memory runs out).
int64_t store_or_zero(EmbedHandle* h, Value v) {
    try {
        return store_value(*h, std::move(v));
    } catch (...) {
        return 0;
    }
}

double number_of(EmbedHandle* h, int64_t id) {
    const Value* v = h ? find_value(*h, id) : nullptr;
    return v ? value_to_double(*v) : 0.0;
}

// The number of entries a count gives (embed_count); -1 when it is refused, with the
// reason as the last error: the one failure these exports report there, since nothing
// else would say why the value was not made.
int64_t entries_given(EmbedHandle& h, int32_t count) noexcept {
    try {
        return static_cast<int64_t>(embed_count("count", count));
    } catch (const std::exception& e) {
        try {
            h.last_error = e.what();
        } catch (...) {
        }
        return -1;
    }
}

// Assigns a global by its upper-cased name; 1, or 0 when it cannot be done.
int32_t set_global(EmbedHandle* h, const char* name, Value v) {
    if (!h || !name) return 0;
    try {
        MachineInUse in_use(h->vm);
        vm_set_global(h->vm, upper_name(name), std::move(v));
    } catch (...) {
        return 0;
    }
    return 1;
}

}  // namespace

namespace zvb::embed {

void release_value(EmbedHandle& h, int64_t id) {
    h.lent_texts.erase(id);
    MachineInUse in_use(h.vm);
    h.values.erase(id);
}

}  // namespace zvb::embed

extern "C" {

int64_t zvb_embed_make_nil(EmbedHandle* h) { return h ? store_or_zero(h, Value()) : 0; }

int64_t zvb_embed_make_bool(EmbedHandle* h, int32_t b) { return h ? store_or_zero(h, value_from_bool(b != 0)) : 0; }

int64_t zvb_embed_make_int(EmbedHandle* h, int64_t n) { return h ? store_or_zero(h, value_from_int64(n)) : 0; }

int64_t zvb_embed_make_double(EmbedHandle* h, double d) { return h ? store_or_zero(h, value_from_double(d)) : 0; }

int64_t zvb_embed_make_string(EmbedHandle* h, const char* text) {
    if (!h || !text) return 0;
    try {
        return store_value(*h, value_from_string(std::string_view(text)));
    } catch (...) {
        return 0;
    }
}

int64_t zvb_embed_make_array(EmbedHandle* h, const int64_t* ids, int32_t count) {
    if (!h) return 0;
    const int64_t n = entries_given(*h, count);
    if (n < 0) return 0;
    try {
        std::vector<Value> items;
        items.reserve(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) items.push_back(value_or_none(*h, ids ? ids[i] : 0));
        return store_value(*h, value_new_array(std::move(items)));
    } catch (...) {
        return 0;
    }
}

int64_t zvb_embed_make_map(EmbedHandle* h, const char* const* keys, const int64_t* ids, int32_t count) {
    if (!h) return 0;
    const int64_t n = entries_given(*h, count);
    if (n < 0) return 0;
    try {
        Value map = value_new_object();
        map.obj()->entries.reserve(static_cast<size_t>(n));
        // A repeated key keeps its first place and takes the last value, as a map
        // literal and every other writer of a map do.
        for (int64_t i = 0; i < n; ++i) {
            const char* key = keys && keys[i] ? keys[i] : "";
            object_set(map.obj(), key, value_or_none(*h, ids ? ids[i] : 0));
        }
        return store_value(*h, std::move(map));
    } catch (...) {
        return 0;
    }
}

int32_t zvb_embed_value_tag(EmbedHandle* h, int64_t id) {
    const Value* v = h ? find_value(*h, id) : nullptr;
    return v ? tag_of(*v) : kTagNil;
}

int32_t zvb_embed_value_bool(EmbedHandle* h, int64_t id) {
    const double d = number_of(h, id);
    return d < 0.0 || d > 0.0 ? 1 : 0;
}

double zvb_embed_value_double(EmbedHandle* h, int64_t id) { return number_of(h, id); }

// Integers as they are; floats truncated toward zero (NaN and the out-of-range give the
// smallest int64); anything else 0.
int64_t zvb_embed_value_int(EmbedHandle* h, int64_t id) {
    const Value* v = h ? find_value(*h, id) : nullptr;
    return v ? value_to_int64(*v) : 0;
}

// A string's own bytes; any other value's display text, kept in the handle beside the id
// (see lent_texts).
const char* zvb_embed_value_string(EmbedHandle* h, int64_t id) {
    const Value* v = h ? find_value(*h, id) : nullptr;
    if (!v) return "";
    if (v->type == ValueType::STRING) return v->heap ? v->str()->text.c_str() : "";
    try {
        std::string text = value_to_string(*v);
        std::string& lent = h->lent_texts[id];
        // The same text keeps its pointer: only an array or map changed in place since
        // gives a new one.
        if (lent != text) lent = std::move(text);
        return lent.c_str();
    } catch (...) {
        return "";
    }
}

void zvb_embed_value_release(EmbedHandle* h, int64_t id) {
    if (!h || id == 0) return;
    release_value(*h, id);
    // Instances released here are finalised now when no run is in progress.
    try {
        MachineInUse in_use(h->vm);
        vm_settle(h->vm);
    } catch (...) {
    }
}

int32_t zvb_embed_map_size(EmbedHandle* h, int64_t id) {
    const ObjectObj* map = object_of(h, id);
    return map ? static_cast<int32_t>(map->entries.size()) : 0;
}

const char* zvb_embed_map_key_at(EmbedHandle* h, int64_t id, int32_t i) {
    const ObjectObj* map = object_of(h, id);
    return map && in_range(i, map->entries.size()) ? map->entries[static_cast<size_t>(i)].key.c_str() : "";
}

int64_t zvb_embed_map_value_at(EmbedHandle* h, int64_t id, int32_t i) {
    const ObjectObj* map = object_of(h, id);
    if (!map || !in_range(i, map->entries.size())) return 0;
    return store_or_zero(h, map->entries[static_cast<size_t>(i)].value);
}

int64_t zvb_embed_map_get(EmbedHandle* h, int64_t id, const char* key) {
    const ObjectObj* map = object_of(h, id);
    if (!map || !key) return 0;
    const Value* found = object_find(map, std::string_view(key));
    return found ? store_or_zero(h, *found) : 0;
}

int32_t zvb_embed_array_len(EmbedHandle* h, int64_t id) {
    const ArrayObj* array = array_of(h, id);
    return array ? static_cast<int32_t>(array->items.size()) : 0;
}

int64_t zvb_embed_array_get(EmbedHandle* h, int64_t id, int32_t i) {
    const ArrayObj* array = array_of(h, id);
    if (!array || !in_range(i, array->items.size())) return 0;
    return store_or_zero(h, array->items[static_cast<size_t>(i)]);
}

int32_t zvb_embed_array_is_numeric(EmbedHandle* h, int64_t id) {
    const ArrayObj* array = array_of(h, id);
    if (!array) return 0;
    for (const Value& item : array->items) {
        const int32_t tag = tag_of(item);
        if (tag == kTagNil || tag == kTagString || tag == kTagMap || item.type == ValueType::ARRAY) return 0;
    }
    return 1;
}

int64_t zvb_embed_get_global(EmbedHandle* h, const char* name) {
    if (!h || !name) return 0;
    try {
        auto it = h->vm.global_slots.find(upper_name(name));
        if (it == h->vm.global_slots.end() || it->second >= h->vm.globals.size()) return 0;
        return store_value(*h, h->vm.globals[it->second]);
    } catch (...) {
        return 0;
    }
}

int32_t zvb_embed_set_global_bool(EmbedHandle* h, const char* name, int32_t b) {
    return set_global(h, name, value_from_bool(b != 0));
}

int32_t zvb_embed_set_global_int(EmbedHandle* h, const char* name, int64_t n) {
    return set_global(h, name, value_from_int64(n));
}

int32_t zvb_embed_set_global_double(EmbedHandle* h, const char* name, double d) {
    return set_global(h, name, value_from_double(d));
}

int32_t zvb_embed_set_global_string(EmbedHandle* h, const char* name, const char* text) {
    if (!text) return 0;
    try {
        return set_global(h, name, value_from_string(std::string_view(text)));
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
