#!/usr/bin/env bash
# Brings a fresh Debian machine (run as root) everything the project builds and tests with
# (Ghostscript only checks the EPS files the tests write).
# Cheap to run before every build: once everything was found, a stamp keeps the package list
# and one file of each package, and while the list is the same and those files are there,
# nothing asks the package manager again.
set -euo pipefail

packages=(
  cmake ninja-build ccache make
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64
  wine64 wine xvfb xauth locales fonts-noto-cjk
  libgtest-dev
  nlohmann-json3-dev libstb-dev libtinyobjloader-dev
  ghostscript
  python3
)

# Wine runs with the users' Japanese locale so that its system code page is 932.
# Bash warns when it cannot take a locale, which asks nothing of the locale tools.
have_locale() {
  [ -z "$( { LC_ALL=ja_JP.UTF-8; } 2>&1 )" ]
}

stamp=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/zevrin3/setup-done
if [ -f "$stamp" ]; then
  found=1
  {
    IFS= read -r listed || found=
    while IFS= read -r file; do
      [ -e "$file" ] || { found=; break; }
    done
  } < "$stamp"
  if [ -n "$found" ] && [ "$listed" = "${packages[*]}" ] && have_locale; then
    exit 0
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! have_locale; then
  $sudo sed -i 's/^# *ja_JP.UTF-8 UTF-8/ja_JP.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi

# One file of each package, outside its documentation where it has one (a package that is
# removed takes its files along; documentation may not be installed at all).
mkdir -p "$(dirname "$stamp")"
{
  echo "${packages[*]}"
  for p in "${packages[@]}"; do
    pick=
    while IFS= read -r file; do
      [[ $file == /* ]] && [ -f "$file" ] && [ ! -L "$file" ] || continue
      if [[ $file != /usr/share/doc/* ]]; then pick=$file; break; fi
      [ -n "$pick" ] || pick=$file
    done < <(dpkg-query -L "$p")
    [ -z "$pick" ] || echo "$pick"
  done
} > "$stamp.$$"
mv "$stamp.$$" "$stamp"
