#!/usr/bin/env bash
# Seeds and runs the libFuzzer targets built in BUILD_DIR, each for SECONDS, one after the other.
# Corpora and findings stay in BUILD_DIR/fuzz-work; a finding (crash, leak, undefined behaviour)
# fails the run and is kept as BUILD_DIR/fuzz-work/artifacts/TARGET-*.
#   fuzz/run.sh BUILD_DIR SECONDS TARGET...
set -euo pipefail
build=$1
seconds=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
shared=$root/../shared/testdata/jsontestsuite/test_parsing
work=$build/fuzz-work
mkdir -p "$work/artifacts"

seed() {
  local target=$1 dir=$work/corpus/$1
  mkdir -p "$dir"
  case $target in
    chart)
      for f in "$root"/tests/fixtures/charts/*.json "$root"/tests/fixtures/assets/Songs/*/*.json; do
        cp "$f" "$dir/$(basename "$(dirname "$f")")-$(basename "$f")"
      done
      if [ -d "$shared" ]; then cp "$shared"/*.json "$dir"/; fi ;;
    content)
      # The first byte picks the reader: 0 week, 1 card, 2 catalogue.
      for f in "$root"/tests/fixtures/assets/Weeks/*.json; do
        { printf '\0'; cat "$f"; } > "$dir/week-$(basename "$f")"
      done
      for f in "$root"/tests/fixtures/assets/Freeplay/[0-9]*.json; do
        { printf '\1'; cat "$f"; } > "$dir/card-$(basename "$f")"
      done
      { printf '\2'; cat "$root/tests/fixtures/assets/Freeplay/AllFreePlaySongs.json"; } > "$dir/catalogue.json"
      if [ -d "$shared" ]; then
        for f in "$shared"/*.json; do { printf '\1'; cat "$f"; } > "$dir/suite-$(basename "$f")"; done
      fi ;;
    wav)
      for f in $(find "$root/tests/fixtures" -name '*.wav'); do
        cp "$f" "$dir/$(basename "$(dirname "$f")")-$(basename "$f")"
      done ;;
    ogg)
      # Small Vorbis files made here, mono and stereo, so the fuzzer starts from real streams.
      sox -n -r 8000 -c 1 "$dir/mono.ogg" synth 0.2 sine 440
      sox -n -r 11025 -c 2 "$dir/stereo.ogg" synth 0.1 sine 330 ;;
    script)
      cp "$root"/examples/*.script "$dir"/ ;;
    stepmania)
      # The first byte picks the layout: even .sm, odd .ssc.
      for f in "$root"/tests/fixtures/songs/*.sm; do
        { printf '\0'; cat "$f"; } > "$dir/sm-$(basename "$f")"
      done
      for f in "$root"/tests/fixtures/songs/*.ssc; do
        { printf '\1'; cat "$f"; } > "$dir/ssc-$(basename "$f")"
      done ;;
    osu)
      cp "$root"/tests/fixtures/songs/*.osu "$dir"/ ;;
  esac
}

failed=()
for target in "$@"; do
  seed "$target"
  options=(halt_on_error=1 detect_leaks=1)
  lsan=""
  # libvorbisfile 1.3.7 leaks 8 bytes inside itself on one kind of failed open: that frame alone
  # is suppressed, seen through the library's frames by the slow unwinder.
  if [ "$target" = ogg ]; then
    options+=(fast_unwind_on_malloc=0)
    lsan="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"
  fi
  echo "== fuzz_$target for ${seconds}s"
  if ASAN_OPTIONS=$(IFS=:; echo "${options[*]}") LSAN_OPTIONS=$lsan \
      UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/$target-" "$work/corpus/$target" \
      > "$work/$target.log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$work/$target.log" || true
  else
    failed+=("$target")
    tail -40 "$work/$target.log"
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]} (inputs under $work/artifacts)"
  exit 1
fi
echo "fuzz: no findings"
