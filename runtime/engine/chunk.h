// The unit of compiled code: Chunk (code bytes, a line per byte, constants, slot
// names, inline caches, statics) and FuncProto (one user function), plus the
// operations through which the compiler and the assembler write chunks.
//
// Encoding limits follow from the 16-bit operands; every writer below checks them
// and raises a compile error ("Line N: ...") instead of truncating to the low bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/opcodes.h"
#include "engine/value.h"

namespace zvb {

// Operand limits of the encoding.
constexpr uint32_t kMaxU16Operand = 0xFFFF;           // u16 operands: indexes, counts, JUMP_ABS, TRY
constexpr uint32_t kMaxU8Operand = 0xFF;              // byte operands: argument and index counts, type tags
constexpr int32_t kMinJumpDistance = -32768;          // s16 relative jumps, counted from the instruction's end
constexpr int32_t kMaxJumpDistance = 32767;
constexpr size_t kMaxChunkTableEntries = 65536;       // constants, slot_names, statics: addressed by u16

struct FuncProto;

// One inline-cache entry. `stamp` is the cache generation of the machine that wrote
// it; generations are drawn from one process-wide counter, so an entry written by one
// machine never matches in another (chunks are copied into task machines). Stamp 0 is
// never issued: a fresh entry never matches.
struct InlineCacheEntry {
    uint64_t stamp = 0;
    uint32_t index = 0;  // global slot (global_cache) or function index (call_cache)
    uint32_t flags = 0;  // global_cache: kCachePlainStore when a store may take the fast path
    // call_cache: the function of that index, which lives at least as long as the
    // generation the entry was written in.
    FuncProto* function = nullptr;
    // call_cache of a method call by dotted name H.M: 1 + the local slot named H (the
    // first, letter case ignored) in a function, or 1 + the global slot of H where the
    // code has no local of that name, which the run loop reads the instance from; both
    // 0 when the run loop leaves the call to the general path.
    uint32_t head = 0;
    uint32_t global_head = 0;
    // With a head: the length of the type name that the cached method's name starts
    // with, so that an instance's type is checked by one comparison.
    uint32_t type_len = 0;
};

// global_cache flag: the name is neither dotted nor a constant, so STORE_GLOBAL may
// write the cached slot directly. Constants only become constants through
// vm_mark_constant, which invalidates every cache of the machine.
constexpr uint32_t kCachePlainStore = 1;

struct Chunk {
    std::vector<uint8_t> code;
    // What the machine runs: `code` with fused instructions in place of some patterns
    // (engine/quicken.h); written by chunk_verify.
    std::vector<uint8_t> run_code;
    std::vector<Value> constants;           // append-only, no deduplication
    std::vector<std::string> slot_names;    // local slots first (parameters first), then global names
    std::vector<int32_t> lines;             // one source line per code byte
    std::string source_file;
    std::vector<InlineCacheEntry> call_cache;    // per constant index (calls by name)
    std::vector<InlineCacheEntry> global_cache;  // per slot-name index
    std::vector<Value> statics;             // values of STATIC DIM variables
    std::vector<uint8_t> static_once;       // one flag per static: its initializer has run
    // Set once chunk_verify has accepted the chunk (and sized the caches); the machine
    // verifies a chunk before it first runs it.
    bool verified = false;
};

struct FuncProto {
    std::string name;
    int32_t param_count = 0;
    std::vector<std::string> param_names;
    Chunk chunk;
    bool is_sub = false;
    bool is_async = false;
    // Set for a function the compiler generates (a lambda, the recomputation of a
    // REACT binding): its name as one string, which the code that uses the function
    // holds among its constants and every value and binding made from that code
    // shares. Such a function lives while anything besides itself holds that string
    // (vm_drop_unheld_functions). NONE for every other function.
    Value held_name;
};

// What code compiled apart from the program it will run beside (EXECUTE and EVAL text,
// an embedding's text, a hot reload) is told of a name among the functions of that
// machine, so that it reads the name as the program's own code does: ROUTINE for a SUB
// or FUNCTION (a statement NAME ":" calls it), BARE_CALL for a FUNCTION without
// parameters that no global holding a value shadows (the name read alone calls it).
enum class KnownRoutine : uint8_t { NONE, ROUTINE, BARE_CALL };
using KnownRoutines = std::function<KnownRoutine(const std::string& name)>;

// ---- Writing chunks (compiler and assembler). Every operation records `line` for
// each byte it appends. Range failures throw std::runtime_error "Line N: ...".

size_t chunk_emit(Chunk& c, Op op, int32_t line);
// Appends a u16 operand (low byte first); `value` must fit 16 bits.
size_t chunk_emit_u16(Chunk& c, uint32_t value, int32_t line);
// Appends a byte operand; `value` must fit 8 bits.
void chunk_emit_byte(Chunk& c, uint32_t value, int32_t line);

// How a jump's operand is read: relative s16 (JUMP, JUMP_IF_*, FOREACH_NEXT,
// STATIC_ONCE), relative forward-only u16 (TRY), or an absolute u16 offset (JUMP_ABS).
enum class JumpKind : uint8_t { RELATIVE, FORWARD, ABSOLUTE };

// A jump whose target is not known yet.
struct JumpSite {
    size_t operand_offset;
    JumpKind kind;
};

JumpKind jump_kind(Op op);
// Emits op (JUMP, JUMP_IF_FALSE, JUMP_IF_TRUE, FOREACH_NEXT, TRY, JUMP_ABS) with a
// placeholder operand.
JumpSite emit_jump(Chunk& c, Op op, int32_t line);
// Emits STATIC_ONCE f with a placeholder distance.
JumpSite emit_static_once(Chunk& c, uint32_t f, int32_t line);
// Makes the jump land on the next instruction to be emitted.
void patch_jump(Chunk& c, JumpSite site);
// Makes the jump land on `target` (any offset the operand can reach).
void set_jump_target(Chunk& c, JumpSite site, size_t target);
// Emits op with a backward (or any known) target offset.
void emit_back_jump(Chunk& c, Op op, size_t target, int32_t line);

uint16_t chunk_add_constant(Chunk& c, Value v, int32_t line);
// chunk_add_constant, then PUSH_CONST with its index.
void compile_constant(Chunk& c, Value v, int32_t line);
// The index of `name` in slot_names, appended when absent.
uint16_t chunk_intern_name(Chunk& c, std::string_view name, int32_t line);

// ---- Reading chunks.

inline uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t read_s16(const uint8_t* p) { return static_cast<int16_t>(read_u16(p)); }

// The jump target of the instruction at `offset`, or false when it is no jump.
bool decode_jump_target(const Chunk& c, size_t offset, size_t& target);

// Checks that the machine can run the chunk without reading outside it: lines match
// the code, every instruction is complete, the last one never falls through, every
// jump lands on an instruction inside the chunk, and every operand names an existing
// constant, slot, static or flag. Sizes the inline caches, writes `run_code` and sets
// `verified`.
// Opcodes the machine does not know are left for the run loop to reject when reached.
// Throws std::runtime_error "Malformed chunk: ..." otherwise.
void chunk_verify(Chunk& c);

}  // namespace zvb
