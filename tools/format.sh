#!/usr/bin/env bash
# Formats every C++ file of the project with the root .clang-format.
# Usage: tools/format.sh          rewrite the files in place
#        tools/format.sh --check  change nothing, fail and name the files that are not formatted
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}

# Build folders (any folder holding a CMakeCache.txt) hold generated code and are skipped.
mapfile -d '' files < <(find . \( -name .git -o -exec test -e '{}/CMakeCache.txt' \; \) -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

if [ "${1:-}" = --check ]; then
    if ! "$clang_format" --dry-run --Werror "${files[@]}"; then
        echo "Not formatted; run tools/format.sh (or cmake --build build --target format)." >&2
        exit 1
    fi
    echo "format: ${#files[@]} files formatted"
else
    "$clang_format" -i "${files[@]}"
fi
