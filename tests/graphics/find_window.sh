# Sourced by the tests that drive windows on a virtual X display with xdotool.
# find_window NAME [SECONDS]: prints the id of the first shown window whose name matches
# NAME (xdotool's pattern), waiting for one at most SECONDS (default 20); fails when none
# comes. Windows are made and destroyed while a renderer starts (the one SDL makes to ask
# GLX what it offers, the hidden first window an OpenGL renderer makes anew), and
# xdotool's own --sync wait dies with an X error when a window it is reading goes
# meanwhile: the search is made again instead.
find_window() {
  local name=$1 tries=$(( ${2:-20} * 10 )) win
  for _ in $(seq "$tries"); do
    win=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -1)
    if [ -n "$win" ]; then echo "$win"; return 0; fi
    sleep 0.1
  done
  return 1
}
