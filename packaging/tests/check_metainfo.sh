#!/usr/bin/env bash
# Validates the AppStream data and checks that its newest release is the version being built.
# Usage: check_metainfo.sh METAINFO VERSION
set -euo pipefail
metainfo=$1 version=$2

appstreamcli validate --no-net --explain "$metainfo"

newest=$(grep -o '<release [^>]*version="[^"]*"' "$metainfo" | head -n1 | sed 's/.*version="\([^"]*\)".*/\1/')
if [ "$newest" != "$version" ]; then
    echo "newest release entry is '$newest', the project version is '$version'" >&2
    exit 1
fi
echo "newest release entry: $newest"
