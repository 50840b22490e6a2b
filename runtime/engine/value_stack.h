// The machine's value stack: one block of slots, addressed by pointer from the run
// loop, that never moves until the stack outgrows the block.
//
// The block is taken as zeroed pages from the system, and a zeroed slot is an empty
// Value, so slots are handed out by moving a limit instead of writing each one: a large
// block costs only the pages a program reaches, and all of it goes back to the system
// with the stack (a task's machine holds a few pages while it waits, and nothing once it
// ends). Past the block, a block twice the size takes over and the values move into it.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/value.h"
#include "platform/zeroed_pages.h"

namespace zvb {

class ValueStack {
public:
    // A block of `block` slots, the first `in_use` of them handed out.
    ValueStack(size_t block, size_t in_use) : slots_(take_zeroed(block)), block_(block), in_use_(in_use) {}
    ~ValueStack() { release(); }
    ValueStack(const ValueStack&) = delete;
    ValueStack& operator=(const ValueStack&) = delete;

    // The slots of the block (what the stack holds before it must move).
    size_t size() const { return block_; }
    // The slots handed out: writing is allowed below this limit only.
    size_t in_use() const { return in_use_; }
    Value* data() { return slots_; }
    const Value* data() const { return slots_; }
    Value* begin() { return slots_; }
    Value& operator[](size_t i) { return slots_[i]; }
    const Value& operator[](size_t i) const { return slots_[i]; }

    // Hands out at least `n` slots (the limit doubles; never fewer than now). The new
    // ones are empty; past the block, the values move into a block twice as big (or
    // bigger, as `n` needs).
    void reserve(size_t n) {
        if (n <= in_use_) return;
        size_t limit = in_use_ ? in_use_ : 1;
        while (limit < n) limit *= 2;
        if (limit > block_) {
            size_t bigger = block_ * 2;
            while (bigger < limit) bigger *= 2;
            Value* moved = take_zeroed(bigger);
            for (size_t i = 0; i < in_use_; ++i) moved[i] = std::move(slots_[i]);
            release();
            slots_ = moved;
            block_ = bigger;
        }
        in_use_ = limit < block_ ? limit : block_;
    }

private:
    static_assert(static_cast<int>(ValueType::NONE) == 0, "a zeroed slot must be an empty Value");
    static_assert(std::is_standard_layout<Value>::value, "slots are taken as zeroed memory");

    static Value* take_zeroed(size_t n) {
        void* p = zeroed_pages_take(n * sizeof(Value));
        if (!p) throw std::bad_alloc();
        return static_cast<Value*>(p);
    }
    // Only the slots handed out can hold anything; they are destroyed in place.
    void release() {
        for (size_t i = 0; i < in_use_; ++i) slots_[i].~Value();
        zeroed_pages_give_back(slots_, block_ * sizeof(Value));
        slots_ = nullptr;
    }

    Value* slots_;
    size_t block_;
    size_t in_use_;
};

}  // namespace zvb
