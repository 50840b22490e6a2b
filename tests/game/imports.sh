#!/usr/bin/env bash
# veer reaches the runtime through exactly twelve exports of the native calling
# interface: its undefined dynamic symbols from the zvrt_/zvb_ families are these.
set -euo pipefail
veer="$1"
command -v nm >/dev/null || exit 77
expected="zvrt_call_typed_arr
zvrt_call_typed_f64
zvrt_clear_last_error
zvrt_frame_begin
zvrt_frame_end
zvrt_init
zvrt_last_error
zvrt_register_binary
zvrt_set_event_dispatcher
zvrt_shutdown
zvrt_strlen
zvrt_val_to_f64"
actual="$(nm -D --undefined-only "$veer" | awk '{print $NF}' | sed 's/@.*//' | grep -E '^(zvrt_|zvb)' | sort -u)"
if [ "$actual" != "$expected" ]; then
  echo "veer imports from the runtime:"
  echo "$actual"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
# Nothing else of the runtime library is imported either.
lib="$(ldd "$veer" | awk '/libzvbrt/ {print $3}')"
if [ -n "$lib" ]; then
  others="$(comm -12 <(nm -D --undefined-only "$veer" | awk '{print $NF}' | sed 's/@.*//' | sort -u) \
    <(nm -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | sort -u) | grep -vxF "$expected" || true)"
  if [ -n "$others" ]; then
    echo "veer also imports from libzvbrt:"; echo "$others"; exit 1
  fi
fi
echo "veer imports the twelve runtime exports"
