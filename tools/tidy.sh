#!/usr/bin/env bash
# Runs clang-tidy with the root .clang-tidy over every project source of a configured build folder.
# Fails on any finding. Usage: tools/tidy.sh [BUILD_DIR]   (default: build; it must have been built,
# since the sources include generated headers)
#        tools/tidy.sh --print-header-filter   only print the header filter it would use
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# Headers of every top-level folder that holds C++ (build folders left out), so a folder added later
# is covered without a change here.
mapfile -t folders < <(cd "$root" && find . -mindepth 1 \( -name .git -o -exec test -e '{}/CMakeCache.txt' \; \) -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print | cut -d/ -f2 | sort -u | grep -v -E '\.(cpp|h)$')
[ "${#folders[@]}" -gt 0 ] || { echo "no source folders found below $root" >&2; exit 2; }
header_filter="^$root/($(printf '%s\n' "${folders[@]}" | sed 's/[.[\*^$()+?{|]/\\&/g' | paste -sd '|'))/"
if [ "${1:-}" = --print-header-filter ]; then
    printf '%s\n' "$header_filter"
    exit 0
fi

build=$(cd "${1:-$root/build}" && pwd)
clang_tidy=${CLANG_TIDY:-clang-tidy}
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json; configure first" >&2; exit 2; }

# The project's own sources from the compile database; generated code in the build folder is not ours.
mapfile -t files < <(python3 - "$build/compile_commands.json" "$root" "$build" <<'PY'
import json, os, sys
db, root, build = sys.argv[1], sys.argv[2] + os.sep, sys.argv[3] + os.sep
seen = set()
for entry in json.load(open(db)):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(root) and not path.startswith(build) and path not in seen:
        seen.add(path)
        print(path)
PY
)

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
printf '%s\0' "${files[@]}" |
    xargs -0 -n 1 -P "$(nproc)" "$clang_tidy" -p "$build" --quiet \
        --header-filter="$header_filter" --warnings-as-errors='*' >"$log" 2>&1 || status=1
# clang-tidy's "N warnings generated" counts the suppressed ones of system headers; leave those out.
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' "$log" || true
if [ $status = 0 ]; then echo "tidy: ${#files[@]} files clean"; else echo "tidy: findings above" >&2; fi
exit $status
