# Sourced by the scripts: where things live and how Wine is run.
# (Without dirname: the test programs' runner sources this once per test.)
TAVRO_ROOT="${BASH_SOURCE[0]}"
[[ "$TAVRO_ROOT" == */* ]] || TAVRO_ROOT="./$TAVRO_ROOT"
TAVRO_ROOT="$(cd "${TAVRO_ROOT%/*}/.." && pwd)"
export TAVRO_ROOT
# One prefix per checkout, so two checkouts never share a wineserver.
export WINEPREFIX="${TAVRO_WINEPREFIX:-$TAVRO_ROOT/build/wine64}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export TAVRO_WINE="${TAVRO_WINE:-/usr/lib/wine/wine64}"
export TAVRO_WINESERVER="${TAVRO_WINESERVER:-/usr/lib/wine/wineserver}"
export TAVRO_DEPS="$TAVRO_ROOT/build/deps"
# Wine makes a Windows name into a Unix one in the locale's character set.
# Under a locale that is not UTF-8 (a bare shell, a CI job that sets none)
# a name outside ASCII cannot be made at all, and a folder such as Łódź
# fails to be created: Wine's files are always named in UTF-8 here.
case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
  *.UTF-8 | *.utf8 | *.UTF8 | *.utf-8) ;;
  *) export LC_ALL=C.UTF-8 ;;
esac
