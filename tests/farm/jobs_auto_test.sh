#!/usr/bin/env bash
# --jobs auto takes the processors this process may run on, not the
# machine's: under taskset -c 0 one worker, and in a cgroup with a CPU
# quota of one processor one worker, read from the run report's summary.
#   jobs_auto_test.sh NATIVE_BUILD_DIR
set -uo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?native build folder}" && pwd)
# shellcheck source=../support/checks.sh
. "$source_dir/tests/support/checks.sh"
work=$(mktemp -d)
cgroup=
cleanup() {
  [ -n "$cgroup" ] && rmdir "$cgroup" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export ASAN_OPTIONS=detect_leaks=0
command -v oiiotool >/dev/null || { echo "jobs_auto: skipped: oiiotool is not installed"; exit 77; }

mkdir "$work/in"
for f in 1 2 3 4; do oiiotool --pattern checker 16x8 3 -d uint8 -o "$work/in/f.$f.png"; done
# The summary's "jobs", through Python's JSON reader.
jobs_of() { /usr/bin/python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).read().splitlines()[-1])["jobs"])' "$1"; }
run_in() { rm -rf "$work/out" "$work/r.json"; "$@" "$build/bin/zarn" run "$work/in/f.%d.png" "$work/out/f.%d.png" --report "$work/r.json" 2>/dev/null; }

processors=$(nproc)
run_in env
check "auto: every processor allowed" "$processors" "$(jobs_of "$work/r.json")"
if command -v taskset >/dev/null; then
  run_in taskset -c 0
  check "auto under taskset -c 0" 1 "$(jobs_of "$work/r.json")"
else
  echo "jobs_auto: the taskset row skipped: taskset is not installed"
fi

# A CPU quota of one processor, where this machine lets the test make a
# cgroup (cgroup v2 or v1's cpu controller, as root).
quota_dir=
if [ -f /sys/fs/cgroup/cgroup.controllers ] && grep -qw cpu /sys/fs/cgroup/cgroup.subtree_control 2>/dev/null; then
  quota_dir=/sys/fs/cgroup
elif [ -d /sys/fs/cgroup/cpu ]; then
  quota_dir=/sys/fs/cgroup/cpu
fi
if [ "$processors" -lt 2 ]; then
  echo "jobs_auto: the cgroup row skipped: one processor here, a quota of one would show nothing"
elif [ -n "$quota_dir" ] && mkdir "$quota_dir/zarn-jobs-test-$$" 2>/dev/null; then
  cgroup=$quota_dir/zarn-jobs-test-$$
  if [ -f "$cgroup/cpu.max" ]; then echo "100000 100000" >"$cgroup/cpu.max"
  else echo 100000 >"$cgroup/cpu.cfs_period_us"; echo 100000 >"$cgroup/cpu.cfs_quota_us"; fi
  run_in sh -c 'echo $$ >"$0/cgroup.procs" && exec "$@"' "$cgroup"
  check "auto in a cgroup with a quota of one processor" 1 "$(jobs_of "$work/r.json")"
else
  echo "jobs_auto: the cgroup row skipped: this machine does not let the test make a cgroup with a CPU quota"
fi

summary jobs_auto
