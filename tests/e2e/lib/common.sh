# Set-up shared by the end-to-end scripts. Source it, then call e2e_setup with the build
# folder given to the script:
#
#   source "$(dirname "$0")/lib/common.sh"
#   e2e_setup "$1"            # build, source_dir, work (removed on exit)
#   e2e_headless              # dummy video and audio, HOME and XDG_DATA_HOME in $work
#   e2e_install               # $install: a private copy of the executable and its assets
#   e2e_copy_game primitives  # tests/fixtures/games/primitives -> $work/game
#   e2e_run_ok game "$work/game"   # $work/game.out, $work/game.err; a failed run ends the script
#
# The checks themselves stay in the scripts.

# e2e_setup <build dir>: sets build, source_dir and a fresh work folder that goes away
# when the script ends.
e2e_setup() {
  build="$(cd "$1" && pwd)"
  source_dir="${VELMORA_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)}"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  failures=0
}

# e2e_headless: no window system (the dummy video driver; nothing that could open a
# message box waiting for a click), no sound card, and a home of its own so that nothing
# is written outside the work folder.
e2e_headless() {
  export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
  export HOME="$work/home" XDG_DATA_HOME="$work/data"
  unset DISPLAY WAYLAND_DISPLAY
}

# e2e_install [asset...]: copies the executable and the assets beside it (by default the
# font and the two images, those the build has) into $install. In development the write
# directory is the installation folder, so logs/ of every run lands in $install.
e2e_install() {
  install="$work/install"
  mkdir -p "$install"
  cp "$build/velmora" "$install/"
  local assets=("$@") asset
  [ $# -gt 0 ] || assets=(font.ttf console-logo.png velmora-controller.png)
  for asset in "${assets[@]}"; do
    if [ -f "$build/$asset" ]; then cp "$build/$asset" "$install/"; fi
  done
}

# e2e_copy_game <fixture name> [destination]: a private copy of a fixture game (games
# write into their own folder), by default $work/game.
e2e_copy_game() {
  cp -r "$source_dir/tests/fixtures/games/$1" "${2:-$work/game}"
}

# e2e_run <name> [velmora arguments...]: runs the installed executable from $work with
# no input, under a timeout of $e2e_timeout seconds (60 unless set); standard output
# goes to $work/<name>.out, standard error to $work/<name>.err. Returns its exit status.
e2e_run() {
  local name=$1 rc=0
  shift
  (cd "$work" && timeout "${e2e_timeout:-60}" "$install/velmora" "$@") \
    < /dev/null > "$work/$name.out" 2> "$work/$name.err" || rc=$?
  return "$rc"
}

# e2e_run_ok <name> [velmora arguments...]: e2e_run, ending the script with the tail of
# the run's output when it exits with anything but 0.
e2e_run_ok() {
  local rc=0
  e2e_run "$@" || rc=$?
  if [ "$rc" != 0 ]; then
    echo "FAIL: $1 exited $rc:" >&2
    tail -n 20 "$work/$1.out" "$work/$1.err" >&2
    exit 1
  fi
}

# fail <message>: reports a failed check and counts it; the script goes on with its other
# checks and ends with e2e_finish.
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# e2e_finish <message>: exits 1 if any check failed, otherwise prints the message.
e2e_finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
  fi
  echo "$1"
}

# e2e_http_server <name> [--tls cert key]: starts tests/e2e/lib/http_test_server.py on a
# free loopback port, stopped when the script ends; sets <name>_port and <name>_journal.
e2e_http_server() {
  local name=$1
  shift
  local port_file="$work/$name.port"
  python3 "$source_dir/tests/e2e/lib/http_test_server.py" --port-file "$port_file" \
    --journal "$work/$name.journal" "$@" &
  e2e_background_pids+=("$!")
  trap 'kill "${e2e_background_pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT
  local i
  for i in $(seq 100); do
    [ -s "$port_file" ] && break
    sleep 0.1
  done
  [ -s "$port_file" ] || { echo "FAIL: the test server $name did not start" >&2; exit 1; }
  printf -v "${name}_port" '%s' "$(cat "$port_file")"
  printf -v "${name}_journal" '%s' "$work/$name.journal"
  touch "$work/$name.journal"
}
e2e_background_pids=()

# e2e_serving_game <timeout seconds>: runs the installed engine on $work/game with its web
# server on a free loopback port, output in $work/game.out; sets game_pid and port once it
# listens. The game is stopped, and waited for (it writes its log as it shuts down), before
# the work folder goes.
e2e_serving_game() {
  (cd "$work" && exec timeout "$1" "$install/velmora" "$work/game" --set httpserver.port 0) \
    < /dev/null > "$work/game.out" 2>&1 &
  game_pid=$!
  trap 'kill "$game_pid" 2>/dev/null && wait "$game_pid" 2>/dev/null; rm -rf "$work"' EXIT
  local line
  e2e_wait_for 20 grep -q 'Listening for HTTP requests on' "$work/game.out" ||
    { tail -20 "$work/game.out" >&2; echo "FAIL: the server did not start" >&2; exit 1; }
  line=$(grep -m1 'Listening for HTTP requests on' "$work/game.out")
  port=$(echo "$line" | sed -n 's/.* 127\.0\.0\.1:\([0-9]*\).*/\1/p')
}

# e2e_wait_for <seconds> <command...>: polls the command every 0.1 s until it succeeds;
# returns 1 when it never did.
e2e_wait_for() {
  local tries=$(($1 * 10))
  shift
  while [ "$tries" -gt 0 ]; do
    "$@" && return 0
    sleep 0.1
    tries=$((tries - 1))
  done
  return 1
}
