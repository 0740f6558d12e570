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
