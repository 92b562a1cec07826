#!/usr/bin/env bash
# Resident memory over a long headless session: from a fresh install into free play, then N songs
# in a row, each won by the bot and followed by the next song of the cycle through a rewarded ad.
# Prints the RSS (MB) after the first song, its peak, and at the end.
#   bench/long_run_memory.sh BINARY [SONGS]     (default 1000 songs)
set -euo pipefail
binary=${1:?usage: long_run_memory.sh BINARY [SONGS]}
songs=${2:-1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
script=$work/long.script
cat > "$script" <<'HEAD'
click Canvas/GDPRPanel/Agree
until scene Main timeout 10
click Canvas/StartButton
until scene GameModes timeout 2
click Canvas/FreePlay
until scene FreePlayMode timeout 2
frames 1
click "Canvas/List/Content/Paper Comet/Unlock"
wait 1
click "Canvas/List/Content/Paper Comet/Play"
until scene Prototype_Protrait timeout 3
autoplay on
HEAD
for ((i = 0; i < songs; i++)); do
  cat >> "$script" <<'SONG'
until active Canvas/WinPanel timeout 900
wait 6
SONG
  # The rate prompt asks once, on the third win.
  [ "$i" -eq 2 ] && echo "click RatePrompt/Box/Rate" >> "$script"
  cat >> "$script" <<'SONG'
ads next reward
click Canvas/WinPanel/Card/NextButton
wait 6
until active Canvas/GamePlayPanel timeout 3
SONG
done
"$binary" --headless --data-dir "$work/data" --start-scene Consent --script "$script" \
  --report "$work/report.json" 2> "$work/err.txt" &
pid=$!
first="" peak=0 last=0
while kill -0 "$pid" 2> /dev/null; do
  rss=$(awk '/VmRSS/ {print int($2 / 1024)}' "/proc/$pid/status" 2> /dev/null || echo 0)
  if [ -n "$rss" ] && [ "$rss" -gt 0 ]; then
    last=$rss
    [ "$rss" -gt "$peak" ] && peak=$rss
    if [ -z "$first" ] && grep -q '"songs"' "$work/report.json" 2> /dev/null; then first=$rss; fi
    [ -z "$first" ] && [ "$(grep -c 'Song over' "$work/err.txt" 2> /dev/null || true)" -ge 1 ] && first=$rss
  fi
  sleep 1
done
wait "$pid" && status=0 || status=$?
played=$(grep -c 'Song over' "$work/err.txt" || true)
echo "exit $status, songs decided $played, RSS MB: after first song ${first:-?}, peak $peak, last sample $last"
[ "$status" -eq 0 ] || tail -5 "$work/err.txt"
