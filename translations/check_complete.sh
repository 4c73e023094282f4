#!/usr/bin/env bash
# Fails when a caption of the sources has no translation, when lupdate cannot read one, or when a .ts file is not what
# `cmake --build build --target update_translations` would make of it (a caption added or gone).
# Usage: check_complete.sh LUPDATE LUPDATE_PROJECT_CMAKE GENERATE_SCRIPT TS_FILE...
# (the project description CMake writes for the lupdate target, and Qt's script that turns it into
# lupdate's project file, so the check reads exactly the sources the update target reads)
set -euo pipefail
lupdate=$1 project_cmake=$2 generate=$3
shift 3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
project=$tmp/project.json
cmake -DIN_FILE="$project_cmake" -DOUT_FILE="$project" -P "$generate"
fail=0
for ts in "$@"; do
    copy=$tmp/$(basename "$ts")
    cp "$ts" "$copy"
    # A warning means a caption lupdate cannot read (tr() outside a class, a context in a variable).
    "$lupdate" -silent -locations none -no-obsolete -project "$project" -ts "$copy" 2>&1 |
        grep -v 'TS files from command line will override' >"$tmp/warnings" || true
    if [ -s "$tmp/warnings" ]; then
        cat "$tmp/warnings" >&2
        fail=1
    fi
    if ! diff -u "$ts" "$copy"; then
        echo "$ts is out of date with the sources: run the update_translations target" >&2
        fail=1
    fi
    if grep -q 'type="unfinished"' "$copy"; then
        echo "$ts: captions without translation:" >&2
        grep -B1 'type="unfinished"' "$copy" | grep '<source>' >&2
        fail=1
    fi
done
[ $fail = 0 ] && echo "translations complete: $*"
exit $fail
