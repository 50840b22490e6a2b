// Codec builtins: CODEC.BASE64_ENCODE$, CODEC.BASE64_DECODE$, CODEC.SHA256$ and
// CODEC.UUID$. All receive arrays whole.
#pragma once

#include <string>
#include <string_view>

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily codec_builtins();

// The SHA-256 digest of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view data);

}  // namespace zvb
