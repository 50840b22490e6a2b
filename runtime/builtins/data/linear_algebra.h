// Decompositions and Fourier transforms over Eigen: SVD, QR, DET, EIG, FFT and IFFT.
// Not core builtins: the hosts add them to a machine after construction.
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in registration order.
BuiltinFamily linalg_builtins();

// Registers the family into the machine, each with the count 1..1.
void register_linalg_builtins(VM& vm);

}  // namespace zvb
