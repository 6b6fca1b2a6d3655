#!/bin/sh
# Reads every document that the JSON samples program prints with Python's json module, which
# refuses raw control characters in strings; NaN and Infinity, which it would otherwise take,
# are refused too. Usage: check_json.sh SAMPLES_PROGRAM
set -eu
command -v python3 >/dev/null 2>&1 || { echo "python3 is not installed" >&2; exit 77; }

docs=$(mktemp)
trap 'rm -f "$docs"' EXIT
"$1" >"$docs"

count=0
while IFS= read -r doc; do
    count=$((count + 1))
    printf '%s' "$doc" | python3 -c '
import json, sys
def refuse(name):
    raise ValueError("not JSON: " + name)
json.load(sys.stdin, parse_constant=refuse)
' || { echo "document $count is not strict JSON: $doc" >&2; exit 1; }
done <"$docs"

[ "$count" -ge 5 ] || { echo "only $count documents read" >&2; exit 1; }
echo "$count documents are strict JSON"
