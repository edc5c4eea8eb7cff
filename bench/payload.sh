# Installer payloads made from this machine's files, shared by the benchmarks (source it).
#
# MakeInstallerPayload DIR [DOC_FILES]: every tenth Windows program of wine's x86_64-windows and
#   i386-windows folders (in name order) under DIR/pe, and the first DOC_FILES (1891) files of
#   /usr/share/doc under DIR/doc. Leaves the lists of the copied files in DIR.pe.list and
#   DIR.doc.list.
# MakeSmallTextPayload DIR [COUNT]: the first COUNT (286) files of /usr/share/doc in name order that
#   are text (not compressed) and smaller than 64 KiB, under DIR.

MakeInstallerPayload() {
  local dir=$1 docs=${2:-1891} f d
  mkdir -p "$dir/pe" "$dir/doc"
  find /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/i386-linux-gnu/wine/i386-windows \
    -type f \( -name '*.dll' -o -name '*.exe' \) 2>/dev/null | sort | awk 'NR % 10 == 1' >"$dir.pe.list"
  while read -r f; do
    d=$dir/pe/$(basename "$(dirname "$f")")
    mkdir -p "$d" && cp "$f" "$d/"
  done <"$dir.pe.list"
  find /usr/share/doc -type f 2>/dev/null | sort | awk -v n="$docs" 'NR <= n' >"$dir.doc.list"
  while read -r f; do
    d=$dir/doc/${f#/usr/share/doc/}
    mkdir -p "$(dirname "$d")" && cp "$f" "$d"
  done <"$dir.doc.list"
}

MakeSmallTextPayload() {
  local dir=$1 count=${2:-286} f d
  mkdir -p "$dir"
  find /usr/share/doc -type f ! -name '*.gz' -size -64k 2>/dev/null | sort | awk -v n="$count" 'NR <= n' |
    while read -r f; do
      d=$dir/${f#/usr/share/doc/}
      mkdir -p "$(dirname "$d")" && cp "$f" "$d"
    done
}
