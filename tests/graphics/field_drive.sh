# Sourced by the tests that type into GUI fields of programs running gui_typing_field.zvb
# on a virtual X display (on_xvfb.sh). Program P is P.zvb in the test's scratch folder,
# which is the current folder of the drive; the caller sets zvb (the interpreter) and
# failed=0. A wait gives up after AWAIT_STEPS steps of 50 ms (2400 unless set: far past
# what a loaded machine needs; a probe that expects a fault may set fewer).
. "$(dirname "${BASH_SOURCE[0]}")/find_window.sh"

# field_program HERE WORK P TITLE FRAME_MS: writes P.zvb, gui_typing_field.zvb with its
# files in WORK, its window named TITLE, frames of FRAME_MS.
field_program() {
  { for name in next ready out work where; do echo "${name^^}\$ = \"$2/$3.$name\""; done
    echo "DONE\$ = \"$2/done\""
    echo "TITLE\$ = \"$4\""
    echo "FRAME_MS = $5"
    cat "$1/gui_typing_field.zvb"; } >"$2/$3.zvb"
}
# two_programs HERE WORK TITLE FRAME_MS_A FRAME_MS_B: writes and starts programs a and b,
# their windows named TITLE a and TITLE b, each with a first field; their process ids in
# pa and pb, their windows in wa and wb.
two_programs() {
  field_program "$1" "$2" a "$3 a" "$4"
  field_program "$1" "$2" b "$3 b" "$5"
  "$zvb" a.zvb >a.log 2>&1 &
  pa=$!
  "$zvb" b.zvb >b.log 2>&1 &
  pb=$!
  new_field a first && new_field b first || return 1
  wa=$(find_window "$3 a") && wb=$(find_window "$3 b")
}
# end_programs: ends programs a and b; failed=1 unless both end well.
end_programs() {
  touch done
  wait "$pa" || failed=1
  wait "$pb" || failed=1
}
# new_field P NAME [TEXT]: program P's next field, holding TEXT, once it has the
# keyboard.
new_field() {
  printf '%s\t%s' "$2" "${3:-}" >"$1.next.tmp" && mv "$1.next.tmp" "$1.next"
  for _ in $(seq ${AWAIT_STEPS:-2400}); do [ "$(cat "$1.ready" 2>/dev/null)" = "$2" ] && return 0; sleep 0.05; done
  echo "program $1 did not take field $2"; return 1
}
# expect P FILE WHAT: waits until program P's field holds the text of FILE, then says
# what came.
expect() {
  for _ in $(seq ${AWAIT_STEPS:-2400}); do cmp -s "$1.out" "$2" && { echo "$3: whole"; return 0; }; sleep 0.05; done
  echo "$3: not as typed: $(head -c 300 "$1.out" 2>/dev/null) ($(wc -c <"$1.out" 2>/dev/null) bytes)"
  failed=1
}
# expect_text P TEXT WHAT: the same for a text.
expect_text() {
  printf '%s' "$2" >expected
  expect "$1" expected "$3"
}
