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
      if ((${#files[@]})); then
        node --test --test-concurrency=1 --test-timeout=600000 "${files[@]}" || status=1
      fi
      ;;
    *) echo "unknown suite $suite" >&2; status=2 ;;
  esac
done
exit $status
