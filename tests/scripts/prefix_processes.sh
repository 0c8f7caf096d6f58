# Sourced by the script tests: the processes of one Wine prefix, told by the WINEPREFIX in their
# environment (Wine's server and programs, and what the scripts start beside them). One grep
# reads the environments; nothing else of other processes is looked at (a look at every open
# file of a busy machine's processes took a minute and a half).

# pids_of_prefix PREFIX [PATTERN]: the pids of PREFIX's processes, of those whose command line
# matches PATTERN (pgrep -f) when one is given.
pids_of_prefix() {
  local files=() p found
  if [ $# -gt 1 ]; then
    for p in $(pgrep -f -- "$2"); do files+=("/proc/$p/environ"); done
  else
    files=(/proc/[0-9]*/environ)
  fi
  [ ${#files[@]} -gt 0 ] || return 0
  mapfile -t found < <(grep -lszxF -- "WINEPREFIX=$1" "${files[@]}")
  [ ${#found[@]} -gt 0 ] || return 0
  found=("${found[@]#/proc/}")
  printf '%s\n' "${found[@]%/environ}"
}

# holders_of FILE PID...: "name (pid)" of each of those processes that has FILE open.
holders_of() {
  local file=$1 p fd comm
  shift
  for p in "$@"; do
    for fd in /proc/"$p"/fd/*; do
      [ "$fd" -ef "$file" ] || continue
      read -r comm < "/proc/$p/comm" || comm=?
      echo "$comm ($p)"
      break
    done 2>/dev/null
  done
}

# wait_until SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds or SECONDS have
# passed by the clock (a count of tries stretches with the machine's load); its last status.
wait_until() {
  local limit=$1 start=${EPOCHREALTIME/[.,]/}
  shift
  until "$@"; do
    [ $((${EPOCHREALTIME/[.,]/} - start)) -lt $((limit * 1000000)) ] || return 1
    sleep 0.05
  done
}
