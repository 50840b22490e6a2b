# Sourced by the tests that drive zvBasic programs in windows on a virtual X display
# (on_xvfb.sh). The programs are NAME.zvb in the test's scratch folder, which is the
# current folder of the drive; the caller sets zvb (the interpreter), window_prefix
# (what every program's window title begins with, a space and NAME following) and
# run_seconds (how long a program may run before it counts as hung and is stopped).
# NAME.out gets what the program printed and, from finish, its exit status; check, on
# the test's side, compares it with what is expected.
. "$(dirname "${BASH_SOURCE[0]}")/find_window.sh"

# start NAME: runs NAME.zvb in the background; the signals sent to it reach zvb alone.
start() { timeout --foreground -s KILL "$run_seconds" "$zvb" "$1.zvb" </dev/null >"$1.out" 2>&1 & prog=$!; }
# state NAME TEXT: waits until NAME.zvb marked TEXT (a pattern) in NAME.state.
state() {
  for _ in $(seq 1200); do case "$(cat "$1.state" 2>/dev/null)" in $2) return 0 ;; esac; sleep 0.05; done
  echo "$1 never marked $2"
}
# focus NAME: gives NAME's window the keyboard; its id in win.
focus() {
  win=$(find_window "^$window_prefix $1\$") || { echo "no window $1"; return 1; }
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  sleep 0.2
}
# finish NAME: waits for the program and adds its exit status to NAME.out.
finish() { wait $prog; echo "exit:$?" >>"$1.out"; }
# check NAME EXPECTED: NAME.out in the folder work must hold EXPECTED; else says what
# it holds and sets fail.
check() {
  local got
  got=$(cat "$work/$1.out")
  if [ "$got" != "$2" ]; then echo "$1: got"; echo "$got"; echo "expected"; echo "$2"; fail=1; fi
}
