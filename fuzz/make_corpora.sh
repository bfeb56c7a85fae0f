#!/bin/sh
# Seed corpora for the fuzz targets, made from the project's own fixtures:
#   make_corpora.sh OUTDIR   ->  OUTDIR/ins_reader, OUTDIR/element_file, OUTDIR/symm_card,
#   OUTDIR/ins_round_trip, OUTDIR/cif_reader
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: make_corpora.sh OUTDIR}
mkdir -p "$out/ins_reader" "$out/element_file" "$out/symm_card" "$out/ins_round_trip" \
         "$out/cif_reader"

structures=$(find "$root/tests/data" "$root/examples" -type f \
             \( -iname '*.ins' -o -iname '*.res' \) | sort)
for file in $structures; do
    name=$(echo "${file#$root/}" | tr '/' '_')
    cp "$file" "$out/ins_reader/$name"
    # the round trip: a first byte for copied (even) or renamed (odd) atom lines, then the file
    { printf '\000'; cat "$file"; } > "$out/ins_round_trip/copied_$name"
    { printf '\001'; cat "$file"; } > "$out/ins_round_trip/renamed_$name"
    # the symmetry target: a byte for the lattice type (LATT n is byte n + 7), then the
    # arguments of the file's SYMM cards, one per line
    latt=$(awk 'toupper(substr($1,1,4)) == "LATT" { print $2; exit }' "$file")
    latt=${latt:-1}
    case $latt in -[1-7]|[1-7]) ;; *) latt=1 ;; esac
    {
        printf "\\$(printf '%03o' $((latt + 7)))"
        awk 'toupper(substr($1,1,4)) == "SYMM" {
                 sub(/^[^ \t]+[ \t]*/, ""); sub(/\r$/, ""); print }' "$file"
    } > "$out/symm_card/$name"
done
for file in $(find "$root/tests/data" "$root/examples" -type f -iname '*.elt' | sort); do
    cp "$file" "$out/element_file/$(echo "${file#$root/}" | tr '/' '_')"
done
for file in $(find "$root/tests/data" "$root/examples" -type f -iname '*.cif' | sort); do
    cp "$file" "$out/cif_reader/$(echo "${file#$root/}" | tr '/' '_')"
done
for target in ins_reader element_file symm_card ins_round_trip cif_reader; do
    echo "$target: $(ls "$out/$target" | wc -l) seeds"
done
