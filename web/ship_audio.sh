#!/usr/bin/env bash
# Copies every .ogg of the asset tree beside the page and lists them in audio.json, so the page
# can show them as files that are fetched when first opened.
set -euo pipefail
src=$1 out=$2
mkdir -p "$out/assets"
cd "$src"
list=()
while IFS= read -r f; do
  mkdir -p "$out/assets/$(dirname "$f")"
  cp -u "$f" "$out/assets/$f"
  list+=("\"/assets/${f#./}\"")
done < <(find . -name '*.ogg' | sort)
(IFS=,; echo "[${list[*]}]") > "$out/audio.json"
