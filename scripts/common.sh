# Shared by the project's scripts: build folders, the compiler cache, and Wine set up as
# the users' machines run it.

# (No dirname: every run sources this file, and on a loaded machine each program started costs.)
root=${BASH_SOURCE[0]%/*}
[ "$root" != "${BASH_SOURCE[0]}" ] || root=.
root=$(cd "$root/.." && pwd)

# Parallel jobs of builds and test runs: ZEVRIN_JOBS, or every core (counted by count_jobs
# where it is needed: every run sources this file).
jobs=${ZEVRIN_JOBS:-}
if [ -n "$jobs" ] && [[ ! $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "ZEVRIN_JOBS must be a number of jobs (1 or more), not \"$jobs\"" >&2
  exit 2
fi
count_jobs() {
  [ -n "$jobs" ] || jobs=$(nproc 2>/dev/null || echo 2)
}

# Without HOME (a service's or a job's environment may lack it), the user's home folder as the
# password file gives it (bash's own ~ looks it up: no program started); without one there
# either, the run says what it needs.
if [ -z "${HOME:-}" ]; then
  unset HOME
  HOME=~
  if [[ $HOME != /* ]] || [ ! -d "$HOME" ]; then
    [[ $HOME == /* ]] || HOME="none"
    echo "HOME is not set, and the home folder the password file gives this user ($HOME) is not" \
      "a folder: set HOME to a folder of your own (the compiler cache and Wine keep files there)" >&2
    exit 2
  fi
  export HOME
fi

# The cache lives outside the checkout; paths are taken relative to the checkout, so a
# clone in another folder hits the same entries.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/zevrin3-ccache}
export CCACHE_BASEDIR=$root
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
export CCACHE_NOHASHDIR=1
# Each target's precompiled system headers (see CMakeLists.txt): without these the cache
# compiles every unit that reads one anew.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}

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
  count_jobs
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

# What setup.sh installs, and the stamp it leaves once everything was found: the package list
# and one file of each package.
setup_packages=(
  cmake ninja-build ccache make
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64
  wine64 wine xvfb xauth locales fonts-noto-cjk
  libgtest-dev
  nlohmann-json3-dev libstb-dev libtinyobjloader-dev
  ghostscript
  python3
  gcc libc6-dev acl attr
)
setup_stamp=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/zevrin3/setup-done

# Wine runs with the users' Japanese locale so that its system code page is 932. Whether the
# locale is there, asked of bash itself (no program started): it names a weekday in Japanese
# only with the locale.
have_locale() {
  local LC_ALL=C c j
  printf -v c '%(%a)T' 0
  { LC_ALL=ja_JP.UTF-8; } 2>/dev/null
  printf -v j '%(%a)T' 0
  [ "$c" != "$j" ]
}

# Whether everything setup.sh found last time is still there: while the list is the same and
# those files are there, nothing asks the package manager again. Run by every run, in this
# shell: a script of its own cost a start of bash each time.
setup_done() {
  local listed file
  [ -f "$setup_stamp" ] || return 1
  {
    IFS= read -r listed && [ "$listed" = "${setup_packages[*]}" ] || return 1
    while IFS= read -r file; do
      [ -e "$file" ] || return 1
    done
  } < "$setup_stamp"
  have_locale
}

# Wine runs with a Japanese locale (system code page 932) and fonts that draw Japanese dialogs.
# The scripts start Wine's programs with it themselves (env LANG=... wine ...): in the scripts'
# own shell it turned bash's messages Japanese, and before the set-up had made it bash warned
# that it could not set it.
wine_locale=ja_JP.UTF-8
# wine_env PREFIX [--locale-apart]: the caller's Wine settings; the locale too, for a caller that
# starts Wine's programs itself, unless --locale-apart.
wine_env() {
  export WINEPREFIX=$1
  export WINEDEBUG=-all
  [ "${2:-}" = --locale-apart ] || export LANG=$wine_locale LC_ALL=$wine_locale
  # No Gecko or Mono prompts, and a crashing test ends instead of waiting in the debugger.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
  # Debian's wine is a shell script that picks the 64-bit loader when no 32-bit one is installed:
  # the runs call the loader themselves and spare a shell each.
  wine_loader=wine
  if [ -x /usr/lib/wine/wine64 ] && [ ! -e /usr/lib/wine/wine ]; then
    wine_loader=/usr/lib/wine/wine64
    export WINELOADER=$wine_loader
  fi
}

# Brings a prefix's services up (and makes a new prefix; Wine updates an older one itself).
# Once per prefix (and again when these settings change, with wine_settings named anew): fonts
# that draw Japanese; windows that Wine does not hand to a window manager, so that a dialog
# closing under Xvfb (no window manager) does not wait two seconds for one; and no game
# controllers through SDL, whose driver looks for them a hundred times a second (a tenth of a
# core for as long as the server runs, where SDL is installed).
wine_settings=.zevrin-settings-3
wine_warm() {
  # Forcing the update (-u) every time cost 12 s of a 19 s run.sh render on a loaded machine.
  env LANG="$wine_locale" LC_ALL="$wine_locale" wine wineboot </dev/null >/dev/null 2>&1 || true
  local marker=$WINEPREFIX/$wine_settings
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
      echo
      echo '[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\winebus]'
      echo '"Enable SDL"=dword:00000000'
    } > "$reg"
    env LANG="$wine_locale" LC_ALL="$wine_locale" wine regedit "$reg" </dev/null >/dev/null 2>&1 && touch "$marker"
  fi
}

# Whether the prefix lacks the settings: Wine's services read some only when they start, so a
# prefix is made and given them on a server that ends once that is done, before the server
# that its programs use starts.
wine_unsettled() {
  [ ! -f "$WINEPREFIX/$wine_settings" ]
}

# Whether Wine will update the prefix when a program starts: its stamp is not that of this Wine's
# wine.inf (where that is found).
wine_outdated() {
  local inf stamp
  for inf in /usr/share/wine/wine.inf /usr/local/share/wine/wine.inf ""; do
    [ -z "$inf" ] || [ ! -f "$inf" ] || break
  done
  [ -n "$inf" ] || return 1
  stamp=$(cat "$WINEPREFIX/.update-timestamp" 2>/dev/null) || return 0
  [ "$stamp" != disable ] && [ "$stamp" != "$(stat -c %Y "$inf")" ]
}

# The prefix made, updated and given the settings, on a server that then ends (which saves the
# registry): so copies of it (wine_copy) start settled too.
wine_settle() {
  mkdir -p "$WINEPREFIX"
  if wine_unsettled || wine_outdated; then
    wine_warm
    wineserver -w
  fi
}

# Starts a persistent wineserver on a prefix of the caller's own, inside the caller's display;
# the caller stops it with wineserver -k. (Runs of run.sh share theirs: see wine_session.)
# The prefixes of the tests and probes lie in their build's folder, whose zhost_desktop.exe then
# holds Wine's desktop open for the server's life: else it closes a second after the last
# program on it ends, and the program that starts it again hands it its own output, which stays
# open while any program uses that desktop (ctest waits for the end of a test program's output:
# a 20 s program took 200 s).
wine_start() {
  wine_settle
  wineserver -p
  # (Before the warming, whose desktop it then holds: no program comes between.)
  local keeper=${WINEPREFIX%/*}/bin/zhost_desktop.exe
  if [ -f "$keeper" ]; then
    (cd / && exec env LANG="$wine_locale" LC_ALL="$wine_locale" "$wine_loader" "$keeper" </dev/null >/dev/null 2>&1 8>&- 9>&-) &
  fi
  wine_warm
}

# wine_copy FROM TO: TO made anew as a prefix like FROM (settled, its server down), for tests that
# must not share FROM's folders: Wine's system folders linked (it only reads them; 700 MB), the
# rest copied, without the temporary files.
wine_copy() {
  local from=$1 to=$2 d
  rm -rf "$to" && mkdir -p "$to/drive_c/windows" || return 1
  tar -C "$from" --exclude=./drive_c/windows/system32 --exclude=./drive_c/windows/syswow64 \
    --exclude=./drive_c/windows/winsxs --exclude='./drive_c/users/*/Temp/*' \
    -cf - . | tar -C "$to" -xf - || return 1
  for d in system32 syswow64 winsxs; do
    [ ! -d "$from/drive_c/windows/$d" ] || cp -al "$from/drive_c/windows/$d" "$to/drive_c/windows/" || return 1
  done
}

# Wine starts a program in the Windows form of the folder it is started in; where that folder
# has none, it starts it in its own C:\windows instead, and paths relative to the user's folder
# then named files in the prefix ("wrote", exit 0). So a run from such a folder is refused before
# any work, naming it and why. No Windows form: a name with * ? " < > | \ or a control character,
# or one ending in a space or a dot (Windows drops those: another folder's name), or a path
# longer than the 256 characters Wine takes for it.
wine_folder_check() {
  local here why= LC_ALL
  # (Characters, not bytes, counted.)
  { LC_ALL=C.UTF-8; } 2>/dev/null
  here=$(pwd -P) || return 0
  if [[ $here =~ [\*\?\"\<\>\|\\] ]]; then
    why="a name in it has \"${BASH_REMATCH[0]}\", which Windows names cannot hold"
  elif [[ $here == *[$'\x01'-$'\x1f']* ]]; then
    why="a name in it has a control character, which Windows names cannot hold"
  elif [[ $here == *[\ .] || $here == *[\ .]/* ]]; then
    why="a name in it ends in a space or a dot, which Windows names drop"
  elif [ ${#here} -gt 256 ]; then
    why="its path has ${#here} characters, more than the 256 Wine takes for a program's folder"
  else
    return 0
  fi
  echo "${0##*/}: Wine cannot start zhost in this folder, $here: $why; zhost would start in" \
    "Wine's own C:\\windows, and paths relative to this folder would name files there. Run it" \
    "from another folder" >&2
  exit 1
}

# --- Interruptions -------------------------------------------------------------------------
# Ctrl-C (SIGINT), SIGTERM and a closed terminal (SIGHUP) end a run with "interrupted" and
# 128 + the signal's number, whether the signal reached the script, its process group or only
# the program it waits for, and at whatever step. Bash runs a trap only once the foreground
# command has ended, so whatever may take long runs through `step`, which waits in the
# background. What a step half did is undone by the command in interrupt_undo.
interrupted=
interrupt_undo=
_undoing=
_step=
_woken=

catch_interrupts() {
  trap '_interrupt 2' INT
  trap '_interrupt 15' TERM
  trap '_interrupt 1' HUP
}

_signalled=()

_interrupt() {
  _woken=1
  if [ -n "$_program" ]; then
    [ -n "$interrupted" ] || interrupted=$1
    _hand_interrupt
    return 0
  fi
  if [ -n "$interrupted" ]; then
    # Again: the step did not end on the first signal.
    [ -z "$_step" ] || _signal_tree KILL "$_step"
    return 0
  fi
  interrupted=$1
  [ -z "$_step" ] || _signal_tree TERM "$_step"
}

# The Windows program a run waits for (see wine_session_run): its pid, the file where it says it
# takes Ctrl-C itself, whether it watches the run's pipe (fd 7), and, once a signal was handed
# to it, the time by which it must have ended.
_program=
_program_status=
_program_pipe=
_program_deadline=
# Seconds a program has, after an interruption handed to it, to end by itself: a write's last
# step (Ctrl-C waits up to 2 s for one) or a render's threads, on a loaded machine.
_program_grace=10

# An interruption of the run reaches its program (in a session of its own, out of the terminal's
# reach) as its own Ctrl-C once it has said it takes one ("running" in its status file): then a
# file it writes is left old or whole. Before that it has written nothing, and Wine, still
# loading it, may take a Ctrl-C for its own ending, which has hung: it is killed at once. Once
# only: another signal does not cut the grace short.
# The Ctrl-C goes as a byte down the run's pipe, which zhost reads in a thread of its own, not as
# SIGINT: Wine runs its handler for that signal on whichever thread it lands, and one that landed
# while that thread was in the C library's allocator hung zhost for good (the handler starts a
# thread, which allocates). A program run without the pipe still gets SIGINT.
_hand_interrupt() {
  [ -z "$_program_deadline" ] || return 0
  # (First: a signal that comes while this runs, as a wrapper such as timeout passes the
  # group's on, then finds it done.)
  _program_deadline=$((SECONDS + _program_grace))
  local said=
  read -r said 2>/dev/null < "$_program_status"
  case $said in
    running)
      if [ -n "$_program_pipe" ]; then printf '\003' >&7 2>/dev/null || :
      else kill -s INT "$_program" 2>/dev/null || :
      fi ;;
    [0-9]*) ;;  # it has ended by itself
    *) kill -s KILL "$_program" 2>/dev/null || : ;;
  esac
}

# _signal_tree SIGNAL PID: to PID and what it started (a build's compilers, a first start's
# wineboot), the parent first so that it starts nothing more. Each is noted (with its start
# time) in _signalled, for step to wait for.
_signal_tree() {
  local f kids=() more
  ! _proc_start "$2" || _signalled+=("$2 $proc_start")
  for f in /proc/"$2"/task/*/children; do
    more=()
    read -r -a more 2>/dev/null < "$f" || [ ${#more[@]} -gt 0 ] || continue
    kids+=("${more[@]}")
  done
  # A process may end between the listing and the signal; under set -e that must not end
  # the handler.
  kill -s "$1" "$2" 2>/dev/null || :
  for f in "${kids[@]}"; do _signal_tree "$1" "$f"; done
}

# step CMD...: runs CMD (with the standard input step has: a command put in the background
# would read /dev/null) and returns its exit code; an interruption stops it, and what it
# started, at once and ends the script.
step() {
  "$@" 0<&0 &
  _step=$!
  [ -z "$interrupted" ] || _signal_tree TERM "$_step"
  local status
  while :; do
    _woken=
    wait "$_step" && status=0 || status=$?
    [ -n "$_woken" ] || break
  done
  _step=
  [ -z "$interrupted" ] || _wait_signalled
  check_interrupted
  return "$status"
}

# After an interruption, the script ends only once everything the signal was sent to has ended
# (a build's ninja or compilers ran on after the script had gone): ten seconds each, then it is
# killed.
_wait_signalled() {
  local entry pid start tries
  for entry in "${_signalled[@]}"; do
    read -r pid start <<< "$entry"
    tries=0
    while _proc_start "$pid" && [ "$proc_start" = "$start" ] && [ $((tries += 1)) -le 300 ]; do
      [ "$tries" -ne 200 ] || kill -KILL "$pid" 2>/dev/null || :
      sleep 0.05
    done
  done
  _signalled=()
}

# Ends the script as interrupted when a signal came. The undo runs once, and what it calls may
# look for an interruption itself without ending the script half way through it.
check_interrupted() {
  [ -n "$interrupted" ] && [ -z "$_undoing" ] || return 0
  trap '' INT TERM HUP
  _undoing=1
  if [ -n "$interrupt_undo" ]; then eval "$interrupt_undo"; fi
  echo "${0##*/}: interrupted" >&2
  exit $((128 + interrupted))
}

# --- The shared Wine server of run.sh's prefix ---------------------------------------------
# Starting Wine's server, its services and a display costs seconds, so runs share one server
# per prefix, which ends $wine_idle seconds after its last run (see _wine_keep). Each run holds a
# shared lock on the prefix (fd 9) while it uses the server; the server is only ever stopped
# or replaced under the exclusive lock, that is when no run uses it. Its display is an Xvfb of
# its own that ends with it; a program shown on a desktop opens its windows there itself
# (Wine's programs each open the display their DISPLAY names), so no run waits for another.
wine_idle=${ZEVRIN_WINE_IDLE:-300}
if [[ ! $wine_idle =~ ^[1-9][0-9]*$ ]]; then
  echo "ZEVRIN_WINE_IDLE must be a number of seconds (1 or more), not \"$wine_idle\"" >&2
  exit 2
fi


# A running process's start time (clock ticks since boot), in proc_start, to tell it from a
# later one with its pid. A process that has ended but is not reaped yet (a zombie) still has
# its pid, name and start time, so it counts as ended here.
_proc_start() {
  local stat fields
  proc_start=
  read -r stat 2>/dev/null < "/proc/$1/stat" || return 1
  stat=${stat##*) }
  fields=($stat)
  [[ ${fields[0]} != [ZX] ]] || return 1
  proc_start=${fields[19]}
}

# Whether process PID (of start time START) runs under the name NAME (a prefix of it).
_proc_is() {
  local comm
  _proc_start "$1" && [ "$proc_start" = "$2" ] && read -r comm 2>/dev/null < "/proc/$1/comm" &&
    [[ $comm == "$3"* ]]
}

# The prefix's .zevrin-server names its server and display: pid, start time, display, and the
# pid and start time of the server's own Xvfb.
# Whether that server runs; sets wine_server (pid and start time) and DISPLAY from it.
_wine_server_ok() {
  local pid start display xvfb xstart
  read -r pid start display xvfb xstart 2>/dev/null < "$WINEPREFIX/.zevrin-server" || return 1
  _proc_is "$pid" "$start" wineserver && [ -n "$xstart" ] && _proc_is "$xvfb" "$xstart" Xvfb || return 1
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
      _proc_start "${p#/proc/}" || continue
      cwd=$(readlink "$p/cwd" 2>/dev/null) || continue
      [[ $cwd == */"$dir" ]] && { echo "${p#/proc/}"; return 0; }
      [[ $cwd == */server-* ]] || starting=1
    done
    # A quiet machine needs a few milliseconds; a busy one gets ten seconds.
    [ -n "$wait" ] && [ -n "$starting" ] && [ $((tries += 1)) -le 500 ] || return 1
    sleep 0.02
    check_interrupted
  done
}

# _in_root CMD...: what starts here (the server, its display, services and keeper) outlives the
# run and must not hold the run's folder (a removable disk could not be unmounted).
_in_root() {
  cd / && exec "$@"
}

# wine_warm as a step, in a session of its own: what Wine starts for the server's programs
# (its services, the desktop's process) lives as long as the server, and ending the run that
# started the server (Ctrl-C, its process group killed) must not end them and make every later
# run start them again. (The redirections go inside: on step itself they would swallow its
# "interrupted".)
_wine_warm_apart() {
  step _in_root setsid -w bash -c "exec </dev/null >/dev/null 2>&1 8>&- 9>&-; wine_settings=$wine_settings wine_locale=$wine_locale; $(declare -f wine_warm); wine_warm"
}

# What a start interrupted half way leaves: nothing, since no run knows of it.
_wine_start_undo() {
  if [ -n "$_starting_server" ]; then
    wineserver -k 9>&- 2>/dev/null || :
    timeout 20 wineserver -w 9>&- 2>/dev/null || :
    # A server cut short before it took its lock is not reached by -k: found by its folder
    # (the caller holds the exclusive lock: no run uses a server here). Left running, it made
    # the next run wait for its idle time.
    local pid tries=0
    while pid=$(_wine_server_pid wait) && _proc_start "$pid" && [ $((tries += 1)) -le 3 ]; do
      _wine_stop "$pid" "$proc_start"
    done
  fi
  # The watcher that ends the display with the server goes too, and the run ends only once
  # both have: nothing of the prefix outlives a start that was undone.
  [ -z "$_starting_watch" ] || _signal_tree TERM "$_starting_watch" || :
  [ -z "$_starting_xvfb" ] || kill "$_starting_xvfb" 2>/dev/null || :
  wait $_starting_watch $_starting_xvfb 2>/dev/null || :
  rm -f "$WINEPREFIX/.zevrin-display.$$" "$WINEPREFIX/.zevrin-server-errors.$$"
}

# Wine's own programs, which run for the server and not for anyone's work, and the keeper
# program (a process's name is cut to 15 characters).
_wine_own=" services.exe winedevice.exe plugplay.exe svchost.exe rpcss.exe explorer.exe conhost.exe zhost_desktop.e "

# The programs that run on this prefix for someone, as "NAME (PID)" in wine_programs: Wine's
# processes (run by its loader) whose WINEPREFIX is this prefix, Wine's own aside.
_wine_programs() {
  local p comm exe var env id
  wine_programs=()
  id=$(stat -c '%d %i' "$WINEPREFIX" 2>/dev/null) || return 0
  for p in /proc/[0-9]*; do
    read -r comm 2>/dev/null < "$p/comm" && [[ $_wine_own != *" $comm "* ]] || continue
    exe=$(readlink "$p/exe" 2>/dev/null) && [[ ${exe##*/} == wine* && ${exe##*/} != wineserver* ]] ||
      continue
    env=
    while IFS= read -r -d '' var; do
      [[ $var != WINEPREFIX=* ]] || { env=${var#WINEPREFIX=}; break; }
    done 2>/dev/null < "$p/environ"
    [ "$env" = "$WINEPREFIX" ] || { [[ $env == /* ]] && [ "$(stat -c '%d %i' "$env" 2>/dev/null)" = "$id" ]; } ||
      continue
    _proc_start "${p#/proc/}" || continue
    wine_programs+=("$comm (${p#/proc/})")
  done
}

# _wine_unrecorded PID: a server on the prefix that no record names, left by a start cut short
# or started by a program itself (Wine's loader starts one when none runs), which nothing would
# end. One that runs nothing for anyone is stopped at once; one that does is waited for, saying
# for what, for the idle time at most from that word, and then stopped. (Counted from the start,
# a first look at the processes that took past the idle time on a loaded machine stopped a
# user's program without a word of waiting.)
_wine_unrecorded() {
  local pid=$1 start now deadline=
  _proc_start "$pid" || return 0
  start=$proc_start
  while _proc_is "$pid" "$start" wineserver; do
    _wine_programs
    if [ ${#wine_programs[@]} -eq 0 ]; then
      echo "stopping the Wine server on $WINEPREFIX that no run started: no program runs on it" >&2
      break
    fi
    printf -v now '%(%s)T' -1
    if [ -z "$deadline" ]; then
      echo "waiting for the Wine server that something else started on $WINEPREFIX" \
        "to end: it runs ${wine_programs[*]}; it is stopped in $wine_idle s" \
        "(WINEPREFIX=$WINEPREFIX wineserver -k stops it now)" >&2
      deadline=$((now + wine_idle))
    elif [ "$now" -ge "$deadline" ]; then
      echo "stopping the Wine server on $WINEPREFIX that something else started:" \
           "it still runs ${wine_programs[*]}" >&2
      break
    fi
    sleep 1
    check_interrupted
  done
  _wine_stop "$pid" "$start"
}

# xvfb_start: an Xvfb of its own, outside the run's folder and session, which picks a free
# display itself; xvfb is its pid (and _starting_xvfb, from the moment it runs, for an undo), and
# DISPLAY names it once it takes clients.
xvfb_start() {
  local numfile=$WINEPREFIX/.zevrin-display.$$
  rm -f "$numfile"
  _in_root setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numfile" \
    </dev/null >/dev/null 2>&1 8>&- 9>&- &
  xvfb=$!
  _starting_xvfb=$xvfb
  until [ -s "$numfile" ]; do
    kill -0 "$xvfb" 2>/dev/null || { check_interrupted; echo "Xvfb did not start" >&2; rm -f "$numfile"; return 1; }
    sleep 0.02
    check_interrupted
  done
  export DISPLAY=:$(< "$numfile")
  rm -f "$numfile"
}

# Starts the server (the caller holds the exclusive lock, so no run uses a server still there).
_wine_server_start() {
  local pid
  # (Waiting for one on its way: `wineserver -p` typed just before this run returns before its
  # server takes the prefix, and missed here, that server then refused ours.)
  if pid=$(_wine_server_pid wait); then
    local state_pid
    if read -r state_pid _ 2>/dev/null < "$WINEPREFIX/.zevrin-server" && [ "$state_pid" = "$pid" ]; then
      wineserver -k 9>&- || true
      step wineserver -w 9>&- || true
    else
      _wine_unrecorded "$pid"
    fi
  fi
  rm -f "$WINEPREFIX/.zevrin-server"

  _starting_server= _starting_xvfb= _starting_watch=
  interrupt_undo=_wine_start_undo
  local xvfb xstart
  xvfb_start || return 1
  _proc_start "$xvfb"
  xstart=$proc_start
  # Wine takes a new prefix for set up as soon as it starts setting it up: one cut short (Ctrl-C)
  # would lack its system files for good. A marker stands until the set-up is done, and while it
  # does, each start has Wine set the prefix up again.
  local setting_up=$WINEPREFIX/.zevrin-setting-up
  if [ ! -f "$WINEPREFIX/system.reg" ] || [ -f "$setting_up" ]; then
    echo "setting up Wine in $WINEPREFIX (once; this takes a while)" >&2
    touch "$setting_up"
    rm -f "$WINEPREFIX/.update-timestamp"
  fi
  _starting_server=1
  if wine_unsettled; then
    _wine_warm_apart
    step wineserver -w 9>&-
  fi
  # The server detaches itself once it takes clients. One that something outside the runs
  # started meanwhile (a Wine program run by hand starts one) refuses it: that one is taken
  # as a server no run started, and the start tried once more.
  local tries=0 errors=$WINEPREFIX/.zevrin-server-errors.$$
  until wineserver -p"$wine_idle" </dev/null >/dev/null 2>"$errors" 8>&- 9>&-; do
    # Ctrl-C reaches `wineserver -p` too, which then ends as if it had failed.
    check_interrupted
    if [ $((tries += 1)) -le 1 ] && pid=$(_wine_server_pid wait); then
      _wine_unrecorded "$pid"
      continue
    fi
    local said
    said=$(tr -s '\n' ' ' < "$errors" 2>/dev/null)
    said=${said% }
    echo "Wine's server did not start on $WINEPREFIX${said:+ (it said: $said)}" >&2
    _wine_start_undo
    interrupt_undo=
    return 1
  done
  rm -f "$errors"
  check_interrupted
  pid=$(_wine_server_pid wait) || {
    check_interrupted
    echo "Wine's server on $WINEPREFIX ended at once" >&2
    # Whatever did start must not stay behind unrecorded: later runs would wait for it.
    _wine_start_undo
    interrupt_undo=
    return 1
  }
  # The display of its own goes with it.
  _in_root setsid bash -c 'tail --pid="$1" -f /dev/null; kill "$2"' - "$pid" "$xvfb" \
    </dev/null >/dev/null 2>&1 8>&- 9>&- &
  _starting_watch=$!
  _wine_warm_apart
  wine_unsettled || rm -f "$setting_up"
  _proc_start "$pid"
  local start=$proc_start
  echo "$pid $start $DISPLAY $xvfb $xstart" > "$WINEPREFIX/.zevrin-server"
  interrupt_undo=
  if [ -n "${wine_keeper:-}" ] && [ -f "$wine_keeper" ]; then
    _in_root setsid bash -c "wine_locale=$wine_locale; $(declare -f _proc_start _proc_is _wine_stop _wine_keep _wine_keep_end); _wine_keep \"\$@\"" - \
      "$wine_keeper" "$pid" "$start" "$wine_idle" </dev/null >/dev/null 2>&1 8>&- 9>&- &
  fi
}

# _wine_stop PID START: stops that server and every program on it, as `wineserver -k` does
# (its SIGINT), which also works when the prefix has gone.
_wine_stop() {
  _proc_is "$1" "$2" wineserver || return 0
  kill -INT "$1" 2>/dev/null
  local tries=0
  while _proc_is "$1" "$2" wineserver; do
    [ $((tries += 1)) -ne 100 ] || kill -KILL "$1" 2>/dev/null
    sleep 0.1
  done
}

# _wine_keep KEEPER SERVER START IDLE, in a session of its own: Wine closes its desktop a second
# after the last program on it ends, and the next program waits about 0.4 s for a new one, so
# the keeper program holds it open. Once no run has used the server for IDLE seconds (each
# touches the lock file when it ends), it ends the keeper and the server, under the exclusive
# lock, so no run is using or starting it. When the prefix has gone (or was made anew), no later
# run finds this server: it ends as soon as the runs still on it have ended. It ends by itself
# when the server is stopped from outside. Whatever way it ends, the keeper program ends with it:
# left behind, it held its server, or one it started itself once that had gone, for good.
_wine_keep() {
  local keeper=$1 pid=$2 start=$3 idle=$4 lock=$WINEPREFIX/.zevrin-lock now used prefix
  _keeper_pid=
  trap _wine_keep_end EXIT
  trap exit INT TERM HUP
  _proc_is "$pid" "$start" wineserver || return 0
  env LANG="$wine_locale" LC_ALL="$wine_locale" wine "$keeper" &
  _keeper_pid=$!
  # Its looks start no program while the server is in use (they cost an idle server more than
  # Wine itself): the prefix and lock file are held open and compared with their names, it
  # waits on a pipe of its own instead of sleep, and the lock file's time is read again only
  # once the idle time since the last reading has passed (a run only makes it later).
  prefix=ok
  exec 7<"$WINEPREFIX" 2>/dev/null && exec 9>>"$lock" || { prefix=gone; exec 9</dev/null; }
  exec 6<> <(:)
  used=0
  while :; do
    read -r -t 2 -u 6 _
    _proc_is "$pid" "$start" wineserver || return 0
    if [ "$prefix" = gone ] || ! [ "$WINEPREFIX" -ef "/proc/$BASHPID/fd/7" ]; then
      prefix=gone
      flock -n -x 9 || continue
      break
    fi
    # A lock file removed (or made anew) is the one later runs use.
    [ "$lock" -ef "/proc/$BASHPID/fd/9" ] || { exec 9>>"$lock" && used=0; } || continue
    printf -v now '%(%s)T' -1
    [ $((now - used)) -ge "$idle" ] || continue
    used=$(stat -c %Y "$lock") || continue
    [ $((now - used)) -ge "$idle" ] && flock -n -x 9 || continue
    # The record goes with its server (one naming another server stays).
    local rpid rstart
    if read -r rpid rstart _ 2>/dev/null < "$WINEPREFIX/.zevrin-server" &&
       [ "$rpid $rstart" = "$pid $start" ]; then
      rm -f "$WINEPREFIX/.zevrin-server"
    fi
    break
  done
  _wine_keep_end
  _wine_stop "$pid" "$start"
}

# Ends the keeper program (ten seconds, then it is killed).
_wine_keep_end() {
  [ -n "$_keeper_pid" ] || return 0
  kill "$_keeper_pid" 2>/dev/null
  local tries=0
  while _proc_start "$_keeper_pid" && [ $((tries += 1)) -le 150 ]; do
    [ "$tries" -ne 100 ] || kill -KILL "$_keeper_pid" 2>/dev/null
    sleep 0.1
  done
  _keeper_pid=
}

# wine_session: makes this prefix's shared server ready and holds it, through fd 9, until the
# calling script ends.
wine_session() {
  local told_start= told_move=
  [ -d "$WINEPREFIX" ] || mkdir -p "$WINEPREFIX"
  exec 9>>"$WINEPREFIX/.zevrin-lock"
  while :; do
    if ! flock -n -s 9; then
      [ -n "$told_start" ] || echo "waiting for another run to start Wine's server on $WINEPREFIX" >&2
      told_start=1
      step flock -s 9
    fi
    _wine_server_ok && return 0
    flock -u 9
    if ! flock -n -x 9; then
      [ -n "$told_move" ] || echo "waiting for the runs on Wine's server on $WINEPREFIX to end:" \
        "it has to be started anew" >&2
      told_move=1
      step flock -x 9
    fi
    if ! _wine_server_ok; then
      _wine_server_start || { flock -u 9; return 1; }
    fi
    # Going from exclusive to shared is not atomic: the loop looks again.
    flock -u 9
  done
}

# wine_session_run [--display DISPLAY] PROGRAM ARGS...: runs PROGRAM on the session's server,
# on its display or on DISPLAY (a desktop's), in a session of its own: a terminal's Ctrl-C or
# closing reaches the script alone, which hands it on (see _hand_interrupt). A program whose
# server was stopped under it (from outside) ends with 0 having done nothing, and so does one
# that Wine ends for Ctrl-C, so zhost leaves its exit code in a file when it ends by itself:
# without that file the run fails.
# What no trap sees (a kill of the script or of its process group: `timeout -s KILL`, a job
# cancelled) left zhost running on, out of the group's reach: the script holds a pipe open
# (fd 7) for as long as it runs, and zhost takes the pipe's end, or a byte the script writes
# down it, as its own Ctrl-C (see host/zhost/run_watch.h). The pipe has no name: zhost opens it through /proc as the script's
# fd 7, so no end of the run leaves one behind (Wine cannot remove a named one), and no program
# the script starts gets that fd (a writer left open would hide the end).
wine_session_run() {
  local status=0 code= display=$DISPLAY
  if [ "${1:-}" = --display ]; then
    display=$2
    shift 2
  fi
  local name=${1##*/} status_file=$WINEPREFIX/.zevrin-status.$$
  [ ! -e "$status_file" ] || rm -f "$status_file"
  interrupt_undo='rm -f "$status_file"'
  # bash's own word on a program killed ("Killed" and its command line, at any later moment) is
  # left out, the run saying what happened in its own: bash names a killed job only when the
  # signal is not trapped (a trap on KILL is never run: that signal cannot reach bash itself).
  trap : KILL
  # (Where the pipe cannot be had, zhost runs as one started by hand: a pipe it could not open
  # would be taken for the run's end.)
  local pipe=
  { exec 7<> <(:); } 2>/dev/null && [ -e "/proc/$BASHPID/fd/7" ] && pipe="Z:\\proc\\$BASHPID\\fd\\7"
  DISPLAY=$display ZHOST_STATUS_FILE="Z:${status_file//\//\\}" \
    setsid env LANG="$wine_locale" LC_ALL="$wine_locale" ${pipe:+"ZHOST_RUN_PIPE=$pipe"} "$wine_loader" "$@" \
    0<&0 9>&- 7>&- &
  _program=$! _program_status=$status_file _program_pipe=$pipe _program_deadline=
  [ -z "$interrupted" ] || _hand_interrupt
  while :; do
    _woken=
    if [ -n "$_program_deadline" ]; then
      while _proc_start "$_program"; do
        if [ "$SECONDS" -ge "$_program_deadline" ]; then
          echo "$name did not end within $_program_grace s of the interruption: killed" \
            "(a file it was writing in place may be left part new)" >&2
          kill -s KILL "$_program" || :
          break
        fi
        sleep 0.1 7>&-
      done
    fi
    wait "$_program" && status=0 || status=$?
    [ -n "$_woken" ] || break
  done
  exec 7>&-
  _program= _program_pipe= _program_deadline=
  interrupt_undo=
  # The server's idle time counts from here: emptying the (empty) lock file marks it modified
  # without starting touch.
  : > "$WINEPREFIX/.zevrin-lock"
  read -r code 2>/dev/null < "$status_file"
  rm -f "$status_file"
  code=${code%$'\r'}
  [[ $code =~ ^[0-9]+$ ]] || code=
  if [ -n "$code" ]; then
    # Ended by itself: interrupted (its word said), or done before the interruption could stop it.
    # Its own code, not the loader's: a signal handed on as it ended made Wine's loader end 255
    # after "wrote".
    [ "$code" -ne 130 ] || check_interrupted
    return "$code"
  fi
  local pid start why="it crashed, or its Wine server was stopped" tries=0
  read -r pid start <<< "$wine_server"
  # A server stopped from outside ends its programs with 0 before it ends itself.
  while [ -z "$interrupted" ] && [ "$status" -eq 0 ] && _proc_is "$pid" "$start" wineserver &&
        [ $((tries += 1)) -le 60 ]; do
    sleep 0.05
  done
  if [ -n "$interrupted" ]; then
    :
  elif ! _proc_is "$pid" "$start" wineserver; then
    why="Wine's server on $WINEPREFIX was stopped during the run"
  elif [ "$status" -eq 0 ] || [ "$status" -eq 130 ]; then
    # Wine ends a program that got SIGINT (Ctrl-C) with 0.
    interrupted=2
  elif [ "$status" -eq 143 ] || [ "$status" -eq 129 ]; then
    interrupted=$((status - 128))
  elif [ "$status" -gt 128 ]; then
    why="signal $((status - 128)) ended it"
  fi
  check_interrupted
  echo "$name did not end by itself: $why" >&2
  [ "$status" -ne 0 ] || status=1
  return "$status"
}

# wine_run [--display DISPLAY] PROGRAM [ARGS...]: runs a Windows program on the shared server of
# WINEPREFIX (run.sh's prefix when unset), as wine-run.sh does.
wine_run() {
  local display=()
  if [ "${1:-}" = --display ]; then
    display=(--display "$2")
    shift 2
  fi
  wine_env "${WINEPREFIX:-$root/build/x64-2013/zhost-prefix}" --locale-apart
  # The program that holds Wine's desktop open between runs, built beside zhost.
  local dir=${1%/*}
  [ "$dir" != "$1" ] || dir=.
  [[ $dir == /* ]] || dir=$PWD/$dir
  wine_keeper=$dir/zhost_desktop.exe
  wine_session || return 1
  wine_session_run "${display[@]}" "$@"
}
