# Sourced by the run.sh cases: a folder of their own (gone at the end), check and run.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tests/scripts/prefix_processes.sh"
# Long enough that no server idles out between the steps of one check on a loaded machine.
export ZEVRIN_WINE_IDLE=120
unset DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
# A run that hangs is ended (with its process group) and fails.
run() { timeout -k 5 "$1" "$root/scripts/run.sh" "${@:2}"; }
