#!/usr/bin/env bash
# Fails, listing them, when any of our sources differs from what clang-format (.clang-format)
# would write. Fix with: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format is not installed" >&2; exit 1; }

# clang-format names every line it would change as "FILE:LINE:COL: error: ...".
unformatted=$(find analysis io plugin ui tests bench fuzz tools -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
    xargs -0 clang-format --dry-run -Werror 2>&1 | grep -- '-Wclang-format-violations' | cut -d: -f1 | sort -u || true)

if [ -n "$unformatted" ]; then
    echo "not clang-formatted:" >&2
    sed 's/^/  /' <<<"$unformatted" >&2
    exit 1
fi
echo "every source is clang-formatted"
