#!/usr/bin/env bash
# clang-tidy's header filter covers every folder of product code, also one added later, and never a
# build folder's generated headers.   Usage: tidy_header_filter.sh <source root> <scratch folder>
set -euo pipefail
source_root=$1
scratch=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

# The real tree: every folder the build takes sources from.
filter=$("$source_root/tools/tidy.sh" --print-header-filter)
mapfile -t used < <(sed -n -E 's|^include\(([A-Za-z0-9_]+)/sources\.cmake\)$|\1|p' "$source_root/CMakeLists.txt")
[ "${#used[@]}" -gt 0 ] || fail "no sources.cmake includes found"
for folder in "${used[@]}" tests; do
    [[ "$source_root/$folder/x.h" =~ $filter ]] || fail "$folder/ is not covered by $filter"
done

# A tree with a folder the script has never heard of, and a build folder.
rm -rf "$scratch" && mkdir -p "$scratch/tools" "$scratch/automation" "$scratch/out/gen" "$scratch/docs"
cp "$source_root/tools/tidy.sh" "$scratch/tools/"
touch "$scratch/automation/cBridge.h" "$scratch/out/CMakeCache.txt" "$scratch/out/gen/moc.h" "$scratch/docs/x.md"
root=$(cd "$scratch" && pwd)
filter=$("$scratch/tools/tidy.sh" --print-header-filter)
[[ "$root/automation/cBridge.h" =~ $filter ]] || fail "a new folder is not covered by $filter"
[[ "$root/out/gen/moc.h" =~ $filter ]] && fail "a build folder is covered by $filter"
[[ "$root/docs/x.h" =~ $filter ]] && fail "a folder without C++ is covered by $filter"
echo "header filter: ${#used[@]} product folders and a new one covered"
