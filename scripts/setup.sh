#!/usr/bin/env bash
# Brings a fresh Debian machine (run as root) everything the project builds and tests with
# (Ghostscript only checks the EPS files the tests write).
# Cheap to run before every build: once everything was found, a stamp keeps the package list
# and one file of each package, and while the list is the same and those files are there,
# nothing asks the package manager again.
set -euo pipefail

here=${0%/*}
[ "$here" != "$0" ] || here=.
source "$here/common.sh"
packages=("${setup_packages[@]}")
stamp=$setup_stamp
setup_done && exit 0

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
