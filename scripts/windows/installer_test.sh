#!/usr/bin/env bash
# The setup program under Wine, as a user meets it: a silent install puts the
# programs, the two Start-menu entries and the Apps & features entry in place; the
# command prompt's script finds morvo.exe, which makes the chain and the key in
# %USERPROFILE%\dane; the "Morvo" entry opens the wallet there; a second install
# over the first replaces the programs and keeps dane byte for byte; the silent
# uninstall that Apps & features names removes all it made and leaves dane as it was.
# Usage: installer_test.sh WINDOWS_BUILD SETUP_EXE
set -euo pipefail
# The whole script under its own X server, for the window part.
if [ -z "${MORVO_TEST_XVFB:-}" ]; then
  export MORVO_TEST_XVFB=1
  exec xvfb-run -a -s "-noreset -screen 0 1600x1000x24" bash "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
BUILD=$(realpath "$1")
SETUP=$(realpath "$2")
. "$here/wine-env.sh"

# The steps of the window tests: a fresh working folder, starting the wallet,
# screenshots.
wallet=$BUILD/morvo-wallet-from-start-menu
printf '#!/usr/bin/env bash\nexec wine start /wait /unix "$MORVO_SHORTCUT"\n' > "$wallet"
chmod +x "$wallet"
source "$root/tests/window/lib.sh" "$wallet" "$here/wine-run"
export WINDOW_WAIT=90

# A Windows path as Wine expands it, and as a path of this system.
expand() { wine cmd /c echo "$1" </dev/null | tr -d '\r'; }
unix_path() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
profile_win=$(expand '%USERPROFILE%')
profile=$(unix_path "$profile_win")
instdir_win="$(expand '%LOCALAPPDATA%')\\Programs\\Morvo"
instdir=$(unix_path "$instdir_win")
menu=$(unix_path "$(expand '%APPDATA%')\\Microsoft\\Windows\\Start Menu\\Programs")
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Morvo'
[ -n "$profile" ] && [ -d "$profile" ] && [ -n "$instdir" ] && [ -n "$menu" ] ||
  fail "Wine does not name the profile ($profile), the program folder ($instdir) or the menu ($menu)"

# A registry value of the uninstall entry, or nothing.
reg_value() {
  wine reg query "$key" /v "$1" </dev/null 2>/dev/null | tr -d '\r' |
    awk -v name="$1" '$1 == name { sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+/, ""); print }'
}
key_exists() { wine reg query "$key" </dev/null >/dev/null 2>&1; }

# The fields of a shell link (.lnk) that say what it starts: the target, its
# arguments and the folder it starts in, one per line.
shortcut_fields() {
  perl -e '
    local $/; open my $f, "<:raw", $ARGV[0] or die "$ARGV[0]: $!"; my $d = <$f>;
    my $flags = unpack("V", substr($d, 20, 4)); my $at = 76;
    $at += 2 + unpack("v", substr($d, $at, 2)) if $flags & 0x1;        # item id list
    my $target = "";
    if ($flags & 0x2) {                                                 # link info
      my ($size, $header, $info_flags, $volume, $base) = unpack("V5", substr($d, $at, 20));
      ($target) = unpack("Z*", substr($d, $at + $base)) if $info_flags & 1;
      $at += $size;
    }
    my %s;
    for my $bit ([0x4, "name"], [0x8, "relative"], [0x10, "dir"], [0x20, "args"], [0x40, "icon"]) {
      next unless $flags & $bit->[0];
      my $n = unpack("v", substr($d, $at, 2)); $at += 2;
      if ($flags & 0x80) { $s{$bit->[1]} = pack("U*", unpack("v*", substr($d, $at, 2 * $n))); $at += 2 * $n }
      else { $s{$bit->[1]} = substr($d, $at, $n); $at += $n }
    }
    binmode STDOUT, ":utf8";
    print "$target\n", $s{args} // "", "\n", $s{dir} // "", "\n";
  ' "$1"
}

# A fingerprint of every file in dane: names and contents.
dane_sum() { (cd "$profile/dane" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }

# A clean start: no earlier install in this prefix, no dane in the profile.
if [ -e "$instdir" ] || key_exists; then
  rm -rf "$instdir" "$menu/Morvo.lnk" "$menu/Morvo command prompt.lnk"
  wine reg delete "$key" /f </dev/null >/dev/null 2>&1 || true
fi
rm -rf "$profile/dane"

# 1. Silent install.
wine "$SETUP" /S </dev/null || fail "the silent install ended with status $?"
stage=$BUILD/dist/setup
for f in morvo-wallet.exe morvo.exe START.txt morvo-prompt.cmd licences/morvo.txt; do
  cmp -s "$stage/$f" "$instdir/$f" || fail "$f is not installed as built"
done
[ -f "$instdir/uninstall.exe" ] || fail "no uninstall.exe"
[ "$(ls "$instdir/licences" | wc -l)" = "$(ls "$stage/licences" | wc -l)" ] || fail "not every licence is installed"

# 2. The Start-menu entries start in the profile folder.
[ -f "$menu/Morvo.lnk" ] || fail "no Start-menu entry Morvo"
[ -f "$menu/Morvo command prompt.lnk" ] || fail "no Start-menu entry Morvo command prompt"
mapfile -t wallet_entry < <(shortcut_fields "$menu/Morvo.lnk")
mapfile -t prompt_entry < <(shortcut_fields "$menu/Morvo command prompt.lnk")
same_path() { [ "$(unix_path "$1")" = "$2" ]; }
same_path "${wallet_entry[0]}" "$instdir/morvo-wallet.exe" || fail "Morvo starts ${wallet_entry[0]}"
same_path "${wallet_entry[2]}" "$profile" || fail "Morvo starts in ${wallet_entry[2]}, not the profile folder"
[[ ${prompt_entry[0],,} == *'\cmd.exe' ]] || fail "Morvo command prompt starts ${prompt_entry[0]}, not cmd.exe"
[ "${prompt_entry[1]}" = "/k \"$instdir_win\\morvo-prompt.cmd\"" ] ||
  fail "Morvo command prompt runs cmd.exe ${prompt_entry[1]}"
same_path "${prompt_entry[2]}" "$profile" || fail "Morvo command prompt starts in ${prompt_entry[2]}"

# 3. The entry of Apps & features.
[ "$(reg_value DisplayName)" = Morvo ] || fail "DisplayName is '$(reg_value DisplayName)'"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[ "$(reg_value DisplayVersion)" = "$version" ] || fail "DisplayVersion is '$(reg_value DisplayVersion)', not $version"
[ -n "$(reg_value Publisher)" ] || fail "no Publisher"
[ "$(reg_value DisplayIcon)" = "$instdir_win\\morvo-wallet.exe,0" ] || fail "DisplayIcon is '$(reg_value DisplayIcon)'"
[ "$(reg_value UninstallString)" = "\"$instdir_win\\uninstall.exe\"" ] ||
  fail "UninstallString is '$(reg_value UninstallString)'"
quiet=$(reg_value QuietUninstallString)
[ "$quiet" = "\"$instdir_win\\uninstall.exe\" /S" ] || fail "QuietUninstallString is '$quiet'"
size_kb=$(( $(reg_value EstimatedSize) ))
du_kb=$(du -sk "$instdir" | cut -f1)
[ "$size_kb" -gt $((du_kb / 2)) ] && [ "$size_kb" -lt $((du_kb * 2)) ] ||
  fail "EstimatedSize is $size_kb KiB, the folder takes $du_kb KiB"

# 4. The command prompt's script puts the installed morvo.exe on the PATH; in the
#    profile folder it makes dane there.
in_prompt() {
  printf '@echo off\r\ncall "%s\\morvo-prompt.cmd" >nul\r\nmorvo %s\r\n' "$instdir_win" "$1" > "$WORK/$1.bat"
  (cd "$profile" && wine cmd /c "$(winepath -w "$WORK/$1.bat" 2>/dev/null)" </dev/null >"$WORK/$1.out" 2>&1) ||
    fail "morvo $1 in the command prompt failed: $(cat "$WORK/$1.out")"
  tr -d '\r' <"$WORK/$1.out"
}
in_prompt init >/dev/null
in_prompt status >"$WORK/status"
grep -q '^address_hex: [0-9a-f]\{64\}' "$WORK/status" || fail "morvo status shows no address: $(cat "$WORK/status")"
[ -f "$profile/dane/klucz.kopacz" ] && [ -f "$profile/dane/stan.json" ] || fail "morvo init made no dane in the profile"

# 5. The entry "Morvo" opens the wallet in the profile folder: its screen shows the
#    chain (the send form), not the error screen of a folder without dane.
export MORVO_SHORTCUT="$menu/Morvo.lnk"
start_wallet
find_form "$(shot from_start_menu)"
# Ended, and awaited until no such process is left: a program still running
# cannot be replaced or removed by the steps below. Its Wine process is ended
# from Linux: Wine's taskkill /im learns a program's name through an open for
# reading its memory, which the wallet's access list refuses to other processes.
wallet_ended() {
  pgrep -f 'morvo-wallet\.exe' >/dev/null || return 0
  pkill -f 'morvo-wallet\.exe' || true
  return 1
}
wait_until 30 wallet_ended || fail "morvo-wallet.exe still runs: $(pgrep -af 'morvo-wallet\.exe')"
wait "$WALLET_PID" 2>/dev/null || true
WALLET_PID=
before=$(dane_sum)

# 6. A second install over the first replaces the programs and keeps dane.
echo "changed" >> "$instdir/START.txt"
wine "$SETUP" /S </dev/null || fail "the second install ended with status $?"
cmp -s "$stage/START.txt" "$instdir/START.txt" || fail "the second install did not replace the files in place"
for exe in morvo.exe morvo-wallet.exe; do
  cmp -s "$stage/$exe" "$instdir/$exe" || fail "the second install left another $exe"
done
[ "$(dane_sum)" = "$before" ] || fail "the second install changed dane"

# 7. The silent uninstall of Apps & features. The uninstaller runs from a copy of
#    itself and returns at once: its work is awaited.
# (Through a batch file: Wine would quote the quotes of a command given to cmd.)
printf '@echo off\r\n%s\r\n' "$quiet" > "$WORK/uninstall.bat"
wine cmd /c "$(winepath -w "$WORK/uninstall.bat" 2>/dev/null)" </dev/null ||
  fail "the silent uninstall ended with status $?"
gone() { [ ! -e "$instdir" ] && [ ! -e "$menu/Morvo.lnk" ] && [ ! -e "$menu/Morvo command prompt.lnk" ] && ! key_exists; }
wait_until 60 gone || fail "the uninstall left: $(ls -A "$instdir" 2>/dev/null) $(ls "$menu" | grep Morvo) $(key_exists && echo "$key")"
[ "$(dane_sum)" = "$before" ] || fail "the uninstall changed dane"
rm -rf "$profile/dane"

# 8. The install as a user walks through it, Enter on each page: welcome, licence,
#    folder, then the progress page, which goes on by itself to the finish page,
#    whose choice (ticked) opens the Morvo command prompt. Each page looks
#    different from the one before.
wine "$SETUP" </dev/null >/dev/null 2>&1 &
HELPER_PIDS="$HELPER_PIDS $!"
setup_window() { WID=$(xdotool search --onlyvisible --name '^Morvo.*Setup' | tail -n 1) && [ -n "$WID" ]; }
wait_until 60 setup_window || fail "the setup program shows no window"
pages=()
page() {
  sleep 1.5
  xdotool getwindowname "$WID" >/dev/null 2>&1 || fail "the setup program's window closed before the $1 page"
  timeout 30 import -window "$WID" "$SHOTS/page-$1.png" || fail "no picture of the $1 page"
  pages+=("$SHOTS/page-$1.png")
  local n=${#pages[@]}
  if ((n > 1)); then
    local differing
    differing=$(compare -metric AE "${pages[n - 2]}" "${pages[n - 1]}" null: 2>&1 || true)
    [ "${differing%%.*}" -gt 1000 ] 2>/dev/null || fail "the $1 page looks like the page before it ($differing pixels differ)"
  fi
  xdotool windowfocus --sync "$WID" 2>/dev/null || xdotool windowfocus "$WID"
  xdotool key Return
}
page welcome
page licence
page folder
installed() { [ -f "$instdir/uninstall.exe" ] && [ -f "$menu/Morvo command prompt.lnk" ] && key_exists; }
wait_until 60 installed || fail "the install through the pages put nothing in place"
page finish
prompt_window() { xdotool search --onlyvisible --name 'Morvo command prompt' | grep -q .; }
wait_until 30 prompt_window || fail "the finish page did not open the Morvo command prompt"
for window in $(xdotool search --onlyvisible --name 'Morvo command prompt'); do
  pid=$(xdotool getwindowpid "$window" 2>/dev/null) && kill "$pid" 2>/dev/null || true
done
wine cmd /c "$(winepath -w "$WORK/uninstall.bat" 2>/dev/null)" </dev/null ||
  fail "the silent uninstall after the install through the pages ended with status $?"
wait_until 60 gone || fail "the uninstall after the install through the pages left files or entries"
echo "setup program: installed, entries and Apps & features values in place, morvo.exe init and status and the window in the profile folder, reinstalled and uninstalled with dane kept byte for byte; walked through welcome, licence, folder, progress and finish, which opened the Morvo command prompt"
