# Shared by ./dev package and the installer's Wine test:
#   build_installer VERSION LAUNCHER_EXE ICON_DIR OUTFILE
build_installer() {
  local version=$1 exe=$2 icons=$3 out=$4
  local here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  makensis -V2 -NOCD "-DVERSION=$version" "-DEXE=$exe" "-DICONS=$icons" "-DOUTFILE=$out" \
    "$here/windows/installer.nsi"
}
