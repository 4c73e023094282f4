#!/usr/bin/env bash
# Fails when a caption of the sources has no translation, or when a .ts file is not what
# `cmake --build build --target update_translations` would make of it (a caption added or gone).
# Usage: check_complete.sh LUPDATE PROJECT_JSON TS_FILE...
set -euo pipefail
lupdate=$1 project=$2
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
for ts in "$@"; do
    copy=$tmp/$(basename "$ts")
    cp "$ts" "$copy"
    "$lupdate" -silent -locations none -no-obsolete -project "$project" -ts "$copy" 2>/dev/null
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
