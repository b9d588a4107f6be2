"""Failures as Python exceptions with the command line's words; nothing a
caller passes crashes the interpreter."""
import errno
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import zarn
from conftest import BUILD, run_cli


@pytest.fixture
def small():
    return zarn.Image.from_array(np.zeros((8, 8, 4), np.uint16))


@pytest.mark.parametrize("call, words", [
    (lambda im: zarn.ops.blur(im, radius=-3), ["blur", "radius=-3"]),
    (lambda im: zarn.ops.blur(im, radius="abc"), ["blur", "radius=abc"]),
    (lambda im: zarn.ops.fill_box(im, color="zz"), ["fill-box", "color=zz"]),
    (lambda im: zarn.ops.koch_line(im, depth=13), ["koch-line", "depth=13"]),
    (lambda im: zarn.ops.convolve(im, kernel=[1, 2]), ["convolve", "kernel=1,2"]),
    (lambda im: zarn.ops.star(im, radius=10**12), ["star", "radius=1000000000000"]),
])
def test_bad_values_raise_the_command_lines_message(call, words, small, tmp_path):
    source = tmp_path / "in.png"
    zarn.write(small, str(source))
    code, err = run_cli("apply", *words, str(source), str(tmp_path / "out.png"))
    assert code == 2
    with pytest.raises(ValueError) as raised:
        call(small)
    assert "zarn: " + str(raised.value) == err.splitlines()[0]


def test_unknown_keyword_is_a_type_error(small):
    with pytest.raises(TypeError, match="blur\\(\\) got an unexpected keyword argument 'radios'"):
        zarn.ops.blur(small, radios=3)


def test_refusals_are_zarn_errors(small):
    with pytest.raises(zarn.Error, match="^saturation: id=3: the image has no object-id channel$") as raised:
        zarn.ops.saturation(small, id=3)
    assert isinstance(raised.value, RuntimeError)


@pytest.mark.parametrize("path, code", [("/nonexistent/x.png", errno.ENOENT), ("/", errno.EISDIR)])
def test_files_raise_os_errors(path, code):
    with pytest.raises(OSError) as raised:
        zarn.read(path)
    assert (raised.value.errno, raised.value.filename) == (code, path)


def test_unwritable_folder_and_unknown_type(small, tmp_path):
    with pytest.raises(OSError) as raised:
        zarn.write(small, "/nonexistent/folder/out.png")
    assert raised.value.errno == errno.ENOENT
    with pytest.raises(ValueError, match="out.jpg: "):
        zarn.write(small, str(tmp_path / "out.jpg"))
    assert not os.path.exists(tmp_path / "out.jpg")


def test_damaged_file_is_a_zarn_error(tmp_path):
    bad = tmp_path / "bad.png"
    bad.write_bytes(b"\x89PNG\r\n\x1a\n" + b"\0" * 20)
    code, err = run_cli("apply", "blur", str(bad), str(tmp_path / "o.png"))
    with pytest.raises(zarn.Error) as raised:
        zarn.read(str(bad))
    assert "zarn: " + str(raised.value) == err.splitlines()[0]


@pytest.mark.parametrize("array, error", [
    (np.zeros((4, 4, 4), np.int32), TypeError),
    (np.zeros((4, 4, 2), np.uint16), ValueError),
    (np.zeros((4, 4), np.uint16), ValueError),
    (np.zeros((0, 4, 4), np.uint16), ValueError),
    (np.zeros((4, 4, 4), np.complex64), TypeError),
    ("not an array", TypeError),
])
def test_from_array_refuses_what_it_cannot_take(array, error):
    with pytest.raises(error):
        zarn.Image.from_array(array)


def test_out_must_match(small):
    with pytest.raises(ValueError, match="out must have the input's size and channels"):
        zarn.ops.blur(small, out=zarn.Image.from_array(np.zeros((4, 4, 4), np.uint16)))
    with pytest.raises(TypeError, match="blur: out must be a zarn.Image"):
        zarn.ops.blur(small, out=np.zeros((8, 8, 4), np.uint16))


def test_a_raising_callback_stops_at_its_row_and_changes_nothing():
    rgba = np.random.default_rng(1).integers(0, 65535, (40, 30, 4), dtype=np.uint16)
    image = zarn.Image.from_array(rgba)
    target = zarn.Image.from_array(rgba)
    rows = []

    class Stop(Exception):
        pass

    def progress(done, total):
        rows.append(done)
        if done == 5:
            raise Stop()

    with pytest.raises(Stop):
        zarn.ops.blur(image, radius=2, progress=progress, out=target)
    assert rows == [1, 2, 3, 4, 5]
    assert np.array_equal(image.pixels, rgba) and np.array_equal(target.pixels, rgba)


def run_python(code):
    env = dict(os.environ, PYTHONPATH=BUILD)
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          env=env, timeout=120)


def test_ctrl_c_stops_an_operation():
    done = run_python("""
        import os, signal, threading, time, numpy as np, zarn
        image = zarn.Image.from_array(np.zeros((2000, 2000, 4), np.uint16))
        threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
        start = time.monotonic()
        try:
            zarn.ops.mandelbrot(image, iterations=100000, x0=-0.8, x1=-0.7, y0=0.0, y1=0.1)
            print("finished")
        except KeyboardInterrupt:
            print("interrupted", (image.pixels == 0).all())
    """)
    assert done.stdout.strip() == "interrupted True", done.stderr


def test_memory_runs_short():
    done = run_python("""
        import resource, numpy as np, zarn
        image = zarn.Image.from_array(np.zeros((3000, 3000, 4), np.uint16))
        used = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
        resource.setrlimit(resource.RLIMIT_AS, (used + (64 << 20), resource.RLIM_INFINITY))
        try:
            zarn.ops.blur(image, radius=4)
            print("done")
        except MemoryError as e:
            print("MemoryError", e)
    """)
    assert done.stdout.startswith("MemoryError not enough memory"), done.stdout + done.stderr
