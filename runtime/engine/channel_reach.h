// Giving back the closed channels a program can no longer read from.
//
// A closed channel keeps the values still in it for a receiver, and a receiver names
// the channel by its id, a plain integer. So a closed channel that holds values lives
// while some value a program can read holds its id: a variable, an element of an array
// or map (a tensor's too), a constant of the program's code, a value waiting in
// another channel, or a task's result waiting for its collector. Once none does, the
// channel is given back with its values, and its id answers as a closed, empty
// channel. An id kept only as text, or computed (ids count up), keeps nothing.
//
// Only a program alone in the process can tell: its machine must be the only one
// (no ASYNC task running, whose machine holds values of its own on another thread),
// no host may hold values of it (VM::host_holds_values), and the look must be made
// from the program's own run loop, where no builtin holds values in its C++ locals.
// A host gives its programs' channels back when it shuts their machine down
// (channels_release_owner).
#pragma once

namespace zvb {

struct VM;

// Called by CHAN.OPEN: once enough closed channels hold values (a thousand, or twice
// as many as outlived the last look, or one for every 64 values that look read), and
// when the machine may look (above), gives back those it cannot reach.
void channels_collect_unreachable(VM& vm);

}  // namespace zvb
