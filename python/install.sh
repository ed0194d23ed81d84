#!/usr/bin/env bash
# Builds the Python module icshift from this checkout for the system
# python3 (/usr/bin/python3) and installs it: into the folder TARGET when
# given (then use it with PYTHONPATH=TARGET), else into that python3's
# site folder for local packages (/usr/local/lib/python3.X/dist-packages).
# Needs cmake, g++, python3-dev, pybind11-dev, python3-numpy and
# python3-pandas. The build goes to python/build (ICSHIFT_PYTHON_BUILD to
# change it), with JOBS parallel jobs (default: the processors).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${ICSHIFT_PYTHON_BUILD:-$here/build}"
if [ $# -gt 1 ]; then
  echo "usage: python/install.sh [TARGET]" >&2
  exit 2
fi
if [ $# -eq 1 ]; then
  mkdir -p "$1"
  target="$(cd "$1" && pwd)"
else
  target="$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_path("platlib"))')"
fi
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPython_EXECUTABLE=/usr/bin/python3
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target _icshift
cmake --install "$build" --component python --prefix "$target"
echo "icshift for $(/usr/bin/python3 --version) installed in $target/icshift"
