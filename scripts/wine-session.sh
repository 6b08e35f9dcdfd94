# Sourced by test and run: a virtual display when none is set, and one
# persistent wineserver whose service processes do not hold our pipes.
tavro_start_display() {
  if [ -n "${DISPLAY:-}" ] && [ -z "${TAVRO_FORCE_XVFB:-}" ]; then
    return 0
  fi
  # Xvfb takes a free display itself and writes its number once it
  # accepts connections: two sessions started at once (two checkouts'
  # tests, a test run beside a benchmark) never end up on one display.
  local ready n=""
  ready=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
  TAVRO_XVFB_PID=$!
  for _ in $(seq 1 600); do
    if [ "$(wc -l <"$ready")" -ge 1 ]; then n=$(tr -dc 0-9 <"$ready"); break; fi
    kill -0 "$TAVRO_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$ready"
  if [ -z "$n" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$n"
}

tavro_start_wine() {
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -p
  # The first process starts Wine's services; give it no stream of ours.
  # Programs started while those services are still coming up can fail or
  # hang, so let them settle with a second process that uses the registry.
  "$TAVRO_WINE" cmd.exe /c exit >/dev/null 2>&1 </dev/null || true
  "$TAVRO_WINE" reg.exe query 'HKCU\Software' >/dev/null 2>&1 </dev/null || true
  # The desktop process, made now with no stream of ours. Otherwise the
  # first program that opens a window starts it, it inherits that
  # program's output pipe, and CTest waits on the pipe until the session
  # ends (about 18 s for one test, more on a loaded machine).
  if [ -n "${DISPLAY:-}" ]; then
    setsid "$TAVRO_WINE" explorer.exe /desktop >/dev/null 2>&1 </dev/null &
    tavro_wait_for_desktop || echo "wine-session: no desktop process yet" >&2
    # The desktop ends soon after its last window: one minimised window of
    # ours keeps it for the whole session, so no test program ever starts
    # (and hands its output pipe to) a desktop of its own. The first COM
    # apartment's hidden window did that and held CTest for two minutes.
    "$TAVRO_WINE" cmd.exe /c start /min notepad.exe >/dev/null 2>&1 </dev/null || true
  fi
  sleep 2
}

# True once this prefix's desktop process runs (waits up to 10 s).
tavro_wait_for_desktop() {
  local pid
  for _ in $(seq 1 100); do
    for pid in $(pgrep -f 'explorer.exe /desktop' 2>/dev/null); do
      if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}

tavro_stop_session() {
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  if [ -n "${TAVRO_XVFB_PID:-}" ]; then
    kill "$TAVRO_XVFB_PID" >/dev/null 2>&1 || true
  fi
}
