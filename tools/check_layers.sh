#!/usr/bin/env bash
# Fails when a source file includes from a layer above its own, by the layer table of
# docs/ARCHITECTURE.md (the rows between "<!-- layer table -->" and the next blank line:
# | rank | core, gui or program | `folder/`, ... |). A folder's files belong to the library whose
# target_sources() in the folder's sources.cmake lists them; a folder of a program row is all that
# program. Also fails when a folder with a sources.cmake is missing from the table.
# Usage: check_layers.sh [SOURCE_ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
doc=docs/ARCHITECTURE.md
[ -f "$doc" ] || { echo "no $doc" >&2; exit 1; }

declare -A rank   # "folder:library" -> rank
declare -A libs   # folder -> the libraries it has rows for
in_table=0
rows=0
while IFS= read -r line; do
    if [ "$in_table" = 0 ]; then
        [ "$line" = "<!-- layer table -->" ] && in_table=1
        continue
    fi
    [ -z "$line" ] && break
    # | 5 | core | `site/` |
    if [[ $line =~ ^\|\ *([0-9]+)\ *\|\ *(core|gui|program)\ *\|(.*)\|\ *$ ]]; then
        r=${BASH_REMATCH[1]} lib=${BASH_REMATCH[2]} folders=${BASH_REMATCH[3]}
        rows=$((rows + 1))
        for folder in $(grep -o '`[a-z]*/`' <<<"$folders" | tr -d '`/'); do
            rank[$folder:$lib]=$r
            libs[$folder]="${libs[$folder]:-} $lib"
        done
    fi
done <"$doc"
[ "$rows" -gt 0 ] || { echo "$doc: no layer table found" >&2; exit 1; }

fail=0
complain() {
    echo "$*" >&2
    fail=1
}

declare -A listed # "folder/file" -> library, from the folders' sources.cmake
for folder in "${!libs[@]}"; do
    [ -f "$folder/sources.cmake" ] || continue
    while read -r lib file; do
        listed[$folder/$file]=$lib
    done < <(awk '
        /target_sources\(doorlinx_core/ { lib = "core" }
        /target_sources\(doorlinx_gui/ { lib = "gui" }
        {
            line = $0
            while (match(line, /\$\{CMAKE_CURRENT_LIST_DIR\}\/[A-Za-z0-9_.]+/)) {
                print lib, substr(line, RSTART + 26, RLENGTH - 26)
                line = substr(line, RSTART + RLENGTH)
            }
        }' "$folder/sources.cmake")
done

for cmake_file in */sources.cmake; do
    folder=${cmake_file%/sources.cmake}
    [ -n "${libs[$folder]:-}" ] || complain "$folder/ has sources but no row in the layer table of $doc"
done

# The rank of a file by its path ("folder/name"); empty when it is in no layer.
rank_of() {
    local folder=${1%%/*} lib
    [ -n "${libs[$folder]:-}" ] || return 0
    if [[ " ${libs[$folder]} " == *" program "* ]]; then
        lib=program
    elif [ -n "${listed[$1]:-}" ]; then
        lib=${listed[$1]}
    else
        # A file no library lists counts as the folder's lowest part, the strictest reading.
        lib=core
        [[ " ${libs[$folder]} " == *" core "* ]] || lib=gui
    fi
    echo "${rank[$folder:$lib]:-}"
}

for folder in "${!libs[@]}"; do
    [ -d "$folder" ] || continue
    while IFS= read -r -d '' file; do
        own=$(rank_of "$file")
        [ -n "$own" ] || continue
        while IFS= read -r included; do
            theirs=$(rank_of "$included")
            [ -n "$theirs" ] || continue
            if [ "$theirs" -gt "$own" ]; then
                complain "$file (layer $own) includes $included (layer $theirs), a layer above it"
            fi
        done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z]*\/[^"]*\)".*/\1/p' "$file")
    done < <(find "$folder" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done

# The folders that hold both libraries name each class in the table under "<!-- mixed folders -->"
# (| `folder/` | core classes | gui classes |): it must say what the folder's sources.cmake says.
in_table=0
while IFS= read -r line; do
    if [ "$in_table" = 0 ]; then
        [ "$line" = "<!-- mixed folders -->" ] && in_table=1
        continue
    fi
    [ -z "$line" ] && break
    [[ $line =~ ^\|\ *\`([a-z]+)/\`\ *\|(.*)\|(.*)\|\ *$ ]] || continue
    folder=${BASH_REMATCH[1]} core_names=${BASH_REMATCH[2]} gui_names=${BASH_REMATCH[3]}
    for key in "${!listed[@]}"; do
        [[ $key == "$folder/"* ]] || continue
        name=${key#"$folder/"}
        name=${name%.*}
        names=$core_names
        [ "${listed[$key]}" = gui ] && names=$gui_names
        grep -qw -- "$name" <<<"$names" || complain "$key is in doorlinx_${listed[$key]}, but the mixed-folder table of $doc does not say so"
    done
    for lib in core gui; do
        names=$core_names
        [ $lib = gui ] && names=$gui_names
        for name in $(grep -o '`[A-Za-z0-9_]*`' <<<"$names" | tr -d '`'); do
            [ "${listed[$folder/$name.cpp]:-${listed[$folder/$name.h]:-}}" = $lib ] ||
                complain "$doc puts $folder/$name in doorlinx_$lib, its sources.cmake does not"
        done
    done
done <"$doc"

[ $fail = 0 ] && echo "layers: every include is from its own layer or one below"
exit $fail
