# Sourced by the scripts that call apt-get. Sets `sudo` to "sudo" when not root, for
# the commands that change the system, and defines apt_get.
#
# apt_get [--root] ARGS...  runs apt-get ARGS without questions, as root with --root
# (through sudo when not root), and waits up to ten minutes for the locks another
# program holds (a desktop's automatic updates, another apt-get): apt waits for
# dpkg's lock itself (DPkg::Lock::Timeout); the locks of the package lists and of
# the download folder, which apt does not wait for, are tried again every 5 s. Any
# other failure says which apt-get call failed and returns its status.
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
apt_lock_wait=600

apt_get() {
  local as=()
  if [[ ${1-} == --root ]]; then
    shift
    [[ -n $sudo ]] && as=("$sudo")
  fi
  local err status waited=0 deadline=$((SECONDS + apt_lock_wait))
  err=$(mktemp)
  while :; do
    status=0
    "${as[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$apt_lock_wait" "$@" 2>"$err" || status=$?
    if ((status != 0)) && grep -q 'Could not get lock' "$err" && ((SECONDS < deadline)); then
      if ((!waited)); then
        echo "${0##*/}: waiting for another program to release apt's lock ($(grep -m1 'Could not get lock' "$err" | sed 's/^E: //'))" >&2
        waited=1
      fi
      sleep 5
      continue
    fi
    cat "$err" >&2
    rm -f "$err"
    if ((status != 0)); then
      echo "${0##*/}: apt-get $* failed (exit status $status)" >&2
    fi
    return "$status"
  done
}
