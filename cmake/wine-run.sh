#!/usr/bin/env bash
# Runs a Windows executable of the cross build under Wine; ctest calls it as
# the cross-compiling emulator, and the demo and scripts go through it too.
# The Wine prefix lives in the build folder (beside CMakeCache.txt) and is
# made on first use; a wineserver started with -p by the caller keeps later
# starts fast.
#   wine-run.sh PROGRAM.exe [ARGS...]
#   wine-run.sh --check            exit 0 when Windows programs can run here;
#                                  else the reason on stdout and exit 3
#   wine-run.sh --init DIR         make the prefix of that build folder
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=../scripts/wine-env.sh
. "$here/scripts/wine-env.sh"

build_dir_of() {
  local dir
  dir=$(cd "$(dirname "$1")" && pwd)
  while [ "$dir" != / ]; do
    [ -f "$dir/CMakeCache.txt" ] && { echo "$dir"; return; }
    dir=$(dirname "$dir")
  done
  pwd
}

# Answers 3 with the reason when this machine cannot run Windows programs.
require_32bit() {
  zarn_probe_32bit && return 0
  echo "$ZARN_32BIT_REASON"
  exit 3
}

# The names Windows programs ask for, mapped to the faces scripts/setup
# installs, so the Windows runner draws in the same faces as the native one
# (fontconfig maps the same names natively). FontSubstitutes keeps the real
# family visible to programs, where Wine's Replacements would rename it.
font_substitutes=(
  "Arial=Liberation Sans" "Helvetica=Liberation Sans" "Arial Unicode MS=Liberation Sans"
  "Times New Roman=Liberation Serif" "Times=Liberation Serif"
  "Courier New=Liberation Mono" "Courier=Liberation Mono"
  "MS Shell Dlg=Liberation Sans" "MS Shell Dlg 2=Liberation Sans" "MS Sans Serif=Liberation Sans"
  "Microsoft Sans Serif=Liberation Sans" "Tahoma=Liberation Sans" "Segoe UI=Liberation Sans"
  "Gulim=NanumGothic" "GulimChe=NanumGothicCoding" "Dotum=NanumGothic" "DotumChe=NanumGothicCoding"
  "Malgun Gothic=NanumGothic" "Batang=NanumMyeongjo" "BatangChe=NanumMyeongjo" "Gungsuh=NanumMyeongjo"
  "MS Gothic=IPAGothic" "MS PGothic=IPAPGothic" "MS UI Gothic=IPAPGothic" "Meiryo=IPAPGothic"
  "Yu Gothic=IPAPGothic" "MS Mincho=IPAMincho" "MS PMincho=IPAPMincho"
)

add_font_substitutes() {
  local key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' pair
  for pair in "${font_substitutes[@]}"; do
    wine reg add "$key" /v "${pair%%=*}" /d "${pair#*=}" /f >/dev/null 2>&1 || return 1
  done
}

init_prefix() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  # ctest may start several tests at once; one of them makes the prefix.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.zarn-ready" ]; then
    if ! wineboot -i >/dev/null 2>&1; then
      # A half-made prefix would be taken for a ready one next time.
      rm -rf "$WINEPREFIX"
      echo "wine-run: could not make $WINEPREFIX (wineboot failed)" >&2
      exit 1
    fi
    # Xvfb has no window manager: windows Wine leaves to one would wait two
    # seconds for it each time they close.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    # The registry reaches the disk when the server exits; a persistent one
    # saves it when it is shut down, so do not wait for that forever.
    timeout 20 wineserver -w >/dev/null 2>&1 || true
    touch "$WINEPREFIX/.zarn-ready"
  fi
  # Its own mark, so prefixes made before it get the fonts once too.
  if [ ! -f "$WINEPREFIX/.zarn-fonts" ]; then
    if ! add_font_substitutes; then
      echo "wine-run: could not add the font substitutes to $WINEPREFIX" >&2
      exit 1
    fi
    timeout 20 wineserver -w >/dev/null 2>&1 || true
    touch "$WINEPREFIX/.zarn-fonts"
  fi
  flock -u 9
}

case "${1:-}" in
  --check)
    require_32bit
    exit 0
    ;;
  --init)
    require_32bit >&2
    zarn_wine_env "$2"
    init_prefix
    exit 0
    ;;
  "")
    echo "usage: wine-run.sh PROGRAM.exe [ARGS...]" >&2
    exit 2
    ;;
esac

require_32bit >&2
zarn_wine_env "$(build_dir_of "$1")"
init_prefix
exec wine "$@"
