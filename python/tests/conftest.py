"""The program and the bundled example the module is compared with."""
import json
import os
import pathlib
import shutil
import subprocess

import pandas as pd
import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = ROOT / "examples" / "breast-cosmesis" / "data1.txt"


def _program():
    given = os.environ.get("ICSHIFT_CLI")
    if given:
        return pathlib.Path(given)
    for candidate in (ROOT / "build" / "icshift",
                      ROOT / "python" / "build" / "icshift" / "icshift"):
        if candidate.exists():
            return candidate
    return None


@pytest.fixture(scope="session")
def program():
    """Runs the program in a folder of its own on a data1.txt; returns the
    completed process and the folder."""
    path = _program()
    if path is None:
        pytest.fail("no icshift program to compare with: build it "
                    "(cmake --build build) or set ICSHIFT_CLI")
    assert path.exists(), f"ICSHIFT_CLI={path} does not exist"

    def run(folder, *options, data=EXAMPLE):
        folder.mkdir(parents=True, exist_ok=True)
        if isinstance(data, str):
            (folder / "data1.txt").write_text(data)
        else:
            shutil.copyfile(data, folder / "data1.txt")
        done = subprocess.run([str(path), "-C", str(folder), *options],
                              capture_output=True, text=True, check=False)
        return done
    return run


@pytest.fixture(scope="session")
def example_outputs(program, tmp_path_factory):
    """The program's JSON summary and curves of the bundled example."""
    folder = tmp_path_factory.mktemp("example")
    done = program(folder, "--json", "summary.json", "--curves", "curves.csv")
    assert done.returncode == 0, done.stderr
    summary = json.loads((folder / "summary.json").read_text())
    curves = pd.read_csv(folder / "curves.csv", float_precision="round_trip")
    return summary, curves
