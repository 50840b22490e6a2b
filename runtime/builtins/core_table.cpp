// The core builtin table: every machine registers these at construction, in this
// order, so each name's native index is its position here in every process (the
// first machine of a process registers them before anything else).
//
// The bodies live in the family files; this table fixes only the order. A family is
// listed here once it exists; new names go in at their place in the order.
#include "builtins/core_table.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/media_module.h"
#include "builtins/data/array_mutation.h"
#include "builtins/data/arrays.h"
#include "builtins/data/binary_packing.h"
#include "builtins/data/callbacks.h"
#include "builtins/data/grouping.h"
#include "builtins/data/higher_order.h"
#include "builtins/data/matrices.h"
#include "builtins/data/matrix_edits.h"
#include "builtins/data/ordering.h"
#include "builtins/data/codecs.h"
#include "builtins/data/json.h"
#include "builtins/data/maps.h"
#include "builtins/data/math.h"
#include "builtins/data/regex.h"
#include "builtins/data/statistics.h"
#include "builtins/data/string_building.h"
#include "builtins/data/strings.h"
#include "builtins/data/text_formatting.h"
#include "builtins/system/calendar.h"
#include "builtins/system/channels.h"
#include "builtins/system/dates.h"
#include "builtins/system/os_environment.h"
#include "builtins/system/tasks.h"
#include "builtins/system/console.h"
#include "builtins/system/csv_files.h"
#include "builtins/system/directories.h"
#include "builtins/system/files.h"
#include "builtins/system/line_files.h"
#include "builtins/system/paths.h"
#include "builtins/system/whole_files.h"
#include "builtins/system/machine_dump.h"
#include "builtins/system/output_capture.h"
#include "builtins/system/program_hooks.h"
#include "engine/builtin_registration.h"
#include "engine/vm.h"

namespace zvb {

namespace {

// The families whose rows the core table draws on.
BuiltinFamily (*const kCoreFamilies[])() = {
    math_builtins,      string_builtins,     string_building_builtins, array_builtins,
    array_mutation_builtins, statistics_builtins, map_builtins,       channel_builtins,
    console_builtins,   output_capture_builtins, program_hook_builtins, machine_dump_builtins, callback_builtins,
    task_builtins,
    ordering_builtins, higher_order_builtins, matrix_edit_builtins, matrix_builtins, grouping_builtins,
    json_builtins,
    text_formatting_builtins,
    binary_packing_builtins,
    regex_builtins,
    codec_builtins,
    date_builtins,
    calendar_builtins,
    os_environment_builtins,
    file_builtins, directory_builtins, path_builtins, whole_file_builtins, csv_builtins, line_file_builtins,
};

const char* const kCoreOrder[] = {
    "ABS", "SQR", "INT", "SIN", "COS", "TAN", "LOG", "EXP", "RND", "LOG10", "GCD", "LCM", "ROTL", "ROTR", "FAC",
    "FLOOR", "CEIL", "ROUND", "CLAMP", "TRUNC", "SIGN", "CDBL", "CINT", "CLNG", "CSNG", "CBOOL", "IIF", "LEN",
    "LENV", "LEFT", "RIGHT", "MID", "STR", "VAL", "CHR", "ASC", "UCASE", "LCASE", "PUSH", "POP", "FILLV", "COPYV",
    "TYPEOF", "TENSOR", "IOTA", "RESHAPE", "APPEND", "DIFF", "TAKE", "DROP", "REVERSE", "UNIQUE", "SHUFFLE",
    "FIND_IN_ARRAY", "NORMALIZE", "DISTANCE", "LERP", "GRADE", "SORT", "XSORT", "ROTATE", "SHIFT", "SUM", "PRODUCT",
    "MIN", "MAX", "ANY", "ALL", "SCAN", "TRANSPOSE", "MATMUL", "MVLET", "MVINS", "STACK", "SLICE", "SOLVE",
    "INVERT", "CONVOLVE", "PLACE", "SELECT", "FILTER", "TAKE_WHILE", "DROP_WHILE", "CHUNK", "ENUMERATE", "GROUPBY",
    "AGG", "TALLY", "REDUCE", "OUTER", "INTEGRATE", "GETENV$", "SETENV", "MKTEMP$", "SETLOCALE", "TICK", "DATE$",
    "TIME$", "NOW", "CVDATE", "CDATE", "DATEADD", "DATEDIFF", "FORMAT_DATE", "DATE.UTC", "DATE.PARTS", "EOMONTH",
    "DATERANGE", "MAP.EXISTS", "MAP.KEYS", "MAP.VALUES", "MAP.ITEMS", "MAP.SIZE", "MAP.DELETE", "MAP.CLEAR",
    "MAP.MERGE", "MAP.FROM", "JSON.PARSE$", "JSON.STRINGIFY$", "CLS", "LOCATE", "COLOR", "CURSOR", "SLEEP", "GETX",
    "GETY", "INKEY$", "WAITKEY$", "CLIPBOARD.SET", "CLIPBOARD.GET$", "OPTION", "LCASE$", "SHL", "SHR", "TXTREADER$",
    "TXTWRITER", "BINREADER$", "BINWRITER", "CSVREADER", "CSVHEADER", "CSVWRITER", "LEFT$", "RIGHT$", "MID$",
    "UCASE$", "UPPER$", "LOWER$", "STR$", "CHR$", "INSTR$", "TRIM$", "TRIM", "INSTR", "INSERT$", "SPLIT",
    "REPLACE$", "REVERSE$", "BYTEAT", "FORMAT$", "FRMV$", "PACK$", "UNPACK", "ASIN", "ACOS", "ATAN", "ATAN2",
    "SINH", "COSH", "TANH", "SGN", "PI", "E", "VBNEWLINE", "VBCRLF", "VBTAB", "RANDOM", "RANDOMSEED", "JOIN",
    "STARTSWITH", "ENDSWITH", "LTRIM$", "RTRIM$", "SPACE$", "REPEAT$", "LPAD$", "RPAD$", "HEX$", "BIN$", "OCT$",
    "REGEX_MATCH", "REGEX_REPLACE$", "REGEX.MATCH", "REGEX.FINDALL", "REGEX.REPLACE", "MEAN", "MEDIAN", "VARIANCE",
    "STDEV", "DOT", "CROSS", "CUMSUM", "CUMPROD", "HISTOGRAM", "LINSPACE", "FLATTEN", "ZIP", "ZEROS",
    "__MAKE_UDT_ARRAY__", "ONES", "RANGE", "COUNT", "INDEXOF", "ISNUM", "ISSTR", "ISARR", "ISMAP", "ISBOOL",
    "ISNONE", "ISNULL", "TONUM", "TOSTR", "CSTR", "YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND", "WEEKDAY",
    "CODEC.BASE64_ENCODE$", "CODEC.BASE64_DECODE$", "CODEC.SHA256$", "CODEC.UUID$", "OS.GETOS", "OS.GETOS$",
    "OS.ARGS", "OS.EXEC", "OS.HOSTNAME$", "OS.IP$", "OS.FEATURE", "OS.SCREENSHOT", "OS.LOAD", "REACT_BIND",
    "UNREACT", "AWAIT", "THREAD.ISDONE", "THREAD.GETRESULT", "CHAN.OPEN", "CHAN.SEND", "CHAN.RECV", "CHAN.CLOSE",
    "CHAN.IS_EOF", "CHAN.IS_CLOSED", "CHAN.LEN", "CHAN.CAP", "FILE.OPEN_LINES", "FILE.OPEN_TAIL", "FILE.READLINE$",
    "FILE.AT_EOF", "FILE.CLOSE", "FILE.STREAM_LINES", "FILE.STREAM_TAIL", "DIR$", "DIR", "CD", "PWD", "MKDIR",
    "RMDIR", "KILL", "TRON", "TROFF", "DUMP", "PATH.JOIN$", "PATH.BASENAME$", "PATH.EXT$", "PATH.DIRNAME$",
    "PATH.NORMALIZE$", "FILE.EXISTS", "FILE.SIZE", "FILE.ISDIR", "FILE.STAT", "EXECUTE", "EVAL", "ZVB.CHECK$",
    "ZVB.GLOBAL_GET", "ZVB.GLOBAL_SET", "OUTPUT.CAPTURE_BEGIN", "OUTPUT.CAPTURE_END$", "OUTPUT.CAPTURE_PEEK$",
    "__PIPE_APPLY", "__EVENT_ON", "__EVENT_RAISE",
};

// The core rows in registration order, found once per process: the families'
// rows sorted by name, each name of the order looked up there.
std::vector<const BuiltinRow*> rows_in_order() {
    std::vector<std::pair<std::string_view, const BuiltinRow*>> by_name;
    for (auto family : kCoreFamilies) {
        BuiltinFamily f = family();
        for (size_t i = 0; i < f.count; ++i) by_name.emplace_back(f.rows[i].name, &f.rows[i]);
    }
    std::sort(by_name.begin(), by_name.end());
    std::vector<const BuiltinRow*> rows;
    rows.reserve(std::size(kCoreOrder));
    for (const char* name : kCoreOrder) {
        // CDATE is bound to a copy of CVDATE's registration.
        if (std::string_view(name) == "CDATE") {
            rows.push_back(nullptr);
            continue;
        }
        auto it = std::lower_bound(by_name.begin(), by_name.end(), std::string_view(name),
                                   [](const auto& row, std::string_view key) { return row.first < key; });
        if (it == by_name.end() || it->first != name)
            throw std::logic_error(std::string("core builtin without a body: ") + name);
        rows.push_back(it->second);
    }
    return rows;
}

// The core's builtins, bound once for the process; every machine shares them.
const BuiltinTable& core_table() {
    // Never destroyed: a detached task thread may still build its machine while the
    // process exits.
    static const BuiltinTable& table = *[] {
        const std::vector<const BuiltinRow*> rows = rows_in_order();
        auto* t = new BuiltinTable();
        // The core, the media list and the few others that a host's set-up adds, or
        // whatever the process has named already: a machine's own copy is sized once.
        constexpr size_t kFewMore = 64;
        table_reserve(*t, std::max(native_index_count(), rows.size() + media_builtin_count() + kFewMore));
        for (const BuiltinRow* row : rows) {
            if (row)
                table_define_row(*t, *row);
            else  // CDATE: a copy of CVDATE's registration, same count test, errors naming CVDATE
                table_define(*t, "CDATE", *table_find(*t, "CVDATE"));
        }
        return t;
    }();
    return table;
}

}  // namespace

const char* const* core_builtin_names(size_t& count) {
    count = sizeof kCoreOrder / sizeof kCoreOrder[0];
    return kCoreOrder;
}

void register_core_builtins(VM& vm) {
    table_share(vm.builtins, core_table());
    vm.generation = vm_new_cache_stamp();
    define_constant(vm, "PI", value_from_double(3.141592653589793));
    define_constant(vm, "E", value_from_double(2.718281828459045));
}

}  // namespace zvb
