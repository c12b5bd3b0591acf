#!/bin/sh
# Runs one sanitizer test entry: the command given, its output passed through.
# LeakSanitizer's check at exit stops the process with a tracer thread; on a loaded machine that tracer can fail
# ("LeakSanitizer has encountered a fatal error"), which says nothing of the code under test. Such a run, with
# every test passed and no sanitizer report, is run once more; any other failure stands as it is.
case "$*" in *--gtest_list_tests*) exec "$@" ;; esac  # the listing reads stdout alone
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
"$@" >"$out" 2>&1
status=$?
cat "$out"
# (An entry that forks a process per test names each process that exited with a failure; that line alone
# says nothing of a test.)
if [ "$status" -ne 0 ] && grep -q 'LeakSanitizer has encountered a fatal error' "$out" &&
   ! grep -E '^\[  FAILED  \]|==ERROR:|runtime error:' "$out" | grep -qv '^\[  FAILED  \] .* (its process exited with [0-9]*)$'; then
  echo "The leak check's tracer failed, not a test: running the entry once more."
  "$@"
  status=$?
fi
exit "$status"
