# Shared by the project's scripts: build folders, the compiler cache, and Wine set up as
# the users' machines run it.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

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
    cmake -S "$root" -B "$dir" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
      -DZEVRIN_HOST_VERSION="$host" "$@" >/dev/null
  fi
}

# Wine with a Japanese locale (system code page 932) and fonts that draw Japanese dialogs.
wine_env() {
  export WINEPREFIX=$1
  export WINEDEBUG=-all
  export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
  # No Gecko or Mono prompts, and a crashing test ends instead of waiting in the debugger.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
}

# Starts a persistent wineserver on a ready prefix; the caller stops it with wineserver -k.
wine_start() {
  mkdir -p "$WINEPREFIX"
  wineserver -p
  # A plain start brings the prefix's services up (and makes a new prefix); Wine updates an
  # older prefix itself. Forcing the update (-u) every time cost 12 s of a 19 s run.sh
  # render on a loaded machine.
  wine wineboot >/dev/null 2>&1 || true
  # Once per prefix (and again when these settings change): fonts that draw Japanese, and
  # windows that Wine does not hand to a window manager, so that a dialog closing under
  # Xvfb (no window manager) does not wait two seconds for one.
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
    wine regedit "$reg" >/dev/null 2>&1 && touch "$marker"
  fi
}
