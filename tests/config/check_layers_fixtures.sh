#!/usr/bin/env bash
# The layer check against small trees made up here: it passes a clean tree and names each fault.
# Usage: check_layers_fixtures.sh CHECK_SCRIPT ARCHITECTURE_MD
set -euo pipefail
check=$1 doc=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

# A tree with base/ (core), monitor/ (core model, gui window) and site/ (core).
make_tree() {
    rm -rf "$tmp/tree"
    mkdir -p "$tmp/tree/docs" "$tmp/tree/base" "$tmp/tree/monitor" "$tmp/tree/site"
    # The real layer table; the mixed-folder table names the files of this tree.
    sed '/^<!-- mixed folders -->$/,/^$/d' "$doc" >"$tmp/tree/docs/ARCHITECTURE.md"
    printf '\n<!-- mixed folders -->\n| Folder | core | gui |\n|---|---|---|\n| `monitor/` | `cModel` | `cWindow` |\n\n' \
        >>"$tmp/tree/docs/ARCHITECTURE.md"
    printf 'target_sources(doorlinx_core PRIVATE\n  ${CMAKE_CURRENT_LIST_DIR}/Rule.h)\n' >"$tmp/tree/base/sources.cmake"
    printf 'target_sources(doorlinx_core PRIVATE\n  ${CMAKE_CURRENT_LIST_DIR}/cModel.h)\ntarget_sources(doorlinx_gui PRIVATE\n  ${CMAKE_CURRENT_LIST_DIR}/cWindow.h)\n' >"$tmp/tree/monitor/sources.cmake"
    printf 'target_sources(doorlinx_core PRIVATE\n  ${CMAKE_CURRENT_LIST_DIR}/cSite.h)\n' >"$tmp/tree/site/sources.cmake"
    printf '#pragma once\n' >"$tmp/tree/base/Rule.h"
    printf '#pragma once\n#include "base/Rule.h"\n' >"$tmp/tree/monitor/cModel.h"
    printf '#pragma once\n#include "monitor/cModel.h"\n#include "site/cSite.h"\n' >"$tmp/tree/monitor/cWindow.h"
    printf '#pragma once\n#include "monitor/cModel.h"\n' >"$tmp/tree/site/cSite.h"
}

expect() { # expect pass|fail WHAT [TEXT the failure must name]
    local want=$1 what=$2 text=${3:-} out rc=0
    out=$(bash "$check" "$tmp/tree" 2>&1) || rc=$?
    if [ "$want" = pass ] && [ $rc != 0 ]; then
        echo "$what: failed a clean tree: $out" >&2
        fail=1
    elif [ "$want" = fail ] && { [ $rc = 0 ] || ! grep -qF -- "$text" <<<"$out"; }; then
        echo "$what: not caught (exit $rc): $out" >&2
        fail=1
    fi
}

make_tree
expect pass "clean tree"

make_tree
sed -i 's/| `cModel` | `cWindow` |/| `cModel`, `cWindow` | |/' "$tmp/tree/docs/ARCHITECTURE.md"
expect fail "mixed-folder table disagrees" "monitor/cWindow.h is in doorlinx_gui"

make_tree
printf '#include "site/cSite.h"\n' >>"$tmp/tree/base/Rule.h"
expect fail "base including the engine" "base/Rule.h (layer 0) includes site/cSite.h"

make_tree
# A widget-free file of a folder that also has windows may not include them.
printf '#include "monitor/cWindow.h"\n' >>"$tmp/tree/site/cSite.h"
expect fail "the engine including a window" "site/cSite.h (layer 5) includes monitor/cWindow.h"

make_tree
printf '  #  include "monitor/cWindow.h"\n' >>"$tmp/tree/monitor/cModel.h"
expect fail "an indented include" "monitor/cModel.h (layer 4) includes monitor/cWindow.h"

make_tree
mkdir -p "$tmp/tree/gadgets"
printf 'target_sources(doorlinx_core PRIVATE)\n' >"$tmp/tree/gadgets/sources.cmake"
expect fail "a folder without a row" "gadgets/ has sources but no row"

make_tree
sed -i '/<!-- layer table -->/d' "$tmp/tree/docs/ARCHITECTURE.md"
expect fail "the table gone" "no layer table"

[ $fail = 0 ] && echo "layer check fixtures: all caught"
exit $fail
