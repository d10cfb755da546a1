#!/bin/sh
# Builds a Windows icon file from PNG pictures of the sizes an icon needs:
# an ICO directory whose entries hold the PNG data as it is (Windows Vista
# and later, and wine, read PNG entries). Only sh, cat and wc are needed.
#
# Usage: make-icon.sh out.ico size1 file1.png [size2 file2.png ...]
set -eu
out="$1"
shift
[ $(( $# % 2 )) -eq 0 ] && [ $# -gt 0 ] || { echo "usage: $0 out.ico size file.png ..." >&2; exit 2; }

# Little-endian bytes through printf's octal escapes.
byte() { printf "\\$(printf '%03o' $(( $1 & 255 )))"; }
le16() { byte "$1"; byte $(( $1 >> 8 )); }
le32() { le16 $(( $1 & 65535 )); le16 $(( ($1 >> 16) & 65535 )); }

# The directory: one 16-byte entry per picture, each naming where its data
# starts after the directory.
directory() {
  le16 0; le16 1; le16 $(( $# / 2 ))
  offset=$(( 6 + 8 * $# ))
  while [ $# -gt 0 ]; do
    size="$1"; file="$2"; shift 2
    [ -s "$file" ] || { echo "missing picture: $file" >&2; exit 1; }
    bytes=$(wc -c < "$file")
    # A width or height of 256 is written as 0.
    byte $(( size % 256 )); byte $(( size % 256 )); byte 0; byte 0
    le16 1; le16 32; le32 "$bytes"; le32 "$offset"
    offset=$(( offset + bytes ))
  done
}
pictures() {
  while [ $# -gt 0 ]; do cat "$2"; shift 2; done
}

tmp="$out.tmp"
{ directory "$@"; pictures "$@"; } > "$tmp"
mv "$tmp" "$out"
