// Whole-file readers and writers over the platform's file layer.
//
// Bytes travel unchanged in both directions (no line-end translation); the text
// builtins convert between UTF-8 and a named encoding (engine/text_encoding.h), whose
// errors pass through as they are. A path or a text that is not a STRING is the empty
// text. Writers convert before they touch the file, so an encoding error leaves it
// alone, and replace a file whole (see platform/file_io.h): a write that fails part-way
// raises "Cannot write file: " and leaves the old file intact.
#include "builtins/system/whole_files.h"

#include <stdexcept>
#include <string>

#include "engine/text_encoding.h"
#include "platform/file_io.h"
#include "platform/standard_input.h"

namespace zvb {

std::string read_file_or_raise(const std::string& path) {
    std::string bytes;
    switch (read_whole_file(path, bytes)) {
        case FileReadResult::Ok: return bytes;
        case FileReadResult::OpenFailed: throw std::runtime_error("Cannot open file: " + name_in_message(path));
        case FileReadResult::ReadFailed: break;
    }
    throw std::runtime_error("Cannot read file: " + name_in_message(path));
}

void replace_file_or_raise(const std::string& path, std::string_view bytes) {
    if (!replace_file(path, bytes)) throw std::runtime_error("Cannot write file: " + name_in_message(path));
}

namespace {

// A file that cannot be opened fails before an unknown encoding name does. Standard
// input always opens, so there the name is tried first: a call that fails on it takes
// nothing from the input.
Value txt_reader_body(VM&, Args a) {
    const std::string path(a.str(0));
    const std::string_view encoding = a.str_or(1, "");
    if (names_standard_input(path)) decode_text({}, encoding);
    std::string bytes = read_file_or_raise(path);
    return value_from_string(decode_text(bytes, encoding));
}

// TXTWRITER(path, text [, append [, encoding]])
Value txt_writer_body(VM&, Args a) {
    std::string path(a.str(0));
    std::string bytes = encode_text(a.str(1), a.str_or(3, ""));
    bool append = a.has(2) && value_truthy(a[2]);
    if (append ? !append_file(path, bytes) : !replace_file(path, bytes))
        throw std::runtime_error("Cannot write file: " + name_in_message(path));
    return Value();
}

Value bin_reader_body(VM&, Args a) { return value_from_string(read_file_or_raise(std::string(a.str(0)))); }

Value bin_writer_body(VM&, Args a) {
    replace_file_or_raise(std::string(a.str(0)), a.str(1));
    return Value();
}

constexpr BuiltinRow kRows[] = {
    {"TXTREADER$", 1, 2, txt_reader_body},
    {"TXTWRITER", 2, 4, txt_writer_body},
    {"BINREADER$", 1, 1, bin_reader_body},
    {"BINWRITER", 2, 2, bin_writer_body},
};

}  // namespace

BuiltinFamily whole_file_builtins() { return family_of(kRows); }

}  // namespace zvb
