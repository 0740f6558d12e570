#!/usr/bin/env bash
# The Linux build's fault sweep (tests/node_tool_faults.cpp) against the test build
# of morvo.exe under Wine, which fails the n-th of its Windows calls touching dane
# itself (ledger/src/platform_windows_faults.h): send, block 2, seed and init, two
# at a time. Prints each sweep's figures and its time.
# Usage: node_tool_faults.sh WINDOWS_BUILD LINUX_BUILD
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
BUILD=$(realpath "$1")
LINUX_BUILD=$(realpath "$2")
. "$here/wine-env.sh"

faulted=$BUILD/morvo-faults-under-wine
printf '#!/usr/bin/env bash\nexec wine %q "$@" </dev/null\n' "$BUILD/tests/morvo_faults.exe" > "$faulted"
chmod +x "$faulted"
start=$SECONDS
commands=(Send BlockTwo Seed Init)
failed=0
for ((i = 0; i < ${#commands[@]}; i += 2)); do
  pids=()
  for command in "${commands[@]:i:2}"; do
    MORVO_TOOL_SYSTEM=windows "$LINUX_BUILD/tests/node_tool_faults" "$faulted" --gtest_brief=1 \
      --gtest_filter="NodeToolFaults.$command" >"$BUILD/faults-$command.log" 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
done
for command in "${commands[@]}"; do grep -v '^$' "$BUILD/faults-$command.log"; done
echo "the fault sweeps under Wine took $((SECONDS - start)) s"
exit "$failed"
