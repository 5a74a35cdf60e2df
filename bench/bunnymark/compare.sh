#!/usr/bin/env bash
# The bunnymark side by side: a small C program drawing N sprites straight on SDL_Renderer
# (reference.c) and the engine running the bunnymark game (game/), one after the other on
# the same virtual display, for each N and both renderers. Prints one table:
#
#   - C: frames per second (every frame is new: it moves the sprites, draws and presents);
#   - Velmora: ticks per second, new scenes presented per second and all presents per
#     second (the render thread presents again when no new scene came), from the engine's
#     frame statistics ("renderer.frame_stats");
#   - start-up: from starting the process to its first presented frame of sprites;
#   - peak RSS of the process (as /usr/bin/time reports it).
#
# Then the largest N at which each side keeps 60 (C: 59 fps or more; Velmora: 59 ticks and
# 59 new scenes a second or more) and their ratio, and a frame pacing run (the percentiles
# of the intervals between new scenes presented over one period, after a 10 s warm-up).
#
#   bench/bunnymark/compare.sh <build dir> [N ...]
# Last, hot reload: app/main.rb of a running game (N = 1000) is saved three times, and the
# time from each save to the saved code running is reported.
#
# Start-up varies from run to run by tens of milliseconds here, more than a single run per N
# in the table can show: after the table, STARTUP_PAIRS short runs of each program per N
# (C, then the engine, both on the software renderer, one pair after the other) give the
# median start-up of each and the median of the pairs' differences.
#
#   environment: WARMUP_SECONDS (2), MEASURE_SECONDS (4), PACING_N (5000),
#                PACING_SECONDS (60; 0 skips the pacing run), RELOADS (3; 0 skips them),
#                STARTUP_PAIRS (5; 0 skips them)
#
# The C software column sets SDL_FRAMEBUFFER_ACCELERATION=0 as the engine does when it
# picks the software renderer: without it SDL shows the window surface through an
# OpenGL texture, which on a machine without a GPU is the slow rasteriser again.
set -euo pipefail

build="$(cd "${1:?usage: compare.sh <build dir> [N ...]}" && pwd)"
shift
here="$(cd "$(dirname "$0")" && pwd)"

# One virtual display for the whole comparison.
if [ -z "${BUNNYMARK_DISPLAY_READY:-}" ]; then
  export BUNNYMARK_DISPLAY_READY=1
  exec xvfb-run -a -s "-screen 0 1280x720x24" bash ${BUNNYMARK_TRACE:+-x} "$0" "$build" "$@"
fi

counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 2500 5000 7500 10000 15000 20000)
warmup=${WARMUP_SECONDS:-2}
measure=${MEASURE_SECONDS:-4}
pacing_n=${PACING_N:-5000}
pacing_seconds=${PACING_SECONDS:-60}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null HOME="$work/home" XDG_DATA_HOME="$work/data"

cc -O2 -o "$work/reference" "$here/reference.c" $(pkg-config --cflags --libs sdl2) \
  -I/usr/include/stb -lm

# A private installation so that the engine's logs stay in the work folder.
mkdir -p "$work/install"
cp "$build/velmora" "$work/install/"
for asset in font.ttf console-logo.png velmora-controller.png; do
  [ -f "$build/$asset" ] && cp "$build/$asset" "$work/install/"
done

now_us() { date +%s%6N; }

# run_reference <n> <software|accelerated> -> "fps startup_ms rss_mb"
run_reference() {
  local n=$1 kind=$2 launch line fb=1
  [ "$kind" = software ] && fb=0
  launch=$(now_us)
  line=$(SDL_FRAMEBUFFER_ACCELERATION=$fb /usr/bin/time -f "RSS %M" -o "$work/time" \
    timeout 120 "$work/reference" "$here/game/sprites/bunny.png" "$n" "$warmup" "$measure" \
    "$kind" | grep REFERENCE || true)
  if [ -z "$line" ]; then echo "- - -"; return; fi
  local fps first rss
  fps=$(echo "$line" | grep -o 'fps=[0-9.]*' | cut -d= -f2)
  first=$(echo "$line" | grep -o 'first_present_unix_us=[0-9]*' | cut -d= -f2)
  rss=$(grep -o 'RSS [0-9]*' "$work/time" | cut -d' ' -f2)
  echo "$fps $(( (first - launch) / 1000 )) $(( rss / 1024 ))"
}

# run_engine <n> <backend> <seconds> <stats period> <skip lines> [<at> <period>] -> writes
# $work/engine.out; prints "ticks_per_s new_per_s presents_per_s startup_ms rss_mb p50 p99
# max" (the interval percentiles of the last period read); with <at> and <period> the game
# switches to statistics periods of <period> seconds <at> seconds in.
run_engine() {
  local n=$1 backend=$2 seconds=$3 period=$4 skip=$5 launch
  rm -rf "$work/game"
  cp -r "$here/game" "$work/game"
  echo "$n $seconds ${6:-} ${7:-}" > "$work/game/count.txt"
  launch=$(now_us)
  (cd "$work" && /usr/bin/time -f "RSS %M" -o "$work/time" timeout $((seconds + 120)) \
    "$work/install/velmora" "$work/game" --set renderer.backend "$backend" \
    --set renderer.frame_stats "$period") > "$work/engine.out" 2>&1 || true
  local first rss
  first=$(grep -o 'first drawn scene presented at unix time [0-9.]*' "$work/engine.out" |
    head -n 1 | awk '{print $NF}' | tr -d .)
  rss=$(grep -o 'RSS [0-9]*' "$work/time" | cut -d' ' -f2)
  if [ -z "$first" ] || [ -z "$rss" ]; then echo "- - - - - - - -"; return; fi
  grep -o 'Frame stats: [0-9.]* s, .*' "$work/engine.out" | tail -n +$((skip + 1)) |
    awk -v startup=$(( (first - launch) / 1000 )) -v rss=$(( rss / 1024 )) '
      { seconds += $3; ticks += $5; presents += $8; fresh += $11
        for (i = 1; i <= NF; i++) {
          if ($i == "p50") p50 = $(i + 1) + 0
          if ($i == "p99") p99 = $(i + 1) + 0
          if ($i == "max") most = $(i + 1) + 0
        } }
      END {
        if (seconds == 0) { print "- - - " startup " " rss " - - -"; exit }
        printf "%.1f %.1f %.1f %d %d %.1f %.1f %.1f\n", ticks / seconds, fresh / seconds,
               presents / seconds, startup, rss, p50, p99, most }'
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "each run: ${warmup} s warm-up, ${measure} s measured; start-up = process start to the first presented frame showing sprites"
echo
printf '%-6s | %-24s | %-34s | %-24s | %-34s\n' "" "C, software" "Velmora, software (forced)" \
  "C, accelerated" "Velmora, default renderer"
printf '%-6s | %6s %7s %7s | %6s %6s %6s %7s %5s | %6s %7s %7s | %6s %6s %6s %7s %5s\n' N \
  fps start RSS ticks new pres start RSS fps start RSS ticks new pres start RSS
c_best=0 v_best=0 vd_best=0 cg_best=0
default_pick=""
for n in "${counts[@]}"; do
  read -r c_fps c_start c_rss <<< "$(run_reference "$n" software)"
  read -r v_ticks v_new v_pres v_start v_rss _ <<< "$(run_engine "$n" software \
    $((warmup + measure)) 1 "$warmup")"
  read -r g_fps g_start g_rss <<< "$(run_reference "$n" accelerated)"
  read -r d_ticks d_new d_pres d_start d_rss _ <<< "$(run_engine "$n" auto \
    $((warmup + measure)) 1 "$warmup")"
  [ -n "$default_pick" ] || default_pick=$(grep -o 'Renderer: .*' "$work/engine.out" | head -n 1)
  printf '%-6s | %6s %5sms %5sMB | %6s %6s %6s %5sms %3sMB | %6s %5sms %5sMB | %6s %6s %6s %5sms %3sMB\n' \
    "$n" "$c_fps" "$c_start" "$c_rss" "$v_ticks" "$v_new" "$v_pres" "$v_start" "$v_rss" \
    "$g_fps" "$g_start" "$g_rss" "$d_ticks" "$d_new" "$d_pres" "$d_start" "$d_rss"
  at60() { awk -v a="$1" -v b="${2:-$1}" 'BEGIN { exit !(a != "-" && b != "-" && a >= 59 && b >= 59) }'; }
  if at60 "$c_fps"; then c_best=$n; fi
  if at60 "$g_fps"; then cg_best=$n; fi
  if at60 "$v_ticks" "$v_new"; then v_best=$n; fi
  if at60 "$d_ticks" "$d_new"; then vd_best=$n; fi
done
echo
echo "engine's default pick: ${default_pick:-unknown}"
echo "largest N at 60: C software $c_best, Velmora software $v_best, C accelerated $cg_best, Velmora default $vd_best"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
echo "ratio Velmora/C (software): $(ratio "$v_best" "$c_best"); Velmora default/C software: $(ratio "$vd_best" "$c_best")"
echo "load average at end of the table: $(cut -d' ' -f1-3 /proc/loadavg)"

# engine_startup <n> -> start-up in ms of a short run on the software renderer ("-" if none)
engine_startup() {
  local n=$1 launch first
  rm -rf "$work/game"
  cp -r "$here/game" "$work/game"
  echo "$n 0.3" > "$work/game/count.txt"
  launch=$(now_us)
  (cd "$work" && timeout 60 "$work/install/velmora" "$work/game" --set renderer.backend software \
    --set renderer.frame_stats 1) > "$work/startup.out" 2>&1 || true
  first=$(grep -o 'first drawn scene presented at unix time [0-9.]*' "$work/startup.out" |
    head -n 1 | awk '{print $NF}' | tr -d .)
  if [ -n "$first" ]; then echo $(( (first - launch) / 1000 )); else echo -; fi
}
median() { tr ' ' '\n' | grep -v '^-\?$' | sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print v[int((NR + 1) / 2)] }'; }

startup_pairs=${STARTUP_PAIRS:-5}
if [ "$startup_pairs" -gt 0 ]; then
  echo
  echo "start-up, software renderer, median of $startup_pairs pairs (C, then the engine) per N:"
  printf '%-6s | %7s %7s %7s | %s\n' N C Velmora behind "each pair's difference"
  for n in "${counts[@]}"; do
    cs="" vs="" ds=""
    for _ in $(seq 1 "$startup_pairs"); do
      read -r _ c _ <<< "$(warmup=0 measure=0.3 run_reference "$n" software)"
      v=$(engine_startup "$n")
      cs="$cs $c" vs="$vs $v"
      if [ "$c" != - ] && [ "$v" != - ]; then ds="$ds $((v - c))"; else ds="$ds -"; fi
    done
    printf '%-6s | %5sms %5sms %5sms |%s\n' "$n" "$(echo $cs | median)" "$(echo $vs | median)" \
      "$(echo $ds | median)" "$ds"
  done
fi

if [ "$pacing_seconds" -gt 0 ]; then
  echo
  # Start-up and a 10 s warm-up under periods of an hour (none ends), then one period of
  # pacing_seconds; the game quits two seconds after it.
  read -r p_ticks p_new p_pres _ _ p_50 p_99 p_max <<< "$(run_engine "$pacing_n" auto \
    $((pacing_seconds + 12)) 3600 0 10 "$pacing_seconds")"
  echo "pacing, N=$pacing_n, default renderer, ${pacing_seconds} s after a 10 s warm-up: $p_ticks ticks/s, $p_new new scenes/s, $p_pres presents/s; new-scene interval p50 $p_50 ms, p99 $p_99 ms, max $p_max ms"
  echo "load average after pacing: $(cut -d' ' -f1-3 /proc/loadavg)"
fi

reloads=${RELOADS:-3}
if [ "$reloads" -gt 0 ]; then
  echo
  rm -rf "$work/game"
  cp -r "$here/game" "$work/game"
  echo "1000 $((reloads * 2 + 8))" > "$work/game/count.txt"
  # Changes are noticed by whole-second modification times: the saves must be newer.
  touch -d "5 seconds ago" "$work/game/app/main.rb"
  (cd "$work" && timeout 120 "$work/install/velmora" "$work/game" \
    --set renderer.frame_stats 1) > "$work/reload.out" 2>&1 &
  engine=$!
  for _ in $(seq 1 300); do
    grep -q "first drawn scene presented" "$work/reload.out" && break
    sleep 0.1
  done
  sleep 2
  for k in $(seq 1 "$reloads"); do
    echo "SAVED $k $(now_us)" >> "$work/saves"
    echo "\$bench_saved_$k ||= (puts \"RELOADED $k #{(Time.now.to_f * 1_000_000).to_i}\"; true)" \
      >> "$work/game/app/main.rb"
    sleep 2
  done
  wait "$engine" || true
  delays=""
  for k in $(seq 1 "$reloads"); do
    saved=$(grep "^SAVED $k " "$work/saves" | cut -d' ' -f3)
    # The game's puts reaches the log, behind the log's own prefix.
    ran=$(grep -o "RELOADED $k [0-9]*" "$work/reload.out" | head -1 | cut -d' ' -f3 || true)
    if [ -n "$ran" ]; then delays="$delays $(( (ran - saved) / 1000 ))ms"; else delays="$delays never"; fi
  done
  echo "hot reload, save to new code running (N=1000, default renderer):$delays"
fi
