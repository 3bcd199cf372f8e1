#!/bin/sh
# Keys and signatures made by minisign for the Windows tests, which cannot run the tool under Wine:
#   make_fixtures.sh OUT_DIR INSTALLER
set -eu
out=$1 installer=$2
mkdir -p "$out"
cd "$out"
minisign -G -W -f -p release.pub -s release.key </dev/null >/dev/null
minisign -G -W -f -p other.pub -s other.key </dev/null >/dev/null
cp "$installer" installer.exe
minisign -S -s release.key -m installer.exe -x installer.ED.minisig -t "version:0.3.0 platform:windows-x86_64 file:setup.exe" </dev/null >/dev/null
minisign -S -l -s release.key -m installer.exe -x installer.Ed.minisig -t "version:0.3.0 platform:windows-x86_64 file:setup.exe" </dev/null >/dev/null
minisign -S -s other.key -m installer.exe -x installer.other.minisig -t "version:0.3.0 platform:windows-x86_64 file:setup.exe" </dev/null >/dev/null
