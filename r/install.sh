#!/usr/bin/env bash
# Builds the R package icshift from this checkout and installs it.
#
#   r/install.sh [LIBRARY]
#
# Copies the library's C++ sources into r/icshift/src/lib
# (r/icshift/tools/copy_library_sources.sh), builds the
# source package r/build/icshift_VERSION.tar.gz with R CMD build, and
# installs it with R CMD INSTALL, into LIBRARY when given (then use it with
# library(icshift, lib.loc = LIBRARY) or R_LIBS=LIBRARY). Needs R with its
# development files and the survival package (Debian: r-base-dev,
# r-cran-survival).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
package="$here/icshift"

(cd "$package" && sh tools/copy_library_sources.sh)

# The compilers run side by side unless MAKEFLAGS says otherwise.
jobs="$(nproc)"
[ "$jobs" -le 5 ] || jobs=5
export MAKEFLAGS="${MAKEFLAGS:--j$jobs}"

mkdir -p "$here/build"
(cd "$here/build" && R CMD build --no-manual "$package")
version="$(sed -n 's/^Version: *//p' "$package/DESCRIPTION")"
tarball="$here/build/icshift_${version}.tar.gz"

if [ $# -ge 1 ]; then
  mkdir -p "$1"
  R CMD INSTALL --library="$1" "$tarball"
else
  R CMD INSTALL "$tarball"
fi
echo "built $tarball"
