#!/usr/bin/env bash
# Ctrl-C reaching the Windows runner under Wine part-way through a long
# convolution: Wine turns SIGINT into the console's Ctrl-C event, the
# runner's handler answers the toolkit's abort query, and zarn.exe exits 130
# with nothing written and no temporary left. The same command left alone
# writes its output, so the signal is what stopped it.
#   interrupt_test.sh WIN32_BUILD_DIR
set -uo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?win32 build folder}" && pwd)
# shellcheck source=../../scripts/wine-env.sh
. "$source_dir/scripts/wine-env.sh"
zarn_wine_env "$build"
exe="$build/bin/zarn.exe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# shellcheck source=../support/checks.sh
. "$source_dir/tests/support/checks.sh"

# A picture big enough to take a few seconds: the gallery, under an 81 x 81
# kernel of mixed signs (no shortcut for uniform kernels applies).
wine "$exe" gallery in.png >/dev/null 2>&1 || { echo "FAILED: the gallery was not written"; exit 1; }
kernel=$(for i in $(seq 0 6560); do printf '%s,' $(( (i * 7919) % 11 - 5 )); done)
kernel=${kernel%,}

wine "$exe" apply convolve "kernel=$kernel" in.png whole.png >/dev/null 2>&1
check "left alone, the output is written" "yes" "$([ -s whole.png ] && echo yes || echo no)"

wine "$exe" apply convolve "kernel=$kernel" in.png out.png >out.txt 2>err.txt &
launched=$!
# The Windows process (Wine's loader keeps the program's name) is signalled
# once it has used two seconds of processor time: well into the convolution,
# which takes several times that, and long after its Ctrl-C handler is in
# place.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
pid=
for _ in $(seq 1 1200); do
  pid=$(pgrep -f "^$exe apply convolve" | head -n 1)
  if [ -n "$pid" ] && [ "$(cpu_ticks "$pid")" -ge $((2 * $(getconf CLK_TCK))) ]; then break; fi
  pid=
  sleep 0.05
done
if [ -z "$pid" ]; then
  check "zarn.exe got under way" "yes" "no"
else
  kill -INT "$pid"
fi
wait "$launched"
code=$?
check "exit code" "130" "$code"
check "message" "zarn: interrupted; out.png not written" "$(tr -d '\r' <err.txt)"
check "files left" "err.txt in.png out.txt whole.png" "$(ls | tr '\n' ' ' | sed 's/ $//')"

summary interrupt
