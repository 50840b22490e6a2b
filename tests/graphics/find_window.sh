# Sourced by the tests that drive windows on a virtual X display with xdotool.
# find_window NAME [SECONDS]: prints the id of the first shown window whose name matches
# NAME (xdotool's pattern), waiting for one at most SECONDS (default 60, far past what a
# loaded machine takes to show one); fails when none comes. Windows are made and
# destroyed while a renderer starts (the one SDL makes to ask GLX what it offers, the
# hidden first window an OpenGL renderer makes anew), and xdotool's own --sync wait dies
# with an X error when a window it is reading goes meanwhile: the search is made again
# instead.
find_window() {
  local name=$1 deadline=$((SECONDS + ${2:-60})) win
  while :; do
    win=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -1)
    if [ -n "$win" ]; then echo "$win"; return 0; fi
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}
