#!/usr/bin/env bash
# Cuts the fallback font (kana, CJK) into slices of a few hundred code points each and lists
# them with their Unicode ranges in fallback.json, from which the page makes one font face per
# slice. A browser then fetches only the slices holding characters that a drawn text uses and
# DejaVu Sans lacks: the page's first download carries none of it.
#   slice_fallback.sh FONT OUTDIR   (slices as OUTDIR/fallback-NNN.ttf, the list OUTDIR/fallback.json)
set -euo pipefail
font=$1 out=$2
mkdir -p "$out"
ranges=(
  # Kana, CJK punctuation and symbols, fullwidth forms: every Japanese title needs these.
  "2E80-2FDF,3000-30FF,31F0-31FF,3200-33FF,FE30-FE4F,FF00-FFEF"
  "F900-FAFF"
)
# CJK ideographs in blocks of 256: a title of a few ideographs costs a few slices of about 45 kB.
# (The font has next to no Hangul.)
for block in 3400-4DBF 4E00-9FFF; do
  first=$((0x${block%-*})) last=$((0x${block#*-}))
  for start in $(seq "$first" 256 "$last"); do
    ranges+=("$(printf '%04X-%04X' "$start" $((start + 255 > last ? last : start + 255)))")
  done
done
list="$out/fallback.json.part"
echo "[" > "$list"
n=0
for r in "${ranges[@]}"; do
  name=$(printf 'fallback-%03d.ttf' "$n")
  hb-subset --font-file="$font" --unicodes="$r" --no-hinting --output-file="$out/$name"
  range=$(echo "$r" | sed -E 's/([0-9A-F]+)/U+\1/g; s/-U\+/-/g; s/,/, /g')
  [ "$n" -eq 0 ] || echo "," >> "$list"
  printf '{"file": "%s", "range": "%s"}' "$name" "$range" >> "$list"
  n=$((n + 1))
done
echo "]" >> "$list"
mv "$list" "$out/fallback.json"
