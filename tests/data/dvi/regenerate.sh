#!/usr/bin/env bash
# Typesets every *.tex here with TeX Live's latex into NAME.dvi, byte-identical from run to run
# (fixed timestamp in the preamble comment, fixed job name, scratch directory for the aux files).
# The *.events beside them are the interpreter's event logs; after a change of the DVI files,
# run the dvi tests, check the NAME.events.actual files they write, and copy them over.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export SOURCE_DATE_EPOCH=1700000000
export FORCE_SOURCE_DATE=1
for source in "$here"/*.tex; do
  name=$(basename "$source" .tex)
  cp "$source" "$scratch/$name.tex"
  (cd "$scratch" && latex -interaction=batchmode -halt-on-error -jobname="$name" "$name.tex" >/dev/null) ||
    { echo "latex failed on $name.tex; see $scratch/$name.log" >&2; trap - EXIT; exit 1; }
  cp "$scratch/$name.dvi" "$here/$name.dvi"
  echo "$name.dvi: $(stat -c %s "$here/$name.dvi") bytes"
done
