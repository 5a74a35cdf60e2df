#!/usr/bin/env bash
# Requests per second the real executable answers from a trivial game handler (the
# http_server fixture game answers GET /hello in its tick), with 8 clients on loopback
# sending one request per connection for a few seconds.
#   bench/http_server_rps.sh <build dir> [seconds, default 5]
set -euo pipefail
build="$(cd "$1" && pwd)"
seconds=${2:-5}
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'kill "$game_pid" 2> /dev/null || true; rm -rf "$work"' EXIT
cp -r "$source_dir/tests/fixtures/games/http_server" "$work/game"
cp "$build/velmora" "$build/font.ttf" "$work/"
(cd "$work" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$work/home" exec ./velmora game \
  --set httpserver.port 0 --set log.level info) < /dev/null > "$work/out" 2>&1 &
game_pid=$!
for _ in $(seq 100); do grep -q 'Listening for HTTP' "$work/out" 2> /dev/null && break; sleep 0.1; done

port=$(grep -ho 'Listening for HTTP requests on 127\.0\.0\.1:[0-9]*' "$work/out" | head -1 | grep -o '[0-9]*$')
python3 - "$port" "$seconds" <<'PY'
import socket, sys, threading, time
port, seconds = int(sys.argv[1]), float(sys.argv[2])
done, failed = [0], [0]
lock = threading.Lock()
stop = time.time() + seconds
def client():
    while time.time() < stop:
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=5)
            s.sendall(b"GET /hello HTTP/1.0\r\nHost: localhost\r\n\r\n")
            data = b""
            while True:
                chunk = s.recv(4096)
                if not chunk:
                    break
                data += chunk
            s.close()
            ok = data.startswith(b"HTTP/1.0 201")
        except OSError:
            ok = False
        with lock:
            (done if ok else failed)[0] += 1
threads = [threading.Thread(target=client) for _ in range(8)]
start = time.time()
for t in threads: t.start()
for t in threads: t.join()
elapsed = time.time() - start
print(f"{done[0] / elapsed:.0f} requests/s answered by the game ({done[0]} in {elapsed:.1f} s, {failed[0]} failed, 8 clients)")
PY
