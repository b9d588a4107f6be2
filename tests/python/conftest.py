"""Shared fixtures: the built package, the runner beside it, and sample
frames written by oiiotool (not by zarn)."""
import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
BUILD = os.environ.get("ZARN_PYTHON_BUILD", os.path.join(REPO, "build", "native", "python"))
sys.path.insert(0, BUILD)

import zarn  # noqa: E402

SCENE = os.path.join(REPO, "tests", "data", "demo_scene.json")


@pytest.fixture(scope="session")
def runner():
    return zarn._build.runner


def run_cli(*args):
    """zarn on the command line; (exit code, stderr)."""
    done = subprocess.run([zarn._build.runner, *args], capture_output=True, text=True)
    return done.returncode, done.stderr


@pytest.fixture(scope="session")
def samples(tmp_path_factory):
    """A 320 x 180 frame as oiiotool writes it: 16-bit RGBA PNG, and a half
    RGBA EXR with a float Z (distance) channel. Noise over a gradient, so
    every operation has something to change."""
    folder = tmp_path_factory.mktemp("samples")
    colour = ["--pattern", "fill:topleft=0.1,0.2,0.9,1:topright=0.9,0.3,0.1,1:"
              "bottomleft=0.2,0.9,0.3,1:bottomright=1,1,0.2,0.6", "320x180", "4",
              "--pattern", "noise:type=uniform:min=0:max=0.2:seed=7", "320x180", "4", "--add"]
    png = folder / "sample.png"
    subprocess.run(["oiiotool", *colour, "-d", "uint16", "-o", str(png)], check=True)
    exr = folder / "sample.exr"
    subprocess.run(["oiiotool", *colour, "-d", "half",
                    "--pattern", "noise:type=uniform:min=5:max=60:seed=3", "320x180", "1",
                    "-d", "float", "--chnames", "Z", "--chappend", "--chnames", "R,G,B,A,Z",
                    "--compression", "zip", "-o", str(exr)], check=True)
    return {"png": str(png), "exr": str(exr)}


@pytest.fixture(scope="session")
def exr_fixtures(tmp_path_factory):
    """OpenEXR files written with the OpenEXR library itself: deep, luminance
    and chroma, and every half bit pattern."""
    tool = os.path.join(os.path.dirname(BUILD), "tests", "make_exr_fixtures")
    if not os.path.exists(tool):
        pytest.skip(f"{tool} is not built (cmake --build build/native --target make_exr_fixtures)")
    folder = tmp_path_factory.mktemp("exr")
    subprocess.run([tool, str(folder)], check=True)
    return {name[:-4]: str(folder / name) for name in os.listdir(folder)}
