#!/usr/bin/env bash
# Cuts the fallback fonts (one for kana and CJK, one for Hangul) into slices of a few hundred
# code points each and lists them with their Unicode ranges in fallback.json, from which the page
# makes one font face per slice. The two fonts' ranges do not overlap, so the page needs one font
# family. A browser then fetches only the slices holding characters that a drawn text uses and
# DejaVu Sans lacks: the page's first download carries none of it.
#   slice_fallback.sh CJK_FONT HANGUL_FONT OUTDIR
#     (slices as OUTDIR/fallback-NNN.ttf, the list OUTDIR/fallback.json)
set -euo pipefail
cjk=$1 hangul=$2 out=$3
mkdir -p "$out"
fonts=()
ranges=(
  # Kana, CJK punctuation and symbols, fullwidth forms: every Japanese title needs these.
  "2E80-2FDF,3000-30FF,31F0-31FF,3200-33FF,FE30-FE4F,FF00-FFEF"
  "F900-FAFF"
)
# CJK ideographs in blocks of 256: a title of a few ideographs costs a few slices of about 45 kB.
# (The font has next to no Hangul.)
blocks() {
  local block first last start
  for block in "$@"; do
    first=$((0x${block%-*})) last=$((0x${block#*-}))
    for start in $(seq "$first" 256 "$last"); do
      ranges+=("$(printf '%04X-%04X' "$start" $((start + 255 > last ? last : start + 255)))")
    done
  done
}
blocks 3400-4DBF 4E00-9FFF
while [ ${#fonts[@]} -lt ${#ranges[@]} ]; do fonts+=("$cjk"); done
# Hangul: the jamo in one slice, the syllables in blocks of 256 (about 48 kB each).
ranges+=("1100-11FF,3130-318F,A960-A97F,D7B0-D7FF")
blocks AC00-D7A3
while [ ${#fonts[@]} -lt ${#ranges[@]} ]; do fonts+=("$hangul"); done
list="$out/fallback.json.part"
echo "[" > "$list"
n=0
for r in "${ranges[@]}"; do
  name=$(printf 'fallback-%03d.ttf' "$n")
  # Only the copyright and licence names stay: a slice goes by the page's own font name.
  hb-subset --font-file="${fonts[$n]}" --unicodes="$r" --no-hinting --name-IDs=0,13,14 \
    --output-file="$out/$name"
  range=$(echo "$r" | sed -E 's/([0-9A-F]+)/U+\1/g; s/-U\+/-/g; s/,/, /g')
  [ "$n" -eq 0 ] || echo "," >> "$list"
  printf '{"file": "%s", "range": "%s"}' "$name" "$range" >> "$list"
  n=$((n + 1))
done
echo "]" >> "$list"
mv "$list" "$out/fallback.json"
