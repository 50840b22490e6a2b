// Text formatting builtins. FORMAT$ fills its format (read as text) with the values
// after it; FRMV$ writes an array one line per element or row, plainly or through
// FORMAT$, every line ending in LF.
//
// FRMV$ calls FORMAT$ by name through its machine. The one failure of FORMAT$ of its
// own, an explicit field index too large for 32 bits, is error 23 in the form of a
// missing argument under the name of the builtin the program called.
#include "builtins/data/text_formatting.h"

#include <algorithm>

#include "builtins/data/array_common.h"
#include "builtins/data/format_language.h"

namespace zvb {

namespace {

Value format_body(VM&, Args a) {
    const std::vector<Value>& all = a.all();
    const std::string_view format = a.str(0);
    try {
        return value_from_string(format_fields(format, all.data() + 1, all.size() - 1));
    } catch (const FieldIndexOutOfRange&) {
        a.throw_missing();
    }
}

// One line through FORMAT$: the format, then the values.
void append_formatted(VM& vm, Args a, std::string& out, const Value& format, const Value* values, size_t count) {
    std::vector<Value> args;
    args.reserve(count + 1);
    args.push_back(format);
    args.insert(args.end(), values, values + count);
    try {
        out += value_text(vm_call_by_name(vm, "FORMAT$", args));
    } catch (const zvError& e) {
        if (e.code == kErrWrongArgCount) a.throw_missing();
        throw;
    }
    out += '\n';
}

bool is_matrix(const Value& v) {
    const auto& items = value_as_array(v)->items;
    return v.is_array() && !items.empty() && items[0].is_array();
}

// The rows of a matrix as right-aligned columns, one blank between cells.
void append_table(std::string& out, const std::vector<Value>& rows) {
    std::vector<std::vector<std::string>> cells;
    std::vector<size_t> widths;
    for (const Value& row : rows) {
        if (!row.is_array()) continue;
        auto& texts = cells.emplace_back();
        for (const Value& cell : value_as_array(row)->items) {
            texts.push_back(value_to_string(cell));
            if (widths.size() < texts.size()) widths.push_back(0);
            widths[texts.size() - 1] = std::max(widths[texts.size() - 1], texts.back().size());
        }
    }
    for (const auto& texts : cells) {
        for (size_t c = 0; c < texts.size(); ++c) {
            out.append(widths[c] - texts[c].size(), ' ');
            out += texts[c];
            if (c + 1 < texts.size()) out += ' ';
        }
        out += '\n';
    }
}

Value frmv_body(VM& vm, Args a) {
    const Value subject = a[0];  // held: FORMAT$ calls run on the machine
    const bool formatted = a.has(1) && a[1].is_string();
    const std::vector<Value>& items = value_as_array(subject)->items;
    std::string out;
    if (formatted) {
        const Value format = a[1];
        if (is_matrix(subject)) {
            for (const Value& row : items)
                if (row.is_array()) {
                    const auto& cells = value_as_array(row)->items;
                    append_formatted(vm, a, out, format, cells.data(), cells.size());
                }
        } else {
            for (const Value& item : items) append_formatted(vm, a, out, format, &item, 1);
        }
    } else if (is_matrix(subject)) {
        append_table(out, items);
    } else {
        for (const Value& leaf : flatten_values(subject)) {
            append_display_text(out, leaf);
            out += '\n';
        }
    }
    return value_from_string(std::move(out));
}

constexpr BuiltinRow kRows[] = {
    {"FORMAT$", 1, kAnyCount, format_body},
    {"FRMV$", 1, 2, frmv_body},
};

}  // namespace

BuiltinFamily text_formatting_builtins() { return family_of(kRows); }

}  // namespace zvb
