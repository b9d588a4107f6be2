"""Every catalogue operation from Python equals `zarn apply` on the same
file, byte for byte: a new operation joins this table by being registered."""
import os

import pytest

import zarn
from conftest import SCENE, run_cli

CATALOGUE = zarn.ops.catalogue()


def kwargs_of(words):
    out = {}
    for word in words:
        key, _, value = word.partition("=")
        out[zarn._python_name(key)] = value
    return out


@pytest.mark.parametrize("kind", ["png", "exr"])
@pytest.mark.parametrize("op", CATALOGUE, ids=[op["name"] for op in CATALOGUE])
def test_operation_equals_command_line(op, kind, samples, tmp_path):
    source = samples[kind]
    cli_out = tmp_path / ("cli." + kind)
    py_out = tmp_path / ("py." + kind)
    scene = ["--scene", SCENE, "--frame", "3"] if op["needs_scene"] else []
    code, err = run_cli("apply", *scene, op["name"], *op["gallery"], source, str(cli_out))
    extra = {"scene": SCENE, "frame": 3} if op["needs_scene"] else {}
    function = getattr(zarn.ops, zarn._python_name(op["name"]))
    if code != 0:
        # Refused on this file (no depth in a PNG): the same words as a zarn.Error.
        assert code == 1 and err.startswith("zarn: ")
        with pytest.raises(zarn.Error) as refused:
            function(zarn.read(source), **kwargs_of(op["gallery"]), **extra)
        assert str(refused.value) == err[len("zarn: "):].rstrip("\n")
        return
    result = function(zarn.read(source), **kwargs_of(op["gallery"]), **extra)
    zarn.write(result, str(py_out))
    assert py_out.read_bytes() == cli_out.read_bytes()


def test_catalogue_as_data():
    names = [op["name"] for op in CATALOGUE]
    code, _ = run_cli("apply", "--list")
    assert code == 0
    assert len(names) == len(set(names))
    blur = next(op for op in CATALOGUE if op["name"] == "blur")
    assert blur["family"] and blur["summary"]
    radius = blur["params"][0]
    assert (radius["name"], radius["kind"], radius["default"], radius["range"]) == ("radius", "int", "4", "at least 0")


def test_help_shows_parameters():
    doc = zarn.ops.blur.__doc__
    assert "radius: int = 4 (at least 0)" in doc
    sig = str(__import__("inspect").signature(zarn.ops.poly_spiral))
    assert sig.startswith("(image, /, *")


def test_out_writes_into_an_existing_image(samples):
    image = zarn.read(samples["png"])
    target = zarn.read(samples["png"])
    view = target.pixels
    returned = zarn.ops.blur(image, radius=3, out=target)
    assert returned is target
    expected = zarn.ops.blur(image, radius=3)
    assert (view == expected.pixels).all()
    assert (image.pixels == zarn.read(samples["png"]).pixels).all()  # input unchanged


def test_scene_as_a_dict(samples, tmp_path):
    import json
    text = open(SCENE).read()
    scene = json.loads(text[text.index("{"):])
    a = zarn.ops.node_marker(zarn.read(samples["png"]), scene=scene, frame=3)
    b = zarn.ops.node_marker(zarn.read(samples["png"]), scene=SCENE, frame=3)
    assert (a.pixels == b.pixels).all()
    assert not (a.pixels == zarn.read(samples["png"]).pixels).all()
