#!/usr/bin/env bash
# Builds the Python module icshift from this checkout for the python3 first
# on PATH (a virtualenv's when one is active; PYTHON=... names another) and
# installs it: into the folder TARGET when given (then use it with
# PYTHONPATH=TARGET), else into that interpreter's site folder
# (sysconfig's platlib). Needs cmake, g++, python3-dev, pybind11-dev,
# python3-numpy and python3-pandas. The build goes to python/build
# (ICSHIFT_PYTHON_BUILD to change it), with JOBS parallel jobs (default:
# the processors). `pip install --no-build-isolation ./python` does the
# same the packaging way.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${ICSHIFT_PYTHON_BUILD:-$here/build}"
python="$(command -v "${PYTHON:-python3}")"
if [ $# -gt 1 ]; then
  echo "usage: python/install.sh [TARGET]" >&2
  exit 2
fi
if [ $# -eq 1 ]; then
  mkdir -p "$1"
  target="$(cd "$1" && pwd)"
else
  target="$("$python" -c 'import sysconfig; print(sysconfig.get_path("platlib"))')"
fi
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPython_EXECUTABLE="$python"
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target _icshift
cmake --install "$build" --component python --prefix "$target"
echo "icshift for $("$python" --version) installed in $target/icshift"
