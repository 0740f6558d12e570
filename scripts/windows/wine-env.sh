# Sourced by the Windows test scripts: a Wine prefix of this build folder's own,
# made once, quiet, and without the prompts for Mono and Gecko.
# Needs: BUILD (the Windows build folder).
export WINEPREFIX=$BUILD/wine
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/.ready" ]; then
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.ready"
fi
# One Wine server for a run of programs, kept 30 s after the last one ends, and
# Wine's own services, which start with the first program and outlive it: started
# here, with no pipe of a caller's for them to hold open (a test runner would wait
# for that pipe to close).
wineserver -p30 >/dev/null 2>&1 </dev/null || true  # fails when one is running already
wineboot >/dev/null 2>&1 </dev/null
