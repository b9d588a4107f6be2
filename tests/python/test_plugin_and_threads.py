"""The plug-in through its exports, threads, and memory over many calls."""
import concurrent.futures
import os

import numpy as np
import pytest

import zarn
from conftest import run_cli


def test_plugin_answers_what_zarn_info_prints():
    plugin = zarn.Plugin()
    code, _ = run_cli("info")
    assert code == 0
    import subprocess
    info = subprocess.run([zarn._build.runner, "info"], capture_output=True, text=True).stdout
    assert f"description  {plugin.description}" in info
    assert f"version      {plugin.version}" in info
    [cls] = plugin.classes
    assert f"  name       {cls['name']}" in info
    assert f"  category   {cls['category']}" in info
    assert "class id   0x%08X 0x%08X" % cls["class_id"] in info


@pytest.mark.parametrize("flags, config, flop, flip", [
    ({}, None, True, False),                       # the filter's default: left-right
    ({"horizontal": False, "vertical": True}, None, False, True),
    ({"horizontal": True, "vertical": True}, None, True, True),
])
def test_filter_mirrors_in_place(flags, config, flop, flip, samples):
    image = zarn.read(samples["exr"])
    before = image.pixels.copy()
    depth = image.depth.copy()
    flt = zarn.Plugin().create(**flags)
    assert flt.render(image) == 1
    expected, expected_depth = before, depth
    if flop:
        expected, expected_depth = expected[:, ::-1], expected_depth[:, ::-1]
    if flip:
        expected, expected_depth = expected[::-1], expected_depth[::-1]
    assert np.array_equal(image.pixels, expected)
    assert np.array_equal(image.depth, expected_depth)  # Z moves with its pixel


def test_filter_render_equals_zarn_run(samples, tmp_path):
    image = zarn.read(samples["exr"])
    zarn.Plugin().create(vertical=True).render(image)
    zarn.write(image, str(tmp_path / "py.exr"))
    assert run_cli("run", samples["exr"], str(tmp_path / "cli.exr"), "--vertical", "on")[0] == 0
    assert (tmp_path / "py.exr").read_bytes() == (tmp_path / "cli.exr").read_bytes()


def test_configuration_bytes():
    plugin = zarn.Plugin()
    saved = plugin.create(horizontal=False, vertical=True).save_config()
    assert len(saved) == 12
    assert saved[4:12] == bytes([0, 0, 0, 0, 1, 0, 0, 0])
    assert plugin.create(config=saved).save_config() == saved
    with pytest.raises(ValueError, match="a configuration is 12 bytes, not 3"):
        plugin.create(config=b"abc")


def test_missing_plugin_is_an_os_error(tmp_path):
    with pytest.raises(OSError) as raised:
        zarn.Plugin(tmp_path / "ZARN.FLT")
    assert raised.value.filename == str(tmp_path / "ZARN.FLT")
    not_a_module = tmp_path / "fake.flt"
    not_a_module.write_bytes(b"not a module")
    with pytest.raises(zarn.Error, match="fake.flt"):
        zarn.Plugin(not_a_module)


def test_two_threads_give_the_results_of_one_after_another():
    rng = np.random.default_rng(5)
    frames = [zarn.Image.from_array(rng.integers(0, 65535, (300, 400, 4), dtype=np.uint16)) for _ in range(4)]

    def work(image):
        return zarn.ops.sparkle(zarn.ops.blur(image, radius=6), threshold=200).pixels.copy()

    alone = [work(f) for f in frames]
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        together = list(pool.map(work, frames + frames))
    for i, result in enumerate(together):
        assert np.array_equal(result, alone[i % 4])


def test_one_image_shared_by_threads_that_write_into_it():
    rng = np.random.default_rng(6)
    source = zarn.Image.from_array(rng.integers(0, 65535, (200, 200, 4), dtype=np.uint16))
    shared = source.copy()
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        list(pool.map(lambda r: zarn.ops.blur(source, radius=r, out=shared), [1, 2, 3, 4] * 4))
    assert any(np.array_equal(shared.pixels, zarn.ops.blur(source, radius=r).pixels) for r in (1, 2, 3, 4))


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_no_leak_over_many_cycles(tmp_path):
    rgba = np.random.default_rng(2).integers(0, 65535, (256, 256, 4), dtype=np.uint16)
    path = str(tmp_path / "cycle.png")
    zarn.write(zarn.Image.from_array(rgba), path)

    def cycle():
        image = zarn.read(path)
        _ = image.pixels.sum()
        zarn.write(zarn.ops.blur(image, radius=3), path)

    for _ in range(200):
        cycle()
    settled = resident_bytes()
    for _ in range(2000):
        cycle()
    assert resident_bytes() <= settled * 1.05


def test_run_returns_each_frames_result(samples, tmp_path):
    import shutil
    src = tmp_path / "in"
    src.mkdir()
    for n in (1, 2, 3):
        shutil.copy(samples["png"], src / f"f.{n:04d}.png")
    (src / "f.0004.png").write_bytes(b"\x89PNG\r\n\x1a\n damaged")
    results = zarn.run(str(src / "f.%04d.png"), str(tmp_path / "py" / "f.%04d.png"), jobs=2, vertical=True)
    by_frame = {r["frame"]: r for r in results}
    assert sorted(by_frame) == [1, 2, 3, 4]
    assert [by_frame[n]["status"] for n in (1, 2, 3, 4)] == ["done", "done", "done", "failed"]
    assert by_frame[4]["error"] and by_frame[4]["input"].endswith("f.0004.png")
    code, _ = run_cli("run", str(src / "f.%04d.png"), str(tmp_path / "cli" / "f.%04d.png"), "--vertical", "on",
                      "--frames", "1-3")
    assert code == 0
    for n in (1, 2, 3):
        assert (tmp_path / "py" / f"f.{n:04d}.png").read_bytes() == (tmp_path / "cli" / f"f.{n:04d}.png").read_bytes()
    again = zarn.run(str(src / "f.%04d.png"), str(tmp_path / "py" / "f.%04d.png"), frames="1-3", resume=True)
    assert sorted(r["status"] for r in again) == ["skipped"] * 3
    with pytest.raises(ValueError, match="frames: 'soon' is not a frame list"):
        zarn.run(str(src / "f.%04d.png"), str(tmp_path / "x.%04d.png"), frames="soon")
