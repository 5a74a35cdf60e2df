#!/usr/bin/env bash
# The game's outgoing requests against local HTTP and HTTPS test servers (nothing leaves
# this machine): GET with its state Hash filled in, a 302 followed, HEAD, a form POST the
# server parses, a raw POST and a binary download byte for byte, a PUT of a game file,
# cancelling (code -1 and the connection closed), strict certificates, only http and https
# (also on redirects), and no credentials in the log even at spam level. Where this
# machine allows private mounts (root), also: https with the test certificate trusted, and
# a machine without libcurl (http_get gives nil, the game goes on).
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=IP:127.0.0.1" -keyout "$work/key.pem" -out "$work/cert.pem" \
  2> /dev/null
e2e_http_server plain
e2e_http_server tls --tls "$work/cert.pem" "$work/key.pem"

run_scenario() {
  local scenario=$1
  shift
  rm -rf "$work/game"
  e2e_copy_game http_client
  echo "http://127.0.0.1:$plain_port" > "$work/game/http_url.txt"
  echo "https://127.0.0.1:$tls_port" > "$work/game/https_url.txt"
  echo "$scenario" > "$work/game/scenario.txt"
  rm -rf "$install/logs"
  e2e_run_ok "$scenario" "$@" "$work/game" --set log.level spam
}
result() { grep "^$1|" "$work/game/results.txt" || true; }
hex() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }
journal_check() { python3 - "$plain_journal" "$@"; }

run_scenario basic
log="$install/logs/http_client.log"
hello=$(hex hello)
[[ "$(result get)" == "get|true|200|$hello|"*"X-Test=yes"* ]] || fail "GET: $(result get)"
[[ "$(result get)" == *"HTTP/1.1 200 OK="* ]] || fail "the status line is not among the headers: $(result get)"
[[ "$(result redirect)" == "redirect|true|200|$hello|"*"Location=/hello"* ]] || fail "302 not followed: $(result redirect)"
[[ "$(result head)" == "head|true|200||"* ]] || fail "HEAD: $(result head)"
[[ "$(result redirect_ftp)" == "redirect_ftp|true|-1|"* ]] || fail "a redirect to ftp was followed: $(result redirect_ftp)"
[[ "$(result https)" == "https|true|-1|"* ]] || fail "an untrusted certificate was accepted: $(result https)"
[ "$(result refused_file)" = "refused_file|nil" ] || fail "a file:// URL was not refused"
grep -q "Refusing 'file:///etc/hostname': only http and https URLs are fetched." "$log" || fail "the refusal is not logged"
[ "$(result refused_put)" = "refused_put|nil" ] || fail "PUT of a missing file: $(result refused_put)"
grep -q "Failed to open 'app/missing.bin' for read" "$log" || fail "the missing upload is not logged"
expected_nul=$(python3 -c 'print((bytes(range(256)) * 2).hex())')
[ "$(result nul | cut -d'|' -f4)" = "$expected_nul" ] || fail "the binary body did not arrive byte for byte"
[[ "$(result stream)" == "stream|true|-1|73"* ]] || fail "cancel: $(result stream)"
e2e_wait_for 5 grep -q '"stream": "closed by client"' "$plain_journal" || fail "the cancelled transfer's connection stayed open"
grep -q 'Callback abort!' "$log" || fail "the cancel is not logged"

journal_check <<'PY' || fail "what the server received is wrong (see above)"
import json, sys
entries = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
requests = [e for e in entries if "method" in e]
def one(method, check):
    found = [e for e in requests if e["method"] == method and e["path"] == "/echo" and check(e)]
    if not found:
        print("no", method, "/echo like that among", json.dumps(requests, indent=1)[:3000], file=sys.stderr)
        sys.exit(1)
    return found[0]
form = one("POST", lambda e: (e["headers"].get("Content-Type") == "application/x-www-form-urlencoded"))
assert form["fields"] == {"name": "velmora", "score": "42 & more=yes"}, form
multipart = one("POST", lambda e: e["headers"].get("Content-Type", "").startswith("multipart/form-data; boundary="))
assert multipart["fields"] == {"a": "1"}, multipart
body = one("POST", lambda e: e["headers"].get("Content-Type") == "application/octet-stream")
assert bytes.fromhex(body["body_hex"]) == b"nul\0inside\0", body
put = one("PUT", lambda e: True)
assert bytes.fromhex(put["body_hex"]) == b"upload\0bytes\n", put
get = [e for e in requests if e["path"] == "/hello"][0]
assert get["headers"]["User-Agent"] == "Velmora-velmora-http_client/0.1 (Linux)", get["headers"]
assert get["headers"]["Content-Type"] == "application/octet-stream", get["headers"]
secret = one("GET", lambda e: "Authorization" in e["headers"])
assert secret["headers"]["Authorization"] == "Bearer SECRET-TOKEN-4711", secret
PY
grep -q "Authorization: (hidden)" "$log" || fail "the credential header was not logged hidden"
if grep -q -e 'SECRET-TOKEN-4711' -e 'SECRET-COOKIE-4712' -e 'cookie-secret-value' "$log" "$work/basic.out"; then
  fail "a credential reached the log: $(grep -h -e SECRET -e cookie-secret "$log" | head -3)"
fi

# The rest needs a private mount namespace (root, as on CI).
if unshare -m true 2> /dev/null; then
  # The test certificate as the machine's whole trust store: strict checks pass.
  rm -rf "$work/game" "$install/logs"
  e2e_copy_game http_client
  echo "https://127.0.0.1:$tls_port" > "$work/game/https_url.txt"
  echo "http://127.0.0.1:$plain_port" > "$work/game/http_url.txt"
  echo https > "$work/game/scenario.txt"
  (cd "$work" && unshare -m sh -c "mount --bind '$work/cert.pem' /etc/ssl/certs/ca-certificates.crt && exec timeout 60 '$install/velmora' '$work/game'") \
    < /dev/null > "$work/https.out" 2>&1 || fail "the https run failed: $(tail -5 "$work/https.out")"
  [[ "$(result https)" == "https|true|200|$hello|"* ]] || fail "https with a trusted certificate: $(result https)"

  # No libcurl on the machine.
  rm -rf "$work/game" "$install/logs"
  e2e_copy_game http_client
  echo "http://127.0.0.1:$plain_port" > "$work/game/http_url.txt"
  echo offline > "$work/game/scenario.txt"
  curl_lib=$(readlink -f "$(ldconfig -p | awk '/libcurl\.so\.4 .*x86-64|libcurl\.so\.4 \(/ {print $NF; exit}')")
  (cd "$work" && unshare -m sh -c "mount --bind /dev/null '$curl_lib' && exec timeout 60 '$install/velmora' '$work/game'") \
    < /dev/null > "$work/offline.out" 2>&1 || fail "the run without libcurl failed: $(tail -5 "$work/offline.out")"
  [ "$(result offline)" = "offline|nil" ] || fail "http_get without libcurl: $(result offline)"
  grep -q "^still ticking$" "$work/game/results.txt" || fail "the game stopped without libcurl"
  grep -q "Loading library 'libcurl.so.4' failed" "$install/logs/http_client.log" || fail "the failed load is not logged"
else
  echo "note: no private mount namespace here; trusted https and the run without libcurl skipped"
fi

e2e_finish "ok"
