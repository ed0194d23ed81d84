"""Builds the module icshift for the interpreter that runs the build.

The extension icshift._icshift is compiled by CMake from python/CMakeLists.txt
over the library's sources in the checkout around this folder, for
sys.executable (so a virtualenv's interpreter gets a module of its own);
the bundled example's data go in beside it. Needs cmake, a C++20 compiler,
the interpreter's headers and pybind11 (Debian: cmake, g++, python3-dev,
pybind11-dev):

    pip install --no-build-isolation ./python
"""
import os
import pathlib
import re
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent


def version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(icshift VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    """Configures, builds and installs the CMake project into the folder
    setuptools packs."""

    def build_extension(self, ext):
        built = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        package = built.parent  # .../icshift
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("JOBS") or str(min(os.cpu_count() or 1, 6))
        subprocess.run(["cmake", "-S", str(HERE), "-B", str(build),
                        "-DCMAKE_BUILD_TYPE=Release",
                        f"-DPython_EXECUTABLE={sys.executable}"], check=True)
        subprocess.run(["cmake", "--build", str(build), "-j", jobs,
                        "--target", "_icshift"], check=True)
        subprocess.run(["cmake", "--install", str(build), "--component",
                        "python", "--prefix", str(package.parent)], check=True)


setup(
    version=version(),
    packages=["icshift"],
    ext_modules=[Extension("icshift._icshift", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
