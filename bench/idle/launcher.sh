# Sourced by bench/run-idle and bench/run-close: a launcher set up as a
# player's would be, started under Wine and driven by bench_idle.exe (see
# bench/idle_bench.cpp). Needs $here (the checkout), $TAVRO_WINE and
# $WINEPREFIX (scripts/env.sh, scripts/wine-session.sh) and a built win64
# preset with the targets tavro and bench_idle.

# Makes WORK/app (a copy of tavro.exe with one installed version, "idle",
# whose one library lies at a loopback port where nothing answers, an
# offline account and a Java: a stand-in named javaw.exe), WORK/java and
# WORK/driver (bench_idle.exe). A launch's completion then downloads the
# library, fails, and says so in a box.
launcher_folder() {  # WORK
  local work="$1"
  rm -rf "$work"
  mkdir -p "$work/app/.minecraft/versions/idle" "$work/driver" "$work/java"
  cp "$here/build/win64/src/app/tavro.exe" "$work/app/tavro.exe"
  cp "$here/build/win64/bench/bench_idle.exe" "$work/driver/bench_idle.exe"
  cp "$work/driver/bench_idle.exe" "$work/java/javaw.exe"
  printf '%s' '{"id":"idle","mainClass":"a.B","minecraftArguments":"--username ${auth_player_name}","libraries":[{"name":"t:a:1","url":"http://127.0.0.1:9/lib/","downloads":{"artifact":{"path":"t/a/1/a-1.jar","sha1":"0123456789abcdef0123456789abcdef01234567","size":10}}}]}' \
    >"$work/app/.minecraft/versions/idle/idle.json"
  printf 'PK\005\006%018d' 0 | tr 0 '\000' >"$work/app/.minecraft/versions/idle/idle.jar"
  (cd "$work/driver" && "$TAVRO_WINE" bench_idle.exe prepare '..\app' '..\java\javaw.exe' >/dev/null 2>&1) || {
    echo "the launcher's files could not be written" >&2
    return 1
  }
}

# The Linux process whose command line names the program: Wine's loader
# runs it under its own name, so the launcher's pid is not the program's.
linux_pid() {
  local f
  for f in /proc/[0-9]*/cmdline; do
    if { tr '\0' ' ' <"$f"; } 2>/dev/null | grep -qF "$1"; then
      local p="${f#/proc/}"; p="${p%/cmdline}"
      # The Windows process itself, not a shell or wine's start-up stub, and
      # one of this checkout's Wine prefix: other checkouts on the machine
      # run their own tavro.exe.
      if grep -q "ntdll" "/proc/$p/maps" 2>/dev/null &&
         { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
        echo "$p"; return 0
      fi
    fi
  done
  return 1
}

# Starts a Windows program from its own folder; its shell's pid goes into
# the caller's array `started`.
start_program() {  # exe-path
  (cd "$(dirname "$1")" && exec "$TAVRO_WINE" "$(basename "$1")" >/dev/null 2>&1) &
  started+=("$!")
}

# Runs bench_idle.exe from WORK/driver with the given arguments; says which
# step failed, and returns its exit code.
drive_in() {  # WORK, then bench_idle arguments
  local work="$1" rc=0
  shift
  (cd "$work/driver" && exec "$TAVRO_WINE" bench_idle.exe "$@") >"$work/driver.log" 2>&1 || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "  (the step '$*' failed: $(grep -v fixme "$work/driver.log" | tail -1))"
  fi
  return "$rc"
}
