// The one list of builtins that only give a value: a call changes no argument,
// variable, file, device or state of the machine and runs none of the program's code,
// so a call written as a statement (SORT A, UCASE$ S$) would drop all it does. The
// compiler refuses such a statement and names the assignment to write. Every other
// builtin acts (PUSH, KILL, the console, files, channels, the media families, those
// that call the program's functions, RND, RANDOM and SHUFFLE, which advance the random
// generator) and may stand alone.
#include "engine/builtin_registry.h"

#include <iterator>
#include <unordered_map>

namespace zvb {

namespace {

// A new array made from the first argument, which the caller may have meant changed.
const char* const kNewArrayOfFirst[] = {
    "SORT", "XSORT", "REVERSE", "ROTATE", "UNIQUE", "DIFF", "APPEND", "SHIFT", "FLATTEN",
    "RESHAPE", "TRANSPOSE", "CUMSUM", "CUMPROD", "NORMALIZE", "MVLET", "MVINS", "PLACE", "INVERT",
};

// A new string made from the first argument, likewise.
const char* const kNewStringOfFirst[] = {
    "UCASE", "UCASE$", "UPPER$", "LCASE", "LCASE$", "LOWER$", "TRIM", "TRIM$", "LTRIM$", "RTRIM$", "LEFT",
    "LEFT$", "RIGHT", "RIGHT$", "MID", "MID$", "REPLACE$", "INSERT$", "REVERSE$", "LPAD$", "RPAD$",
    "REGEX_REPLACE$",
};

// Any other value: numbers, texts, arrays and maps computed from the arguments or read
// from the clock and the environment.
const char* const kOtherValues[] = {
    // Numbers.
    "ABS", "SQR", "INT", "SIN", "COS", "TAN", "LOG", "EXP", "LOG10", "GCD", "LCM", "ROTL", "ROTR", "FAC",
    "FLOOR", "CEIL", "ROUND", "CLAMP", "TRUNC", "SIGN", "SGN", "CDBL", "CINT", "CLNG", "CSNG", "CBOOL", "IIF",
    "ASIN", "ACOS", "ATAN", "ATAN2", "SINH", "COSH", "TANH", "PI", "E", "SHL", "SHR", "LERP",
    // Texts.
    "LEN", "STR", "STR$", "TOSTR", "CSTR", "VAL", "TONUM", "CHR", "CHR$", "ASC", "INSTR", "INSTR$", "SPLIT",
    "BYTEAT", "JOIN", "STARTSWITH", "ENDSWITH", "SPACE$", "REPEAT$", "HEX$", "BIN$", "OCT$", "VBNEWLINE",
    "VBCRLF", "VBTAB", "FORMAT$", "FRMV$", "PACK$", "UNPACK", "REGEX_MATCH", "REGEX.MATCH", "REGEX.FINDALL",
    "REGEX.REPLACE", "CODEC.BASE64_ENCODE$", "CODEC.BASE64_DECODE$", "CODEC.SHA256$", "CODEC.UUID$",
    "JSON.PARSE$", "JSON.STRINGIFY$",
    // Arrays, statistics and matrices.
    "LENV", "TYPEOF", "TENSOR", "IOTA", "ZEROS", "ONES", "RANGE", "LINSPACE", "TAKE", "DROP", "CHUNK", "SLICE",
    "GRADE", "STACK", "CONVOLVE", "FIND_IN_ARRAY", "INDEXOF", "COUNT", "SUM", "PRODUCT", "MIN", "MAX", "ANY",
    "ALL", "MEAN", "MEDIAN", "VARIANCE", "STDEV", "DOT", "CROSS", "HISTOGRAM", "DISTANCE", "MATMUL", "SOLVE",
    "ZIP", "ENUMERATE", "TALLY", "ISNUM", "ISSTR", "ISARR", "ISMAP", "ISBOOL", "ISNONE", "ISNULL", "DET", "EIG",
    "QR", "SVD", "FFT", "IFFT",
    // Maps.
    "MAP.EXISTS", "MAP.KEYS", "MAP.VALUES", "MAP.ITEMS", "MAP.SIZE", "MAP.FROM",
    // Dates and the clock.
    "TICK", "DATE$", "TIME$", "NOW", "CVDATE", "CDATE", "DATEADD", "DATEDIFF", "FORMAT_DATE", "DATE.UTC",
    "DATE.PARTS", "EOMONTH", "DATERANGE", "YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND", "WEEKDAY",
    // Paths, file and system queries.
    "PATH.JOIN$", "PATH.BASENAME$", "PATH.EXT$", "PATH.DIRNAME$", "PATH.NORMALIZE$", "FILE.EXISTS",
    "FILE.SIZE", "FILE.ISDIR", "FILE.STAT", "GETENV$", "OS.GETOS", "OS.GETOS$", "OS.ARGS", "OS.HOSTNAME$",
    "OS.IP$", "OS.FEATURE", "GETX", "GETY",
    // Queries of tasks, channels, the machine and output capture.
    "THREAD.ISDONE", "CHAN.IS_EOF", "CHAN.IS_CLOSED", "CHAN.LEN", "CHAN.CAP", "ZVB.CHECK$", "ZVB.GLOBAL_GET",
    "OUTPUT.CAPTURE_PEEK$",
};

using GivenByName = std::unordered_map<std::string_view, GivenValue>;

GivenByName make_table() {
    GivenByName table;
    auto add = [&table](auto& names, GivenValue given) {
        for (const char* name : names) table.emplace(name, given);
    };
    add(kNewArrayOfFirst, GivenValue::NEW_ARRAY);
    add(kNewStringOfFirst, GivenValue::NEW_STRING);
    add(kOtherValues, GivenValue::OTHER);
    return table;
}

}  // namespace

GivenValue builtin_only_gives(std::string_view name) {
    // Never destroyed, as the array-aware list: compiles may run on task threads while
    // the process exits.
    static const auto& table = *new GivenByName(make_table());
    auto it = table.find(name);
    return it == table.end() ? GivenValue::ACTS : it->second;
}

size_t value_only_builtin_count() {
    return std::size(kNewArrayOfFirst) + std::size(kNewStringOfFirst) + std::size(kOtherValues);
}

}  // namespace zvb
