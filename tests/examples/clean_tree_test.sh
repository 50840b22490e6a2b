#!/usr/bin/env bash
# Running the examples leaves a checkout as it was. The files git tracks are copied as
# they stand in the working tree (edits included) into a fresh repository of their own;
# there every examples/*.zvb runs once, headless, the way the README tells a user to
# (cd examples && zvb NAME.zvb); then `git status` must show no tracked file changed or
# deleted and no new file that .gitignore does not name as an example's output.
#   clean_tree_test.sh ZVB SOURCE_DIR
# Exits with 77 (skipped) when SOURCE_DIR is not a git checkout.
set -u
zvb=$1 src=$2
export TZ=UTC SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy NO_COLOR=1
[[ "$zvb" == /* ]] || zvb=$(cd "$(dirname "$zvb")" && pwd)/$(basename "$zvb")
[ -x "$zvb" ] || { echo "no zvb at $zvb"; exit 2; }
command -v git >/dev/null && git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
  { echo "$src is not a git checkout: nothing to compare with"; exit 77; }

copy=$(mktemp -d) || exit 2
trap 'chmod -R u+rwx "$copy" 2>/dev/null; rm -rf "$copy"' EXIT
# Tracked files deleted from the working tree are left out; the copy's own commit
# is what the runs are compared with.
(cd "$src" && git ls-files -z | xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
  tar --null -T - -cf -) | tar -xf - -C "$copy" || exit 2
git -C "$copy" init -q && git -C "$copy" add -A &&
  git -C "$copy" -c user.name=test -c user.email=test@localhost -c commit.gpgsign=false \
    commit -q -m "the tracked tree" || exit 2

fail=0
for example in "$copy"/examples/*.zvb; do
  name=$(basename "$example")
  out=$(cd "$copy/examples" && timeout 120 "$zvb" "$name" </dev/null 2>&1) || {
    echo "$name ended with status $?:"; printf '%s\n' "$out" | tail -10; fail=1
  }
done

changed=$(git -C "$copy" status --porcelain)
if [ -n "$changed" ]; then
  echo "running the examples changed the checkout (git status --porcelain):"
  printf '%s\n' "$changed" | head -30
  fail=1
fi
[ $fail = 0 ] && echo "ran $(ls "$copy"/examples/*.zvb | wc -l) examples; the checkout is unchanged"
exit $fail
