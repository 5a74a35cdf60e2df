#!/usr/bin/env bash
# The developer web API answered by a running game, driven with curl: the index, remote
# evaluation (JSON recognised by media type whatever the header's case and parameters;
# nothing evaluated without JSON, for a body that is not a JSON object, or for a request
# another site made), unknown routes, a handler that raises, the game answering its own
# route first, the control-panel actions, the code viewer and editor with every refused
# file name (traversal, absolute, not Ruby, not under app/, not loaded by the game, a
# symlink out of the game), the backup routes confined to the backup folder, a body over
# the server's limit, a saved edit reloaded by the game and its copy on the backup pages,
# and editor completion.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install font.ttf
e2e_copy_game web_api
set +o pipefail
# Debian's interpreter: the one the browser tests need, and quick to start.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

e2e_serving_game 300
url="http://127.0.0.1:$port"

# status <curl arguments...>: the status code alone.
status() { curl -s -o /dev/null -w '%{http_code}' "$@"; }
# evaluate <ruby>: the answer of the eval endpoint (the code travels as a JSON string).
evaluate() {
  local json
  json=$("$python" -c 'import json, sys; print(json.dumps({"code": sys.argv[1]}))' "$1")
  curl -s -H 'Content-Type: application/json' --data-binary "$json" "$url/vesk/eval/"
}

# Pages and routing.
index=$(curl -s -i "$url/" | tr -d '\r')
[[ "$index" == "HTTP/1.0 200"* && "$index" == *"Content-Type: text/html"* ]] || fail "index: $index"
for link in '"/docs.html"' '"/src_backup_changes.html"' '"/vesk/control_panel/"' '"/vesk/eval/"' '"/vesk/log/"' '"/vesk/code/"'; do
  [[ "$index" == *"href=$link"* ]] || fail "the index lacks the link $link"
done
[[ "$index" != *"Access-Control-Allow-Origin"* ]] || fail "the API allows other origins: $index"
[[ "$index" == *"X-Frame-Options: DENY"* ]] || fail "pages may be framed by other sites"
[[ "$(curl -s "$url/vesk/eval")" == *"<title>Eval</title>"* ]] || fail "/vesk/eval without its slash is not the eval page"
[[ "$(curl -s "$url/vesk/control_panel/")" == *"<title>console</title>"* ]] || fail "the control panel page"
[ "$(curl -s "$url/nope")" = "not found: /nope" ] || fail "an unknown route: $(curl -s "$url/nope")"
[ "$(status "$url/nope")" = 404 ] || fail "an unknown route is not 404"
[ "$(status "$url/vesk/code/edit/")" = 404 ] || fail "the editor without a file is not 404"
[ "$(status "$url/docs.html")" = 404 ] || fail "a missing static file is not 404"
[ "$(curl -s "$url/game/hello")" = "answered by the game" ] || fail "the game's own route"
curl -s -H 'Authorization: Bearer sekrit-token' -H 'Cookie: session=sekrit-cookie' "$url/nope" > /dev/null
grep -q "URI: /nope" "$work/game.out" || fail "an unknown route is not logged"
! grep -q "sekrit" "$work/game.out" || fail "the log of an unknown route shows a token or cookie"
! grep -q "URI: /game/hello" "$work/game.out" || fail "a request the game answered was routed again"
[[ "$(curl -s "$url/vesk/boot/")" =~ ^[0-9]{10}$ ]] || fail "boot time: $(curl -s "$url/vesk/boot/")"
[[ "$(curl -s "$url/vesk/log/")" == *"load_status~ set to ~:ready~"* ]] || fail "the log page lacks the game's log"

# Evaluation.
[ "$(evaluate '6 * 7')" = 42 ] || fail "eval: $(evaluate '6 * 7')"
[ "$(evaluate 'raise ArgumentError, "bad thing"')" = "bad thing" ] || fail "eval of a raise: $(evaluate 'raise ArgumentError, "bad thing"')"
[[ "$(evaluate 'def (')" == *"syntax error"* ]] || fail "eval of a syntax error: $(evaluate 'def (')"
for header in 'Content-Type: application/json; charset=utf-8' 'content-type: Application/JSON'; do
  [ "$(curl -s -H "$header" --data '{"code": "1 + 1"}' "$url/vesk/eval/")" = 2 ] || fail "JSON not recognised from '$header'"
done
answer=$(curl -s -i -H 'Content-Type: text/plain' --data '{"code": "$evaluated = 1"}' "$url/vesk/eval/" | tr -d '\r')
[[ "$answer" == "HTTP/1.0 200"* && "$answer" == *"Content-Length: 0"* ]] || fail "eval without JSON answered: $answer"
# Bad bodies: each is answered 400 and evaluates nothing.
for body in '{"code": "$evaluated = 1"' '["$evaluated = 1"]' '{"code": 5}' '{}' '' 'null'; do
  [ "$(status -H 'Content-Type: application/json' --data "$body" "$url/vesk/eval/")" = 400 ] || fail "the body '$body' is not refused"
done
# Requests made by pages of other sites never reach the API.
for header in 'Origin: https://evil.example' 'Origin: null' 'Host: evil.example' 'Sec-Fetch-Site: cross-site'; do
  [ "$(status -H "$header" -H 'Content-Type: application/json' --data '{"code": "$evaluated = 1"}' "$url/vesk/eval/")" = 403 ] \
    || fail "a request with '$header' was not refused"
done
[ "$(evaluate '$evaluated.inspect')" = nil ] || fail "code of a refused request ran"
[ "$(status -H "Origin: http://127.0.0.1:$port" -H 'Content-Type: application/json' --data '{"code": "1"}' "$url/vesk/eval/")" = 200 ] \
  || fail "the API's own pages are refused"
# Over the server's body limit: refused, and the game goes on.
head -c 20000000 /dev/zero | tr '\0' 'a' > "$work/huge"
[ "$(status -H 'Content-Type: application/json' --data-binary @"$work/huge" "$url/vesk/eval/")" = 413 ] || fail "a huge body is not refused"
[ "$(evaluate '1')" = 1 ] || fail "the game stopped answering after a huge body"

# A handler that raises answers 500 with its message.
evaluate '$api.define_singleton_method(:get_index) { |args, req| raise "index broke" }' > /dev/null
answer=$(curl -s -i "$url/" | tr -d '\r')
[[ "$answer" == "HTTP/1.0 500"* && "$answer" == *$'\n\nindex broke'* ]] || fail "a raising handler: $answer"

# Control-panel actions run only for JSON.
curl -s --data '{}' "$url/vesk/show_console/" > /dev/null
[ "$(evaluate '$orvik.console.visible?')" = false ] || fail "the console was shown without JSON"
panel=$(curl -s -H 'Content-Type: application/json' --data '{}' "$url/vesk/show_console/")
[[ "$panel" == *"Show Console"* ]] || fail "an action does not answer the panel"
[ "$(evaluate '$orvik.console.visible?')" = true ] || fail "show_console did nothing"
[ "$(evaluate '$orvik.paused? ? 1 : 0')" = 0 ] || { fail "the game was paused"; grep -i -B2 -A5 paus "$work/game.out" | head -40 >&2; }
curl -s -H 'Content-Type: application/json' --data '{}' "$url/vesk/pause/" > /dev/null
[ "$(evaluate '$orvik.paused? ? 1 : 0')" = 1 ] || fail "pause did nothing"
curl -s -H 'Content-Type: application/json' --data '{}' "$url/vesk/pause/" > /dev/null
[ "$(evaluate '$orvik.paused? ? 1 : 0')" = 0 ] || fail "pause did not resume"
# A request the game keeps for later (hidden from the API each tick) does not hang while the
# game is paused: the API, which runs every step, answers it.
curl -s -m 60 -i "$url/game/later" > "$work/later" &
later_pid=$!
kept() { [ "$(evaluate '$orvik.instance_variable_get(:@http_requests).any? { |r| r.uri == "/game/later" }')" = true ]; }
e2e_wait_for 30 kept || fail "the game did not keep its request"
curl -s -H 'Content-Type: application/json' --data '{}' "$url/vesk/pause/" > /dev/null
wait "$later_pid" || true
[[ "$(tr -d '\r' < "$work/later")" == "HTTP/1.0 404"*"not found: /game/later" ]] || fail "a kept request while paused: $(cat "$work/later")"
curl -s -H 'Content-Type: application/json' --data '{}' "$url/vesk/pause/" > /dev/null
evaluate '$orvik.console.hide' > /dev/null
before=$(evaluate '$args.state.counter')
curl -s -H 'Content-Type: application/json' --data '{}' "$url/vesk/reset/" > /dev/null
after=$(evaluate '$args.state.counter')
[ "$after" -lt "$before" ] || fail "reset did not reset the state ($before then $after)"

# The code viewer and editor.
code=$(curl -s "$url/vesk/code/")
[[ "$code" == *'href="/vesk/code/edit/?file=app/main.rb"'* ]] || fail "the code page does not link app/main.rb: $code"
[[ "$code" == *'href="/vesk/code/edit/?file=app/odd%20%26%20%3Ci%3Ename.rb">app/odd &amp; &lt;i&gt;name.rb</a>'* ]] \
  || fail "the code page does not escape and encode a file name: $code"
[[ "$code" != *"<i>"* ]] || fail "a file name's markup reached the code page"
[[ "$(curl -s "$url/vesk/code/edit/?file=app/odd%20%26%20%3Ci%3Ename.rb")" == *"ODD_NAME = 1"* ]] || fail "the encoded link does not open the file"
edit=$(curl -s "$url/vesk/code/edit/?file=app%2Fmain.rb")
[[ "$edit" == *'GREETING = &quot;&lt;b&gt;hello &amp; welcome&lt;/b&gt;&quot;'* ]] || fail "the editor does not escape the file"
[[ "$edit" != *"<b>hello"* ]] || fail "the file's markup reached the page"
echo 'puts "outside"' > "$work/outside.rb"
ln -s "$work/outside.rb" "$work/game/app/link.rb"
echo 'x = 1' > "$work/game/app/unloaded.rb"
cp "$work/game/app/main.rb" "$work/main.rb.before"
for file in '../main.rb' '..%2Fmain.rb' '%2Fetc%2Fpasswd' "$work/game/app/main.rb" 'app/../app/main.rb' 'app/./main.rb' \
            'app//main.rb' 'metadata/game_metadata.txt' 'app/main.rb%00.txt' 'app/link.rb' 'app/unloaded.rb' 'main.rb'; do
  [ "$(status "$url/vesk/code/edit/?file=$file")" = 403 ] || fail "the editor showed '$file'"
  [ "$(status -H 'Content-Type: application/json' --data '{"code": "BROKEN = 1"}' "$url/vesk/code/update/?file=$file")" = 403 ] \
    || fail "the editor wrote '$file'"
done
cmp -s "$work/outside.rb" <(echo 'puts "outside"') || fail "a file outside the game was written"
cmp -s "$work/game/app/main.rb" "$work/main.rb.before" || fail "app/main.rb changed through a refused name"
! grep -rq BROKEN "$work/game" "$work/install" || fail "a refused update was written somewhere"
# Without JSON the update writes nothing but still shows the file.
curl -s --data '{"code": "BROKEN = 1"}' "$url/vesk/code/update/?file=app/main.rb" | grep -q 'id="code"' || fail "update without JSON"
cmp -s "$work/game/app/main.rb" "$work/main.rb.before" || fail "an update without JSON wrote the file"
sed 's/"one"/"two"/' "$work/main.rb.before" > "$work/main.rb.after"
json=$("$python" -c 'import json, sys; print(json.dumps({"code": open(sys.argv[1]).read()}))' "$work/main.rb.after")
[ "$(status -H 'Content-Type: application/json' --data-binary "$json" "$url/vesk/code/update/?file=app%2Fmain.rb")" = 200 ] || fail "the update failed"
cmp -s "$work/game/app/main.rb" "$work/main.rb.after" || fail "the update did not write app/main.rb"
reloaded() { [ "$(evaluate '$args.state.version')" = two ]; }
e2e_wait_for 60 reloaded || fail "the game did not reload the update"
grep -q "app/main.rb= reloaded" "$work/game.out" || fail "no reload line"
ls "$work/game/app" | grep -q tmp && fail "a temporary file was left in app/"

# Backups: only files of the backup folder, whatever the path says.
for path in '/vesk/..%2F..%2Fgame%2Fapp%2Fmain.rb' '/vesk/%2Fetc%2Fhosts.rb' '/vesk/archived/..%2F..%2Fboot.rb' '/x/../../app/main.rb'; do
  answer=$(curl -s --path-as-is -o /dev/null -w '%{http_code}' "$url$path")
  [ "$answer" = 403 ] || [ "$answer" = 404 ] || fail "the backup route answered $answer for $path"
  [[ "$(curl -s --path-as-is "$url$path")" != *GREETING* ]] || fail "the backup route served a game file for $path"
done
[ "$(status "$url/vesk/no_such_backup.rb")" = 404 ] || fail "a missing backup is not 404"
# The reload of the update kept a copy, listed on the changes pages and served by its link.
backed_up() { [[ "$(curl -s "$url/src_backup_changes.txt")" == *"app/main.rb"* ]]; }
e2e_wait_for 30 backed_up || fail "the changes list never named app/main.rb: $(curl -s "$url/src_backup_changes.txt")"
[[ "$(curl -s "$url/src_backup_changes.html")" == *'href="/src_backup_app_main.rb">app/main.rb<'* ]] \
  || fail "the changes page does not link the copy: $(curl -s "$url/src_backup_changes.html")"
cmp -s <(curl -s "$url/src_backup_app_main.rb") "$work/main.rb.after" || fail "the backup link does not serve the saved copy"

# Editor completion: names after a dot come from the running game.
complete() { curl -s -H 'Content-Type: application/json' --data "$1" "$url/vesk/autocomplete/"; }
answer=$(complete '{"index": 11, "text": "args.state."}')
[[ $'\n'"$answer"$'\n' == *$'\ncounter\n'* && $'\n'"$answer"$'\n' == *$'\nversion\n'* ]] || fail "completion after args.state.: $answer"
[[ $'\n'"$(complete '{"index": 7, "text": "$orvik."}')"$'\n' == *$'\nrequest_quit\n'* ]] || fail "completion after \$orvik."
[ "$(complete '{"index": 3, "text": "# args.state."}')" = "" ] || fail "completion in a comment"
[[ "$(curl -s "$url/vesk/autocomplete/")" == *'id="get-suggestions"'* ]] || fail "the autocompletion page"
for body in '{"index": 11' '[1]' ''; do
  [ "$(status -H 'Content-Type: application/json' --data "$body" "$url/vesk/autocomplete/")" = 400 ] \
    || fail "the completion body '$body' is not refused"
done

curl -s -m 5 -H 'Content-Type: application/json' --data '{"code": "$orvik.request_quit"}' "$url/vesk/eval/" > /dev/null
rc=0
wait "$game_pid" || rc=$?
[ "$rc" = 0 ] || fail "the game exited with $rc"
tail -1 "$work/game.out" | grep -q "Logging shutting down" || fail "no clean shutdown"
[ "$failures" = 0 ] || tail -n 15 "$work/game.out" >&2
e2e_finish "ok"
