#!/usr/bin/env bash
# `make test`: every stage writes to the log; the terminal gets one line per
# stage, the tests that were skipped and why, and the verdict. On a failure it
# shows the failed tests' output (or the end of the stage's log) so that a CI
# page holds the cause. Exit status 0 only when every stage passed.
#
# Settings come from the Makefile: JOBS, TEST_BUILD, RELEASE_TEST_BUILD,
# TSAN_BUILD, TSAN_TARGETS, TSAN_TESTS, FUZZ_BUILD, TEST_LOG.
set -u
# The builds below are make's children only through cmake: they report
# nothing of the outer make's directory changes.
unset MAKEFLAGS MAKELEVEL MFLAGS
log=${TEST_LOG:-build/test.log}
logs=$(dirname "$log")/test-logs
mkdir -p "$logs"
rm -f "$logs"/*.log
: >"$log"
failed=()
skipped_before=""
step=0

elapsed() {
  local s=$(( $(date +%s) - $1 ))
  (( s >= 60 )) && printf '%dm%02ds' $((s / 60)) $((s % 60)) || printf '%ds' "$s"
}

# The output of one test as ctest recorded it, without GoogleTest's frame, at
# most 60 lines.
test_output() {
  awk -v name="$2" '
    $0 ~ /Testing: / { sub(/^[0-9]+\/[0-9]+ Testing: /, ""); inside = ($0 == name); next }
    inside && /^<end of output>/ { exit }
    inside && out { print; next }
    inside && /^----------+$/ { out = 1 }' "$1" |
    grep -v -e '^Running main() from' -e '^Note: Google Test filter' -e '^\[----------\]' -e '^\[==========\]' -e '^$' |
    head -n 60
}

# Runs one stage: stage LABEL COMMAND...; its output goes to its own log and
# the whole log.
stage() {
  local label=$1 start status
  shift
  step=$((step + 1))
  stage_log=$logs/$(printf '%02d' $step)-$(tr -cs 'A-Za-z0-9' '-' <<<"$label" | sed 's/-$//').log
  start=$(date +%s)
  printf '%-34s' "$label"
  "$@" >"$stage_log" 2>&1
  status=$?
  { echo "===== $label: $*"; cat "$stage_log"; } >>"$log"
  stage_time=$(elapsed "$start")
  return $status
}

plain_stage() {
  if stage "$@"; then
    echo "ok ($stage_time)"
    return 0
  else
    echo "FAILED ($stage_time)"
    failed+=("$1")
    echo "---- last lines of $stage_log:"
    tail -n 40 "$stage_log"
    echo "----"
    return 1
  fi
}

# A suite is run only over a build that succeeded.
not_built() {
  printf '%-34s%s\n' "$1" "not run: the build failed"
}

# A ctest run: the counts, the skipped tests with their reasons, and on a
# failure the failed tests' own output.
ctest_stage() {
  local label=$1 dir=$2 status total failures skips reasons
  shift 2
  stage "$label" bash -c 'cd "$1" && shift && "$@"' _ "$dir" "$@"
  status=$?
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$stage_log" | tail -n 1)
  failures=$(sed -n '/The following tests FAILED:/,$p' "$stage_log" | sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p')
  skips=$(sed -n '/The following tests did not run:/,/^$/p' "$stage_log" | sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p')
  local nfail nskip
  nfail=$(grep -c . <<<"$failures")
  nskip=$(grep -c . <<<"$skips")
  if [ -z "$total" ]; then
    echo "FAILED ($stage_time): ctest did not run"
    failed+=("$label")
    tail -n 40 "$stage_log"
    return
  fi
  local verdict=ok
  (( status != 0 || nfail > 0 )) && verdict=FAILED
  echo "$verdict ($stage_time): $total tests, $((total - nfail - nskip)) passed, $nskip skipped, $nfail failed"
  if [ -n "$skips" ]; then
    reasons=""
    while read -r name; do
      reason=$(test_output "$dir/Testing/Temporary/LastTest.log" "$name" |
               awk '/: Skipped$/ { getline; print; exit }')
      reasons+="    skipped $name: ${reason:-no reason given}"$'\n'
    done <<<"$skips"
    if [ "$reasons" = "$skipped_before" ]; then
      echo "    (the same $nskip skipped as above)"
    else
      printf '%s' "$reasons"
      skipped_before=$reasons
      echo "    (tests of real files skip without the Debian game-data packages or the shared"
      echo "    test files; TESSEL_SHARED names their folder, default ../shared)"
    fi
  fi
  if [ "$verdict" = FAILED ]; then
    failed+=("$label")
    local shown=0
    while read -r name; do
      [ -n "$name" ] || continue
      shown=$((shown + 1))
      (( shown > 5 )) && { echo "    ... and more, see $stage_log"; break; }
      echo "---- $name:"
      test_output "$dir/Testing/Temporary/LastTest.log" "$name"
    done <<<"$failures"
    (( nfail == 0 )) && tail -n 40 "$stage_log"
    echo "----"
  fi
}

ctest_cmd=(ctest --output-on-failure -j"$JOBS" --timeout 300)
started=$(date +%s)

plain_stage "packages" bash scripts/deps.sh
if [ ${#failed[@]} -eq 0 ]; then
  if plain_stage "configure (ASan+UBSan)" cmake -S . -B "$TEST_BUILD" -DCMAKE_BUILD_TYPE=Debug -DTESSEL_SANITIZE=ON -DTESSEL_WERROR=ON &&
     plain_stage "build (ASan+UBSan)" cmake --build "$TEST_BUILD" -j"$JOBS"; then
    ctest_stage "tests (ASan+UBSan)" "$TEST_BUILD" xvfb-run -a "${ctest_cmd[@]}"
  else
    not_built "tests (ASan+UBSan)"
  fi

  if plain_stage "configure (Release)" cmake -S . -B "$RELEASE_TEST_BUILD" -DCMAKE_BUILD_TYPE=Release -DTESSEL_WERROR=ON -DTESSEL_BENCH=OFF &&
     plain_stage "build (Release)" cmake --build "$RELEASE_TEST_BUILD" -j"$JOBS"; then
    ctest_stage "tests (Release)" "$RELEASE_TEST_BUILD" xvfb-run -a "${ctest_cmd[@]}"
  else
    not_built "tests (Release)"
  fi

  # shellcheck disable=SC2086
  if plain_stage "configure (TSan)" cmake -S . -B "$TSAN_BUILD" -DCMAKE_BUILD_TYPE=Debug -DTESSEL_TSAN=ON -DTESSEL_WERROR=ON &&
     plain_stage "build (TSan, live tests)" cmake --build "$TSAN_BUILD" -j"$JOBS" --target $TSAN_TARGETS; then
    ctest_stage "tests (TSan, live tests)" "$TSAN_BUILD" "${ctest_cmd[@]}" -R "$TSAN_TESTS"
  else
    not_built "tests (TSan, live tests)"
  fi

  plain_stage "fuzz smoke run" bash scripts/fuzz-smoke.sh "$FUZZ_BUILD"
  # Which targets ran, or why none did.
  ran=$(sed -n 's/^fuzz: \(fuzz_[a-z0-9_]*\) for \(.*\)$/\1 (\2)/p' "$stage_log" | paste -sd ' ')
  [ -n "$ran" ] && echo "    ran $ran"
  sed -n '/ for [0-9]*s$/d; s/^fuzz: /    /p' "$stage_log"
fi

echo "full log: $log"
if [ ${#failed[@]} -eq 0 ]; then
  echo "make test: PASSED ($(elapsed "$started"))"
  exit 0
fi
echo "make test: FAILED ($(elapsed "$started")): ${failed[*]}"
exit 1
