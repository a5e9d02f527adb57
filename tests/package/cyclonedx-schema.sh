#!/usr/bin/env bash
# Fetches the CycloneDX JSON schemas from the npm package that ships them,
# checked against its pinned SHA-512, into DIR (once), and prints the folder
# that holds bom-1.5.SNAPSHOT.schema.json.
# Usage: tests/package/cyclonedx-schema.sh DIR
set -euo pipefail
package="@cyclonedx/cyclonedx-library@10.3.0"
tarball="cyclonedx-cyclonedx-library-10.3.0.tgz"
sha512="4484f6f2ca755343c21da69e177c8d47093a26283f5c9f14b1801538c61a1d0fb45553afb23729d0f4d64052d4a89145f1732e77e29daba1bec2d0c087e40914"
dir="$1"
schemas="$dir/package/res/schema"
if [ ! -f "$schemas/bom-1.5.SNAPSHOT.schema.json" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && npm pack "$package" --silent >/dev/null)
    echo "$sha512  $dir/$tarball" | sha512sum --quiet -c - || {
        echo "$tarball does not match its pinned SHA-512" >&2
        rm -rf "$dir"
        exit 1
    }
    tar -xzf "$dir/$tarball" -C "$dir" package/res/schema
fi
echo "$schemas"
