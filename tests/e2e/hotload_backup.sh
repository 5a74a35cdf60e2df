#!/usr/bin/env bash
# Hot reload and source backups while a game runs: editing two files gives a change list of
# two lines and a copy of each; app/a_b.rb and app/a/b.rb get copies of their own; backup
# files that already hold their text are not written again, others are. A second
# save that leaves the modification time (whole seconds) as it was is still reloaded. A
# mailbox whose code cannot be moved aside keeps the code, and runs it once it can.
set -euo pipefail

source "$(dirname "$0")/lib/common.sh"
e2e_setup "$1"
e2e_headless
e2e_install
e2e_copy_game hotload_backup
game="$work/game"
backup="$install/tmp/src_backup"

(cd "$work" && exec timeout 120 "$install/velmora" "$game") > "$work/game.out" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

# wait_for <text>: until the game's output holds the text (at most 20 s).
wait_for() {
  for _ in $(seq 1 200); do
    grep -qF -- "$1" "$work/game.out" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "never saw '$1': $(grep HOT "$work/game.out" | tail -3)"
  return 1
}

wait_for "HOT ready"
# Two files edited: the change list starts afresh with this run and has one line each.
sed -i 's/^  1$/  2/' "$game/app/main.rb"
sed -i 's/^  1$/  2/' "$game/app/a_b.rb"
wait_for "HOT main=2 ab=2 slash=1 c=1"
changes="$backup/src_backup_changes.txt"
[ "$(grep -c . "$changes")" = 2 ] || fail "the change list has $(grep -c . "$changes") lines, wanted 2: $(cat "$changes")"
grep -qx "tmp/src_backup/src_backup_app_main.rb, [0-9]*, app/main.rb" "$changes" \
  || fail "no line for app/main.rb: $(cat "$changes")"
grep -q "^  2$" "$backup/src_backup_app_main.rb" || fail "the copy of app/main.rb is not the new version"
grep -q "href=\"/src_backup_app_a%255Fb.rb\">app/a_b.rb<" "$backup/src_backup_changes.html" \
  || fail "the page has no link to the copy: $(grep href "$backup/src_backup_changes.html")"
grep -q "Velmora Source Code Backup" "$backup/src_backup_index.html" || fail "no index page"

# A backup file that already holds its text is left alone (the same file, not a new one put
# in its place); one that does not is written again.
css_inode=$(stat -c %i "$backup/src_backup.css")
# The index page changed by hand, to text of the same size: only its content tells.
index_size=$(stat -c %s "$backup/src_backup_index.html")
head -c "$index_size" /dev/zero | tr '\0' x > "$backup/src_backup_index.html"

# app/a/b.rb flattens to a name of its own.
sed -i 's/^  1$/  3/' "$game/app/a/b.rb"
wait_for "HOT main=2 ab=2 slash=3 c=1"
[ "$(stat -c %i "$backup/src_backup.css")" = "$css_inode" ] || fail "the unchanged style sheet was written again"
grep -q "Velmora Source Code Backup" "$backup/src_backup_index.html" \
  || fail "the index page changed by hand was not written again: $(cat "$backup/src_backup_index.html")"
grep -q "^  2$" "$backup/src_backup_app_a%5Fb.rb" || fail "the copy of app/a_b.rb was overwritten"
grep -q "^  3$" "$backup/src_backup_app_a_b.rb" || fail "no copy of app/a/b.rb"
[ "$(grep -c . "$changes")" = 3 ] || fail "the change list does not have 3 lines: $(cat "$changes")"
ls "$backup/archived/" | grep -q "^src_backup_app_a%5Fb_[0-9]*\.rb$" || fail "no archived copy of app/a_b.rb"

# Two saves with the same modification second (and the same size): both are reloaded.
stamp=$(( $(date +%s) + 3600 ))
printf 'def c_version\n  4\nend\n' > "$game/app/c.rb"
touch -d "@$stamp" "$game/app/c.rb"
wait_for "c=4"
printf 'def c_version\n  5\nend\n' > "$game/app/c.rb"
touch -d "@$stamp" "$game/app/c.rb"
wait_for "c=5"

# The mailbox cannot be emptied into mailbox-processed/ (a file stands in its way): the
# code stays in the mailbox, and runs once the way is clear.
printf 'blocked' > "$game/app/mailbox-processed"
printf 'puts "MAILBOX ran"\n' > "$game/app/mailbox.rb"
wait_for "the mailbox keeps its code"
grep -q 'MAILBOX ran' "$game/app/mailbox.rb" || fail "the mailbox lost its code"
grep -q "^- [0-9]* \[Game\] MAILBOX ran" "$work/game.out" && fail "the mailbox code ran although it could not be moved"
rm "$game/app/mailbox-processed"
touch -d "@$(( $(date +%s) + 7200 ))" "$game/app/mailbox.rb"
wait_for "MAILBOX ran"
[ ! -s "$game/app/mailbox.rb" ] || fail "the mailbox was not emptied after its code moved"

printf '$orvik.request_quit\n' > "$game/app/mailbox.rb"
rc=0
wait "$pid" || rc=$?
[ "$rc" = 0 ] || fail "the game exited $rc"

e2e_finish "hotload_backup: ok"
