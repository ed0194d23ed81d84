#!/bin/sh
# Copies the icshift library's sources from the checkout this package
# folder sits in (r/icshift of the icshift repository) into src/lib: the
# public header, the layers of the library as cmake/layers.txt lists them
# (the program's own layer, app, stays out) and the version. configure
# runs it when the package is installed from a checkout, and r/install.sh
# before R CMD build, so that the source package carries its own copy.
#
#   tools/copy_library_sources.sh      (from the package folder)
set -e
root=../..
if [ ! -f "$root/include/icshift/icshift.h" ] || [ ! -f "$root/CMakeLists.txt" ]; then
  echo "copy_library_sources.sh: $(pwd)/$root is not the icshift checkout" >&2
  exit 1
fi
rm -rf src/lib
mkdir -p src/lib/include
cp -R "$root/include/icshift" src/lib/include/
sed -n 's/^project(icshift VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt" \
  > src/lib/VERSION
here=$(pwd)
# The layers of cmake/layers.txt but the program's own, app.
for layer in $(grep -E '^[a-z_]+$' "$root/cmake/layers.txt" | grep -vx app); do
  (cd "$root" && find "$layer" -type f \( -name '*.cpp' -o -name '*.h' \) \
     -exec cp --parents -t "$here/src/lib" {} +)
done
