// Names and spellings of the token kinds, generated from token_kinds.def.
#include "frontend/token.h"

namespace zvb {

namespace {

struct KindInfo {
    const char* name = "?";
    const char* spelling = "";
};

struct KindTable {
    KindInfo rows[kTokenKindCount];
    constexpr KindTable() : rows() {
// Each entry in the .def stores its stringized enum name and its spelling at its own number.
// Numbers the .def does not assign keep "?" and "".
#define ZVB_TOKEN(num, name_, spelling_, is_keyword) rows[num] = KindInfo{#name_, spelling_};
#include "frontend/token_kinds.def"
#undef ZVB_TOKEN
    }
};

constexpr KindTable kKinds;

const KindInfo* info(TokenKind kind) {
    auto n = static_cast<int32_t>(kind);
    // A number outside 0 to kTokenKindCount - 1 yields nullptr, which the accessors below turn
    // into "?" or "" instead of indexing the table.
    return (n >= 0 && n < kTokenKindCount) ? &kKinds.rows[n] : nullptr;
}

}  // namespace

const char* token_kind_name(TokenKind kind) {
    const KindInfo* i = info(kind);
    return i ? i->name : "?";
}

const char* token_kind_spelling(TokenKind kind) {
    const KindInfo* i = info(kind);
    return i ? i->spelling : "";
}

}  // namespace zvb
