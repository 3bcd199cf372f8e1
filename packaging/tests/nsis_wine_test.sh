#!/usr/bin/env bash
# The Windows installer under Wine: a quiet install into the prefix (files, shortcut, uninstaller
# registered), a second quiet run that replaces the executable, then a quiet uninstall.
#   nsis_wine_test.sh WINE_RUN LAUNCHER_EXE ICON_DIR WORK_DIR
set -euo pipefail
wine_run=$1 exe=$2 icons=$3 work=$4
source "$(dirname "$0")/../build-installer.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }
prefix=$(sed -nE "s/^export WINEPREFIX='(.*)'$/\1/p" "$wine_run")
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.brightwell.vexmoorlauncher'

rm -rf "$work" && mkdir -p "$work"
setup="$work/vexmoor-launcher-setup.exe"
build_installer 0.2.25 "$exe" "$icons" "$setup" >/dev/null

"$wine_run" "$setup" /S </dev/null
dir=$(find "$prefix/drive_c/users" -maxdepth 5 -type d -path '*/AppData/Local/Programs/Vexmoor Launcher' | head -1)
[ -n "$dir" ] || fail "no install folder under the prefix's user programs folder"
cmp -s "$exe" "$dir/vexmoor-launcher.exe" || fail "installed executable differs from the build's"
[ -f "$dir/uninstall.exe" ] || fail "no uninstaller"
[ -f "$dir/icon.ico" ] || fail "no icon"
find "$prefix/drive_c/users" -path '*Start Menu/Programs/Vexmoor Launcher.lnk' | grep -q . || fail "no Start-menu shortcut"
"$wine_run" reg query "$key" /v UninstallString </dev/null | tr -d '\r' | grep -q 'uninstall.exe' ||
  fail "uninstaller not registered"
"$wine_run" reg query "$key" /v DisplayVersion </dev/null | tr -d '\r' | grep -q '0.2.25' || fail "no DisplayVersion"

# A second quiet run over a changed installation puts the build's executable back.
printf 'not the launcher' > "$dir/vexmoor-launcher.exe"
"$wine_run" "$setup" /S </dev/null
cmp -s "$exe" "$dir/vexmoor-launcher.exe" || fail "second quiet run did not replace the executable"

# The uninstaller copies itself away and returns at once: wait for it to finish.
"$wine_run" "$dir/uninstall.exe" /S </dev/null
for _ in $(seq 1 100); do [ -e "$dir/vexmoor-launcher.exe" ] || break; sleep 0.1; done
[ ! -e "$dir/vexmoor-launcher.exe" ] || fail "uninstall left the executable"
for _ in $(seq 1 50); do "$wine_run" reg query "$key" </dev/null >/dev/null 2>&1 || break; sleep 0.1; done
! "$wine_run" reg query "$key" </dev/null >/dev/null 2>&1 || fail "uninstall left its registry key"
echo "installer: quiet install, reinstall and uninstall passed"
