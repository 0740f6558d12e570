# Sourced by the Windows test scripts, and run by CTest in front of each Windows test
# program (wine-test): a Wine prefix of this build folder's own, quiet, without the
# prompts for Mono and Gecko, and without menu entries made on this system for the
# shortcuts programs create.
# Needs: BUILD (the Windows build folder).
export WINEPREFIX=$BUILD/wine
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The prefix is made whole before any program runs in it: making it starts Wine's
# server and a crowd of Wine's own programs, and a program started meanwhile can
# end at once without a word. Every user of the prefix takes this lock first.
exec {wine_env_lock}>"$BUILD/wine.lock"
flock "$wine_env_lock"
if [ ! -f "$WINEPREFIX/.ready" ]; then
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 </dev/null
  wineserver -w
  touch "$WINEPREFIX/.ready"
fi
# One Wine server for a run of programs, kept 30 s after the last one ends (or,
# with MORVO_WINE_PERSIST set empty, until it is ended), and Wine's own services,
# which start with the first program and outlive it: started here, with no pipe
# of a caller's for them to hold open (a test runner would wait for that pipe to
# close). When a server is running already, so are they.
if wineserver "-p${MORVO_WINE_PERSIST-30}" >/dev/null 2>&1 </dev/null; then
  wineboot >/dev/null 2>&1 </dev/null
fi
flock -u "$wine_env_lock"
exec {wine_env_lock}>&-
