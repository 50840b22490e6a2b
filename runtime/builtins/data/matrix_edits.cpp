// Matrix row and column edits. A matrix is an ARRAY of row ARRAYs; its column count is
// the length of its first row, later rows are not measured. Every builtin returns a
// new array: new row arrays holding copies of the cells (sharing heap payloads), except
// the four-argument row form of SLICE, whose result holds the source's own rows.
//
// Policy of the family for positions and shapes that name cells that do not exist
// (ragged rows, rows that are not arrays, positions past an end): nothing is ever
// read or written outside an array, and
// - a missing cell read for a result is NONE (PLACE: the 0.0 its result starts with);
// - a write into a missing cell is skipped (MVLET into a short row, a PLACE patch row
//   shorter than its first row leaves the target cells as they were);
// - a missing row reads as an empty row (SLICE of row 7 of a 2-row matrix is []);
// - a negative start of SLICE reads as 0, and a missing coordinate of PLACE is 0.
// MVINS clamps its position, so it has no missing case.
#include "builtins/data/matrix_edits.h"

#include <algorithm>
#include <stdexcept>

#include "builtins/data/array_common.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

const Value& kMissing = process_lifetime<const Value>();

// Cell k of a row, or NONE when the row is no array or too short.
const Value& cell_or_none(const Value& row, int64_t k) {
    const auto& items = value_as_array(row)->items;
    return k >= 0 && static_cast<size_t>(k) < items.size() ? items[static_cast<size_t>(k)] : kMissing;
}

// One new row array per source row, holding copies of its cells; a row that is not an
// ARRAY becomes an empty row.
std::vector<std::vector<Value>> copy_rows(const std::vector<Value>& rows) {
    std::vector<std::vector<Value>> out;
    out.reserve(rows.size());
    for (const Value& row : rows) out.push_back(value_as_array(row)->items);
    return out;
}

Value rows_to_value(std::vector<std::vector<Value>>&& rows) {
    std::vector<Value> out;
    out.reserve(rows.size());
    for (auto& row : rows) out.push_back(value_new_array(std::move(row)));
    return value_new_array(std::move(out));
}

// SLICE (matrix, axis, k) and SLICE (matrix, axis, start, count)
Value slice_body(VM&, Args a) {
    if (a[0].type != ValueType::ARRAY) throw std::runtime_error("SLICE: expected array");
    const bool rows_axis = a.integer(1) == 0;
    const int32_t k = a.int32(2);
    const auto& rows = value_as_array(a[0])->items;
    std::vector<Value> out;
    if (!a.has(3)) {
        if (rows_axis) return value_new_array(std::vector<Value>(value_as_array(cell_or_none(a[0], k))->items));
        out.reserve(rows.size());
        for (const Value& row : rows) out.push_back(cell_or_none(row, k));
        return value_new_array(std::move(out));
    }
    const int64_t start = std::max<int64_t>(k, 0);
    const int64_t end = start + a.int32(3);
    if (rows_axis) {
        const int64_t stop = std::min<int64_t>(static_cast<int64_t>(rows.size()), end);
        for (int64_t i = start; i < stop; ++i) out.push_back(rows[static_cast<size_t>(i)]);
        return value_new_array(std::move(out));
    }
    out.reserve(rows.size());
    for (const Value& row : rows) {
        const auto& cells = value_as_array(row)->items;
        const int64_t stop = std::min<int64_t>(static_cast<int64_t>(cells.size()), end);
        std::vector<Value> part;
        for (int64_t i = start; i < stop; ++i) part.push_back(cells[static_cast<size_t>(i)]);
        out.push_back(value_new_array(std::move(part)));
    }
    return value_new_array(std::move(out));
}

// MVLET (matrix, axis, k, values)
Value mvlet_body(VM&, Args a) {
    const auto& source = value_as_array(a[0])->items;
    const bool rows_axis = a.integer(1) == 0;
    const int32_t k = a.int32(2);
    const Value& values_arg = a[3];
    auto rows = copy_rows(source);
    const auto& values = value_as_array(values_arg)->items;
    if (!rows_axis) {
        for (size_t i = 0; i < values.size() && i < rows.size(); ++i)
            if (k >= 0 && static_cast<size_t>(k) < rows[i].size()) rows[i][static_cast<size_t>(k)] = values[i];
    } else if (k >= 0 && static_cast<size_t>(k) < rows.size()) {
        auto& row = rows[static_cast<size_t>(k)];
        const size_t n = std::min({values.size(), matrix_columns(source), row.size()});
        for (size_t i = 0; i < n; ++i) row[i] = values[i];
    }
    return rows_to_value(std::move(rows));
}

// MVINS (matrix, axis, k, values or one value)
Value mvins_body(VM&, Args a) {
    const auto& source = value_as_array(a[0])->items;
    const bool rows_axis = a.integer(1) == 0;
    const int64_t k = std::max<int64_t>(a.int32(2), 0);
    const Value& values = a[3];
    auto slot = [&values](size_t i) -> Value {
        if (values.type != ValueType::ARRAY) return values;
        const auto& items = value_as_array(values)->items;
        return i < items.size() ? items[i] : value_from_int64(0);
    };
    auto rows = copy_rows(source);
    if (!rows_axis) {
        for (size_t i = 0; i < rows.size(); ++i) {
            const size_t at = std::min(rows[i].size(), static_cast<size_t>(k));
            rows[i].insert(rows[i].begin() + static_cast<ptrdiff_t>(at), slot(i));
        }
    } else {
        std::vector<Value> row;
        const size_t n = matrix_columns(source);
        row.reserve(n);
        for (size_t i = 0; i < n; ++i) row.push_back(slot(i));
        const size_t at = std::min(rows.size(), static_cast<size_t>(k));
        rows.insert(rows.begin() + static_cast<ptrdiff_t>(at), std::move(row));
    }
    return rows_to_value(std::move(rows));
}

// STACK (axis, vectors...)
Value stack_body(VM&, Args a) {
    const bool rows_axis = a.integer(0) == 0;
    const auto& all = a.all();
    std::vector<std::vector<Value>> rows;
    if (rows_axis) {
        for (size_t v = 1; v < all.size(); ++v)
            rows.push_back(all[v].type == ValueType::ARRAY ? value_as_array(all[v])->items : std::vector<Value>{all[v]});
        return rows_to_value(std::move(rows));
    }
    const size_t n = all.size() > 1 ? value_as_array(all[1])->items.size() : 0;
    rows.resize(n);
    for (size_t j = 0; j < n; ++j) {
        rows[j].reserve(all.size() - 1);
        for (size_t v = 1; v < all.size(); ++v) rows[j].push_back(cell_or_none(all[v], static_cast<int64_t>(j)));
    }
    return rows_to_value(std::move(rows));
}

// PLACE (matrix, patch, [row, column])
Value place_body(VM&, Args a) {
    const auto& source = value_as_array(a[0])->items;
    const auto& patch = value_as_array(a[1])->items;
    const auto& at = value_as_array(a[2])->items;
    const size_t rows = source.size();
    const size_t cols = matrix_columns(source);
    if (rows > INT32_MAX || cols > INT32_MAX) throw_vector_too_long();
    Value result = make_nested_array(static_cast<int32_t>(rows), static_cast<int32_t>(cols), 0.0);
    ArrayObj* out = writable_array(result);
    for (size_t i = 0; i < rows; ++i) {
        const auto& cells = value_as_array(source[i])->items;
        auto& target = writable_array(out->items[i])->items;
        for (size_t j = 0; j < cols && j < cells.size(); ++j) target[j] = cells[j];
    }
    const int64_t r0 = at.size() > 0 ? saturate_int32(value_to_int64(at[0])) : 0;
    const int64_t c0 = at.size() > 1 ? saturate_int32(value_to_int64(at[1])) : 0;
    const size_t patch_cols = matrix_columns(patch);
    for (size_t p = 0; p < patch.size(); ++p) {
        const int64_t r = r0 + static_cast<int64_t>(p);
        if (r < 0 || r >= static_cast<int64_t>(rows)) continue;
        const auto& cells = value_as_array(patch[p])->items;
        auto& target = writable_array(out->items[static_cast<size_t>(r)])->items;
        for (size_t q = 0; q < patch_cols && q < cells.size(); ++q) {
            const int64_t c = c0 + static_cast<int64_t>(q);
            if (c >= 0 && c < static_cast<int64_t>(cols)) target[static_cast<size_t>(c)] = cells[q];
        }
    }
    return result;
}

constexpr BuiltinRow kRows[] = {
    {"MVLET", 4, 4, mvlet_body},
    {"MVINS", 4, 4, mvins_body},
    {"STACK", 1, kAnyCount, stack_body},
    {"SLICE", 3, 4, slice_body},
    {"PLACE", 3, 3, place_body},
};

}  // namespace

Value make_nested_array(int32_t rows, int32_t columns, double value) {
    if (rows < 0 || columns < 0) throw_vector_too_long();
    std::vector<Value> out;
    out.reserve(static_cast<size_t>(rows));
    for (int32_t i = 0; i < rows; ++i)
        out.push_back(value_new_array(std::vector<Value>(static_cast<size_t>(columns), value_from_double(value))));
    return value_new_array(std::move(out));
}

size_t matrix_columns(const std::vector<Value>& rows) {
    return !rows.empty() && rows[0].type == ValueType::ARRAY ? value_as_array(rows[0])->items.size() : 0;
}

BuiltinFamily matrix_edit_builtins() { return family_of(kRows); }

}  // namespace zvb
