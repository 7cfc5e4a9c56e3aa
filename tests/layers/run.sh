#!/usr/bin/env bash
# The layer check finds each kind of wrong include in a small tree (upward,
# sideways, climbing out with "../", a library header in a core folder, a bare
# name that is not beside the file, a folder with no place in the order), and
# passes the allowed includes beside them.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(bash "$here/../../scripts/check-layers" "$here/tree" 2>/dev/null)
rc=$?
if [[ $rc -ne 1 || $out != "$(cat "$here/expected.txt")" ]]; then
  echo "check-layers exited $rc on the wrong tree; it printed:"
  echo "$out"
  echo "expected exit 1 and:"
  cat "$here/expected.txt"
  exit 1
fi
echo "check-layers found every wrong include of the tree"
