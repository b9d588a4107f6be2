#!/usr/bin/env bash
# A finished frame reaches the disk before it takes its name, and its
# folder after: the order of the calls under strace (a power cut cannot be
# tested here).
#   durable_writes_test.sh NATIVE_BUILD_DIR
set -uo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?native build folder}" && pwd)
# shellcheck source=../support/checks.sh
. "$source_dir/tests/support/checks.sh"
command -v strace >/dev/null || { echo "durable_writes: skipped: strace is not installed"; exit 77; }
command -v oiiotool >/dev/null || { echo "durable_writes: skipped: oiiotool is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
work=$(cd "$work" && pwd -P)

mkdir "$work/in"
for f in 1 2; do
  oiiotool --pattern fill:top=0.1,0.5,0.9:bottom=0.9,0.5,0.1 6x4 3 -d uint8 -o "$work/in/f.$f.png"
done
ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -o "$work/trace" -e trace=fsync,fdatasync,rename,renameat,renameat2 \
  "$build/bin/zarn" run "$work/in/f.%d.png" "$work/out/f.%d.png" --jobs 1 2>"$work/err"
check "run exit code" 0 $?
# One line per call: the call, the file (synced) or the two names (renamed),
# relative to the scratch folder, temporaries' tokens as T.
calls=$(sed -E -n \
  -e 's/^[0-9]+ +//' \
  -e 's/^(fsync|fdatasync)\([0-9]+<([^>]*)>\) = 0$/\1 \2/p' \
  -e 's/^rename(at2?)?\(([^"]*)?"([^"]*)", ([^"]*)?"([^"]*)".*\) = 0$/rename \3 \5/p' "$work/trace" |
  sed -E -e "s|$work/||g" -e 's/\.zarn-[0-9a-f]+-[0-9]+\.tmp/.zarn-T.tmp/g')
expected="fsync out/.f.1.png.zarn-T.tmp
rename out/.f.1.png.zarn-T.tmp out/f.1.png
fsync out
fsync out/.f.2.png.zarn-T.tmp
rename out/.f.2.png.zarn-T.tmp out/f.2.png
fsync out"
check "sync, rename, sync the folder" "$expected" "$calls"
check "frames written" "f.1.png f.2.png" "$(cd "$work/out" && echo *)"

summary durable_writes
