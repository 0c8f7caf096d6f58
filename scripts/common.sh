# Shared by the project's scripts: build folders, the compiler cache, and Wine set up as
# the users' machines run it.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Parallel jobs of builds and test runs: ZEVRIN_JOBS, or every core.
jobs=${ZEVRIN_JOBS:-$(nproc 2>/dev/null || echo 2)}
if [[ ! $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "ZEVRIN_JOBS must be a number of jobs (1 or more), not \"$jobs\"" >&2
  exit 2
fi

# The cache lives outside the checkout; paths are taken relative to the checkout, so a
# clone in another folder hits the same entries.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/zevrin3-ccache}
export CCACHE_BASEDIR=$root
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
export CCACHE_NOHASHDIR=1

# configure_build NAME ARCH HOST [extra cmake args...]
configure_build() {
  local name=$1 arch=$2 host=$3
  shift 3
  local dir=$root/build/$name
  if [ ! -f "$dir/build.ninja" ]; then
    echo "configuring build/$name" >&2
    cmake -S "$root" -B "$dir" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
      -DZEVRIN_HOST_VERSION="$host" "$@" >/dev/null
  fi
}

# build NAME [TARGET...]: brings build/NAME (those targets, or all of it) up to date with
# $jobs jobs, its steps on stderr and a closing line when there was anything to do. Builds of
# one folder take turns: two ninjas in one folder spoil each other's logs.
build() {
  local name=$1
  shift
  local dir=$root/build/$name
  (
    set +e
    shopt -s lastpipe
    flock 8
    local start=$SECONDS line worked=
    ninja -C "$dir" -j "$jobs" "$@" 2>&1 | while IFS= read -r line; do
      case $line in
        "ninja: Entering directory"* | "ninja: no work to do." | *"Re-checking globbed directories...") ;;
        *) [ -n "$worked" ] || echo "building build/$name with $jobs jobs" >&2
           worked=1
           printf '%s\n' "$line" >&2 ;;
      esac
    done
    local status=${PIPESTATUS[0]}
    if [ "$status" -ne 0 ]; then
      echo "the build of build/$name failed" >&2
    elif [ -n "$worked" ]; then
      echo "built build/$name in $((SECONDS - start)) s" >&2
    fi
    exit "$status"
  ) 8>>"$dir/.zevrin-build-lock"
}

# Wine with a Japanese locale (system code page 932) and fonts that draw Japanese dialogs.
wine_env() {
  export WINEPREFIX=$1
  export WINEDEBUG=-all
  export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
  # No Gecko or Mono prompts, and a crashing test ends instead of waiting in the debugger.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
}

# Brings a prefix's services up (and makes a new prefix; Wine updates an older one itself).
# Once per prefix (and again when these settings change): fonts that draw Japanese, and
# windows that Wine does not hand to a window manager, so that a dialog closing under Xvfb
# (no window manager) does not wait two seconds for one.
wine_warm() {
  # Forcing the update (-u) every time cost 12 s of a 19 s run.sh render on a loaded machine.
  wine wineboot </dev/null >/dev/null 2>&1 || true
  local marker=$WINEPREFIX/.zevrin-settings-2
  if [ ! -f "$marker" ]; then
    local reg=$WINEPREFIX/settings.reg
    {
      echo 'REGEDIT4'
      echo
      echo '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]'
      for f in "MS UI Gothic" "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2" "MS Gothic"; do
        echo "\"$f\"=\"Noto Sans CJK JP\""
      done
      echo
      echo '[HKEY_CURRENT_USER\Software\Wine\X11 Driver]'
      echo '"Managed"="N"'
    } > "$reg"
    wine regedit "$reg" </dev/null >/dev/null 2>&1 && touch "$marker"
  fi
}

# Starts a persistent wineserver on a prefix of the caller's own, inside the caller's display;
# the caller stops it with wineserver -k. (Runs of run.sh share theirs: see wine_session.)
wine_start() {
  mkdir -p "$WINEPREFIX"
  wineserver -p
  wine_warm
}

# --- The shared Wine server of run.sh's prefix ---------------------------------------------
# Starting Wine's server, its services and a display costs seconds, so runs share one server
# per prefix, which ends $wine_idle seconds after its last run (see _wine_keep). Each run holds a
# shared lock on the prefix (fd 9) while it uses the server; the server is only ever stopped
# or replaced under the exclusive lock, that is when no run uses it. Its display is an Xvfb of
# its own that ends with it, or the desktop's display that a run asked for.
wine_idle=${ZEVRIN_WINE_IDLE:-300}
if [[ ! $wine_idle =~ ^[1-9][0-9]*$ ]]; then
  echo "ZEVRIN_WINE_IDLE must be a number of seconds (1 or more), not \"$wine_idle\"" >&2
  exit 2
fi


# A running process's start time (clock ticks since boot), to tell it from a later one with its
# pid. A process that has ended but is not reaped yet (a zombie) still has its pid, name and
# start time, so it counts as ended here.
_proc_start() {
  local stat
  read -r stat 2>/dev/null < "/proc/$1/stat" || return 1
  stat=${stat##*) }
  local fields=($stat)
  [[ ${fields[0]} != [ZX] ]] || return 1
  echo "${fields[19]}"
}

# The prefix's .zevrin-server names its server and display: pid, start time, display, and the
# pid of the server's own Xvfb or -.
# Whether that server runs, serving display WANT ("" for an Xvfb of its own);
# sets wine_server (pid and start time) and DISPLAY from it.
_wine_server_ok() {
  local want=$1 pid start display xvfb comm
  read -r pid start display xvfb 2>/dev/null < "$WINEPREFIX/.zevrin-server" || return 1
  [ "$(_proc_start "$pid")" = "$start" ] || return 1
  read -r comm 2>/dev/null < "/proc/$pid/comm" && [[ $comm == wineserver* ]] || return 1
  if [ -z "$want" ]; then
    [ "$xvfb" != - ] && _proc_start "$xvfb" >/dev/null && read -r comm 2>/dev/null < "/proc/$xvfb/comm" &&
      [ "$comm" = Xvfb ] || return 1
  else
    [ "$xvfb" = - ] && [ "$display" = "$want" ] || return 1
  fi
  wine_server="$pid $start"
  export DISPLAY=$display
}

# The pid of the wineserver that serves this prefix, if one runs: it works in a folder named
# after the prefix's device and inode. With WAIT, also one still on its way there: `wineserver
# -p` can return before the server it started has moved into that folder.
_wine_server_pid() {
  local wait=${1:-} dir="server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")"
  local p comm cwd tries=0 starting
  while :; do
    starting=
    for p in /proc/[0-9]*; do
      read -r comm 2>/dev/null < "$p/comm" && [[ $comm == wineserver* ]] || continue
      _proc_start "${p#/proc/}" >/dev/null || continue
      cwd=$(readlink "$p/cwd" 2>/dev/null) || continue
      [[ $cwd == */"$dir" ]] && { echo "${p#/proc/}"; return 0; }
      [[ $cwd == */server-* ]] || starting=1
    done
    # A quiet machine needs a few milliseconds; a busy one gets ten seconds.
    [ -n "$wait" ] && [ -n "$starting" ] && [ $((tries += 1)) -le 500 ] || return 1
    sleep 0.02
  done
}

# Starts the server (the caller holds the exclusive lock, so no run uses a server still there).
_wine_server_start() {
  local want=$1 pid
  if pid=$(_wine_server_pid); then
    local state_pid
    if read -r state_pid _ 2>/dev/null < "$WINEPREFIX/.zevrin-server" && [ "$state_pid" = "$pid" ]; then
      wineserver -k 9>&- || true
    else
      echo "waiting for the Wine server that something else started on $WINEPREFIX to end" \
           "(WINEPREFIX=$WINEPREFIX wineserver -k stops it)" >&2
    fi
    wineserver -w 9>&- || true
  fi
  rm -f "$WINEPREFIX/.zevrin-server"

  local display=$want xvfb=-
  if [ -z "$want" ]; then
    # Xvfb picks a free display itself and writes its number once it takes clients.
    local numfile=$WINEPREFIX/.zevrin-display.$$
    rm -f "$numfile"
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numfile" \
      </dev/null >/dev/null 2>&1 8>&- 9>&- &
    xvfb=$!
    until [ -s "$numfile" ]; do
      kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; rm -f "$numfile"; return 1; }
      sleep 0.02
    done
    display=:$(< "$numfile")
    rm -f "$numfile"
  fi
  export DISPLAY=$display
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "setting up Wine in $WINEPREFIX (once; this takes a while)" >&2
  fi
  # The server detaches itself once it takes clients.
  wineserver -p"$wine_idle" </dev/null >/dev/null 2>&1 8>&- 9>&- || {
    echo "Wine's server did not start on $WINEPREFIX" >&2
    [ "$xvfb" = - ] || kill "$xvfb"
    return 1
  }
  pid=$(_wine_server_pid wait) || {
    echo "Wine's server on $WINEPREFIX ended at once" >&2
    # Whatever did start must not stay behind unrecorded: later runs would wait for it.
    wineserver -k 9>&- 2>/dev/null
    [ "$xvfb" = - ] || kill "$xvfb"
    return 1
  }
  # The display of its own goes with it.
  if [ "$xvfb" != - ]; then
    setsid bash -c 'tail --pid="$1" -f /dev/null; kill "$2"' - "$pid" "$xvfb" \
      </dev/null >/dev/null 2>&1 8>&- 9>&- &
  fi
  # What Wine starts for the server's programs (its services, the desktop's process) lives as
  # long as the server, in sessions of its own: ending the run that started the server (Ctrl-C,
  # its process group killed) must not end them and make every later run start them again.
  setsid -w bash -c "$(declare -f wine_warm); wine_warm" </dev/null >/dev/null 2>&1 8>&- 9>&-
  local start
  start=$(_proc_start "$pid")
  echo "$pid $start $display $xvfb" > "$WINEPREFIX/.zevrin-server"
  if [ -n "${wine_keeper:-}" ] && [ -f "$wine_keeper" ]; then
    setsid bash -c "$(declare -f _wine_keep); _wine_keep \"\$@\"" - \
      "$wine_keeper" "$pid" "$start" "$wine_idle" </dev/null >/dev/null 2>&1 8>&- 9>&- &
  fi
}

# _wine_keep KEEPER SERVER START IDLE, in a session of its own: Wine closes its desktop a second
# after the last program on it ends, and the next program waits about 0.4 s for a new one, so
# the keeper program holds it open. Once no run has used the server for IDLE seconds (each
# touches the lock file when it ends), it ends the keeper and the server, under the exclusive
# lock, so no run is using or starting it. It ends by itself when the server is stopped.
_wine_keep() {
  local keeper=$1 server="$2 $3" idle=$4 lock=$WINEPREFIX/.zevrin-lock now used pid start
  wine "$keeper" &
  local kpid=$!
  exec 9>>"$lock"
  while sleep 2; do
    kill -0 "$kpid" 2>/dev/null || return 0
    printf -v now '%(%s)T' -1
    used=$(stat -c %Y "$lock") || return 0
    [ $((now - used)) -ge "$idle" ] && flock -n -x 9 || continue
    if read -r pid start _ 2>/dev/null < "$WINEPREFIX/.zevrin-server" && [ "$pid $start" = "$server" ]; then
      rm -f "$WINEPREFIX/.zevrin-server"
      kill "$kpid"
      wineserver -k
      wineserver -w
    fi
    return 0
  done
}

# wine_session [DISPLAY]: makes this prefix's shared server ready with display DISPLAY (or an
# Xvfb of its own) and holds it, through fd 9, until the calling script ends.
wine_session() {
  local want=${1:-} told_start= told_move=
  mkdir -p "$WINEPREFIX"
  exec 9>>"$WINEPREFIX/.zevrin-lock"
  while :; do
    if ! flock -n -s 9; then
      [ -n "$told_start" ] || echo "waiting for another run to start Wine's server on $WINEPREFIX" >&2
      told_start=1
      flock -s 9
    fi
    _wine_server_ok "$want" && return 0
    flock -u 9
    if ! flock -n -x 9; then
      [ -n "$told_move" ] || echo "waiting for the runs on Wine's server on $WINEPREFIX to end:" \
        "this run needs it on ${want:+display }${want:-a display of its own}" >&2
      told_move=1
      flock -x 9
    fi
    if ! _wine_server_ok "$want"; then
      # From the root: what starts here (the server, its display, services and keeper) outlives
      # the run and must not hold the run's folder (a removable disk could not be unmounted).
      (cd / && _wine_server_start "$want") || { flock -u 9; return 1; }
    fi
    # Going from exclusive to shared is not atomic: the loop looks again.
    flock -u 9
  done
}

# wine_session_run ZHOST ARGS...: runs zhost on the session's server. A zhost whose server was
# stopped under it (from outside) ends with 0 having done nothing, so zhost leaves its exit
# code in a file when it ends by itself: without that file the run fails.
wine_session_run() {
  local status=0 code= name=${1##*/}
  local status_file=$WINEPREFIX/.zevrin-status.$$
  rm -f "$status_file"
  ZHOST_STATUS_FILE="Z:${status_file//\//\\}" wine "$@" 9>&- || status=$?
  # The server's idle time counts from here.
  touch "$WINEPREFIX/.zevrin-lock"
  read -r code 2>/dev/null < "$status_file"
  rm -f "$status_file"
  if [ -z "$code" ]; then
    local pid start why="it crashed, or its Wine server was stopped"
    read -r pid start <<< "$wine_server"
    if [ "$status" -gt 128 ]; then
      why="signal $((status - 128)) ended it"
    elif [ "$(_proc_start "$pid")" != "$start" ] || ! kill -0 "$pid" 2>/dev/null; then
      why="Wine's server on $WINEPREFIX was stopped during the run"
    fi
    echo "$name did not end by itself: $why" >&2
    [ "$status" -ne 0 ] || status=1
  fi
  return "$status"
}
