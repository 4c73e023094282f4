#!/usr/bin/env bash
# Checks that the Debian changelog parses and that its newest entry is the version being built.
# Usage: check_changelog.sh CHANGELOG VERSION
set -euo pipefail
changelog=$1 version=$2
newest=$(dpkg-parsechangelog -l "$changelog" -S Version)
if [ "$newest" != "$version" ]; then
    echo "newest changelog entry is '$newest', the project version is '$version'" >&2
    exit 1
fi
echo "newest changelog entry: $newest"
