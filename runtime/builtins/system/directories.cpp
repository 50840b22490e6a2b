// Directory listings over the platform's directory layer.
//
// A detail row of DIR$ is [name, size, kind, modified, attributes]: the kind is "DIR",
// "LINK" (a link to anything but a directory) or "FILE"; the modified time is UTC
// "YYYY-MM-DD hh:mm:ss"; the attributes are "R" (the caller may not write) or "W",
// then "H" for a hidden name (one beginning with "."). DIR prints what DIR$ returns,
// through the machine's output, so a capture sees it. Neither raises an error of its
// own: a pattern that matches nothing gives no entries.
#include "builtins/system/directories.h"

#include <string>
#include <vector>

#include "engine/vm.h"
#include "platform/directory_listing.h"
#include "platform/file_status.h"

namespace zvb {

namespace {

Value detail_row(const DirectoryEntry& e) {
    const char* kind = e.kind == DirectoryEntry::Kind::Directory ? "DIR"
                       : e.kind == DirectoryEntry::Kind::Link    ? "LINK"
                                                                 : "FILE";
    std::string attributes = e.readonly ? "R" : "W";
    if (e.hidden) attributes += 'H';
    return value_new_array({value_from_string(e.name), value_from_int64(e.size), value_from_string(kind),
                            value_from_string(utc_time_text(e.mtime)), value_from_string(attributes)});
}

Value dir_list_body(VM&, Args a) {
    std::string pattern(a.str_or(0, "*"));
    bool details = a.has(1) && value_truthy(a[1]);
    std::vector<Value> out;
    for (const DirectoryEntry& e : list_directory(pattern, details))
        out.push_back(details ? detail_row(e) : value_from_string(e.name));
    return value_new_array(std::move(out));
}

// One printed line: a directory's name starts five columns further right than a
// file's, behind the 19-character marker in place of the size field.
std::string listing_line(const std::vector<Value>& row) {
    auto field = [&](size_t i) { return i < row.size() ? value_to_string(row[i]) : std::string(); };
    std::string kind = field(2), name = field(0), size = field(1), modified = field(3);
    if (kind == "DIR") return modified + "    <DIR>          " + name + "\n";
    if (size.size() < 12) size.insert(0, 12 - size.size(), ' ');
    if (size.size() > 15) size.resize(15);
    return modified + " " + size + " " + name + "\n";
}

Value dir_print_body(VM& vm, Args a) {
    std::string pattern(a.str_or(0, "*"));
    Value rows = vm_call_by_name(vm, "DIR$", {value_from_string(pattern), value_from_bool(true)});
    const std::vector<Value>& items = value_as_array(rows)->items;
    for (const Value& row : items)
        if (row.type == ValueType::ARRAY) output_write(vm, listing_line(value_as_array(row)->items));
    output_write(vm, "  " + std::to_string(items.size()) + " item(s)\n");
    return Value();
}

constexpr BuiltinRow kRows[] = {
    {"DIR$", 0, 2, dir_list_body},
    {"DIR", 0, 1, dir_print_body},
};

}  // namespace

BuiltinFamily directory_builtins() { return family_of(kRows); }

}  // namespace zvb
