// Marks a function that libzvbrt.so exports beyond its C interfaces: the narrow
// interface of the engine that the media module and the zvb host are built against.
// The runtime is compiled with hidden visibility, so only what carries this mark can
// leave it, and only what api/exports.map also names does.
#pragma once

#define ZVB_EXPORT __attribute__((visibility("default")))
