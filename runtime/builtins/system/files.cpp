// Single files and directories, over the platform's file status layer.
//
// A path is the text of a STRING argument (any other value is the empty path, which
// names nothing); CD and the elements of a KILL array use their display text instead.
// Questions (exists, kind, size, status) never fail: what cannot be reached reads as
// missing. Changes that fail raise an error naming the path. The current directory is
// the process's, shared by every machine and thread.
#include "builtins/system/files.h"

#include <stdexcept>
#include <string>

#include "platform/file_status.h"

namespace zvb {

namespace {

std::string path_arg(const Args& a) { return std::string(a.str(0)); }

Value exists_body(VM&, Args a) { return value_from_bool(file_status(path_arg(a)).exists); }

Value isdir_body(VM&, Args a) { return value_from_bool(file_status(path_arg(a)).is_dir); }

Value size_body(VM&, Args a) {
    FileStatus s = file_status(path_arg(a));
    return value_from_int64(s.exists && !s.is_dir ? s.size : -1);
}

Value stat_body(VM&, Args a) {
    FileStatus s = file_status(path_arg(a));
    Value map = value_new_object();
    ObjectObj* m = map.obj();
    object_set(m, "exists", value_from_bool(s.exists));
    if (!s.exists) return map;
    object_set(m, "size", value_from_int64(s.size));
    object_set(m, "is_dir", value_from_bool(s.is_dir));
    object_set(m, "readonly", value_from_bool(s.readonly));
    object_set(m, "hidden", value_from_bool(s.hidden));
    object_set(m, "mtime", value_from_string(utc_time_text(s.mtime)));
    return map;
}

Value cd_body(VM&, Args a) {
    if (a.has(0)) {
        std::string path = a.display(0);
        if (path.empty()) throw zvError(kErrRuntime, "CD: empty path");
        if (!change_directory(path))
            throw zvError(kErrChangeDirectory, "Cannot change to directory: " + name_in_message(path));
    }
    return value_from_string(current_directory());
}

Value pwd_body(VM&, Args) { return value_from_string(current_directory()); }

Value mkdir_body(VM&, Args a) {
    std::string path = path_arg(a);
    if (!make_directory(path)) throw std::runtime_error("Cannot create directory: " + name_in_message(path));
    return Value();
}

Value rmdir_body(VM&, Args a) {
    std::string path = path_arg(a);
    if (!remove_directory(path)) throw std::runtime_error("Cannot remove directory: " + name_in_message(path));
    return Value();
}

// An array deletes its elements in order and stops at the first that fails; the
// files before it stay deleted.
Value kill_body(VM&, Args a) {
    if (a[0].type == ValueType::ARRAY) {
        for (const Value& item : a.items(0)) {
            std::string path = value_to_string(item);
            if (!remove_file(path)) throw std::runtime_error("Cannot delete: " + name_in_message(path));
        }
        return Value();
    }
    std::string path = path_arg(a);
    if (!remove_file(path)) throw std::runtime_error("Cannot delete: " + name_in_message(path));
    return Value();
}

// The file is created and left in place, empty, so that nobody can take its name
// (or plant a link there) before the program writes it.
Value mktemp_body(VM&, Args a) {
    // Only the first three characters of the prefix name the file.
    std::string prefix(a.str_or(0, "zvb").substr(0, 3));
    return value_from_string(make_temporary_file(temporary_folder(), prefix));
}

constexpr BuiltinRow kRows[] = {
    {"MKTEMP$", 0, 1, mktemp_body},
    {"CD", 0, 1, cd_body},
    {"PWD", 0, 0, pwd_body},
    {"MKDIR", 1, 1, mkdir_body},
    {"RMDIR", 1, 1, rmdir_body},
    {"KILL", 1, 1, kill_body},
    {"FILE.EXISTS", 1, 1, exists_body},
    {"FILE.SIZE", 1, 1, size_body},
    {"FILE.ISDIR", 1, 1, isdir_body},
    {"FILE.STAT", 1, 1, stat_body},
};

}  // namespace

BuiltinFamily file_builtins() { return family_of(kRows); }

}  // namespace zvb
