#!/usr/bin/env bash
# The ./zarn wrapper as render nodes run it: through a symlink, and as
# another user on a checkout that is built but read-only to them.
#   deployed_test.sh NATIVE_BUILD_DIR
set -uo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?native build folder}" && pwd)
# shellcheck source=../support/checks.sh
. "$source_dir/tests/support/checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=0

# A copy of what the wrapper needs: the script, its Wine helper and a built
# native runner, in the layout of a checkout.
make_checkout() {
  local to=$1
  mkdir -p "$to/scripts" "$to/cmake" "$to/build/native/bin"
  cp "$source_dir/zarn" "$to/zarn"
  cp "$source_dir/scripts/wine-env.sh" "$to/scripts/"
  cp "$source_dir/cmake/wine-run.sh" "$to/cmake/"
  cp "$build/bin/zarn" "$build/bin/ZARN.FLT" "$to/build/native/bin/"
  # The build is up to date: nothing for ninja to do.
  printf 'rule touch\n  command = true\nbuild zarn: phony\n' >"$to/build/native/build.ninja"
}

expected_version=$("$build/bin/zarn" --version 2>&1)

# Through a symlink in another folder, as a job folder links it.
mkdir -p "$work/job"
ln -s "$source_dir/zarn" "$work/job/zarn"
# Standard output only: in a fresh clone the wrapper first builds, and says
# so on standard error.
out=$(cd "$work/job" && ./zarn --version 2>"$work/job/stderr"); code=$?
check "through a symlink" "$expected_version 0" "$out $code"

if [ "$(id -u)" -ne 0 ]; then
  echo "deployed: the read-only checkout rows skipped: they need root to run as another user"
  summary deployed
  exit $?
fi
command -v setpriv >/dev/null || { echo "deployed: skipped: setpriv is not installed"; summary deployed; exit $?; }
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }

# Owned by root, 0755: readable and runnable by nobody, not writable.
root=$work/shared
make_checkout "$root"
chmod -R a+rX,go-w "$work"
mkdir -p "$work/nobody-out" && chown 65534:65534 "$work/nobody-out"
listing() { find "$root" -printf '%p %s %T@\n' | sort; }
before=$(listing)
out=$(cd "$work/nobody-out" && as_nobody "$root/zarn" --version 2>&1); code=$?
check "read-only built checkout, another user" "$expected_version 0" "$out $code"
oiiotool --pattern checker 8x4 3 -d uint8 -o "$work/nobody-out/in.png" && chown 65534 "$work/nobody-out/in.png"
out=$(cd "$work/nobody-out" && as_nobody "$root/zarn" run in.png out.png 2>&1 | sed -E 's/ in [0-9.]+ s$//'); code=$?
check "a run as another user" "zarn: 1 frame written, 0 failed, 0 skipped 0" "$out $code"
check "nothing written into the checkout" "$before" "$(listing)"

# Built nowhere yet: no attempt to build, one clear message.
rm -rf "$root/build/native"
out=$(cd "$work/nobody-out" && as_nobody "$root/zarn" info 2>&1); code=$?
check "read-only unbuilt checkout says what to do" \
  "zarn: no native build to run in $root/build/native, and nobody cannot write there to make one;
zarn: build it once as the checkout's owner (./zarn info), or use a copy of the checkout you can write to 1" \
  "$out $code"

summary deployed
