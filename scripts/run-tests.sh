#!/usr/bin/env bash
# Runs the test suites: host unit tests (ctest), page tests (Chromium), end-to-end tests (the real
# application under Xvfb) and install tests (installed tree and Debian package, the installed
# program under Xvfb). With arguments, only those suites, one after the other.
set -uo pipefail
cd "$(dirname "$0")/.."

run_suite() {
  local suite=$1 jobs=1 files
  echo "== $suite tests"
  case $suite in
    host) ctest --test-dir build --output-on-failure -j "$(nproc)" ;;
    page | e2e | install)
      mapfile -t files < <(find "tests/$suite" -name '*.test.js' | sort)
      # Page test files each run their own headless browser and mostly wait on it, so two run
      # side by side; the end-to-end and install files each drive a whole application.
      [[ $suite == page ]] && jobs=2
      ((${#files[@]} == 0)) || node --test --test-concurrency=$jobs --test-timeout=600000 "${files[@]}"
      ;;
    *) echo "unknown suite $suite" >&2; return 2 ;;
  esac
}

status=0
if (($#)); then
  for suite in "$@"; do run_suite "$suite" || status=1; done
  exit $status
fi

run_suite host || status=1
# The page suite (headless browsers over a fake host) and the application suites (each app on a
# display, in folders and processes of its own) share nothing, so they run side by side: the
# end-to-end suite in front, the page suite and then the install suite beside it. The page suite
# runs at a lower priority: the end-to-end suite waits on a real app at every step and would
# otherwise wait behind the browsers' work; the page suite takes what it leaves, and ends first,
# so the install suite runs beside the end-to-end suite's last files. Their reports follow.
side_log=$(mktemp)
trap 'rm -f "$side_log"' EXIT
(
  side_status=0
  (renice -n 10 -p "$BASHPID" >/dev/null && run_suite page) || side_status=1
  run_suite install || side_status=1
  exit $side_status
) >"$side_log" 2>&1 &
side_pid=$!
run_suite e2e || status=1
wait "$side_pid" || status=1
cat "$side_log"
exit $status
