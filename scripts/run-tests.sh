#!/usr/bin/env bash
# Runs the test suites: host unit tests (ctest), page tests (Chromium), end-to-end tests (the real
# application under Xvfb) and install tests (installed tree and Debian package, the installed
# program under Xvfb). With an argument, only that suite.
set -uo pipefail
cd "$(dirname "$0")/.."
suites=("${@:-host page e2e install}")
read -r -a suites <<<"${suites[*]}"
status=0

for suite in "${suites[@]}"; do
  echo "== $suite tests"
  case $suite in
    host) ctest --test-dir build --output-on-failure -j "$(nproc)" || status=1 ;;
    page | e2e | install)
      mapfile -t files < <(find "tests/$suite" -name '*.test.js' | sort)
      # Page test files each run their own headless browser and mostly wait on it, so two run
      # side by side; the end-to-end and install files each drive a whole application.
      jobs=1
      [[ $suite == page ]] && jobs=2
      if ((${#files[@]})); then
        node --test --test-concurrency=$jobs --test-timeout=600000 "${files[@]}" || status=1
      fi
      ;;
    *) echo "unknown suite $suite" >&2; status=2 ;;
  esac
done
exit $status
