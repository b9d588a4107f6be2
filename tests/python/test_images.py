"""Images through the runner's codecs: round trips, views without copies,
arrays from NumPy and from OpenImageIO's own module."""
import numpy as np
import pytest

import zarn
from conftest import run_cli


def mirrored_twice(source, tmp_path, suffix):
    once, twice = tmp_path / ("once" + suffix), tmp_path / ("twice" + suffix)
    assert run_cli("apply", "mirror-horizontal", source, str(once))[0] == 0
    assert run_cli("apply", "mirror-horizontal", str(once), str(twice))[0] == 0
    return twice.read_bytes()


@pytest.mark.parametrize("name", ["png", "exr", "deep-scanline", "luminance-chroma", "every-half"])
def test_read_write_keeps_what_the_runner_keeps(name, samples, exr_fixtures, tmp_path):
    source = samples.get(name) or exr_fixtures[name]
    suffix = "." + source.rsplit(".", 1)[1]
    out = tmp_path / ("py" + suffix)
    zarn.write(zarn.read(source), str(out))
    assert out.read_bytes() == mirrored_twice(source, tmp_path, suffix)


def test_views_share_the_image_memory(samples):
    image = zarn.read(samples["exr"])
    pixels = image.pixels
    assert (pixels.shape, pixels.dtype, pixels.flags.writeable) == ((180, 320, 4), np.uint16, True)
    assert not pixels.flags.owndata
    pixels[0, 0] = (1, 2, 3, 4)
    assert tuple(image.pixels[0, 0]) == (1, 2, 3, 4)
    assert image.pixels.ctypes.data == pixels.ctypes.data
    assert image.depth.dtype == np.float32 and image.depth.shape == (180, 320)
    assert image.ids is None
    del image  # the view keeps the image alive
    assert tuple(pixels[0, 0]) == (1, 2, 3, 4)


def test_depth_and_channels_of_an_exr(samples):
    import OpenImageIO as oiio
    image = zarn.read(samples["exr"])
    theirs = oiio.ImageBuf(samples["exr"]).get_pixels(oiio.FLOAT)
    # Z is distance in the file; the host holds camera z, negative in front.
    assert np.array_equal(image.depth, -theirs[:, :, 4])
    assert np.array_equal(image.channel("Z"), theirs[:, :, 4])
    assert image.channels == ["A", "B", "G", "R", "Z"]
    assert image.header["compression"] == "zip"
    assert image.header["dataWindow"] == "(0, 0) - (319, 179)"


def test_edited_pixels_reach_the_exr(samples, tmp_path):
    import OpenImageIO as oiio
    image = zarn.read(samples["exr"])
    image.pixels[10, 20] = (65535, 0, 32768, 0)
    zarn.write(image, str(tmp_path / "edited.exr"))
    back = oiio.ImageBuf(str(tmp_path / "edited.exr")).get_pixels(oiio.FLOAT)
    # The sample's channels are float: the edited colour is stored as value / 65535.
    assert tuple(back[10, 20, :4]) == (1.0, 0.0, np.float32(32768) / np.float32(65535), 0.0)
    original = oiio.ImageBuf(samples["exr"]).get_pixels(oiio.FLOAT)
    assert np.array_equal(np.delete(back.reshape(-1, 5), 20 + 10 * 320, 0),
                          np.delete(original.reshape(-1, 5), 20 + 10 * 320, 0))


@pytest.mark.parametrize("dtype, value, expected", [
    (np.uint16, 1234, 1234),
    (np.uint8, 200, 200 * 257),
    (np.float32, 0.5, 32768),   # 0.5 * 65535 = 32767.5, rounded
    (np.float64, 2.0, 65535),   # clamped
    (np.float32, np.nan, 0),
])
def test_from_array_conversions(dtype, value, expected):
    rgba = np.full((3, 5, 4), value, dtype=dtype)
    image = zarn.Image.from_array(rgba)
    assert (image.width, image.height) == (5, 3)
    assert (image.pixels == expected).all()


def test_from_array_takes_strided_arrays_and_extra_channels():
    base = np.arange(6 * 8 * 4, dtype=np.uint16).reshape(6, 8, 4)
    strided = base[::2, ::-1]   # every other row, columns reversed
    depth = np.linspace(1, 2, 24, dtype=np.float32).reshape(3, 8)
    ids = np.arange(24).reshape(3, 8).T.copy().T  # Fortran order
    image = zarn.Image.from_array(strided, depth=depth, ids=ids)
    assert np.array_equal(image.pixels, strided)
    assert np.array_equal(image.depth, depth)
    assert np.array_equal(image.ids, ids)


def test_an_openimageio_array_blurred_equals_the_command_line(samples, tmp_path):
    import OpenImageIO as oiio
    rgba = oiio.ImageBuf(samples["exr"]).get_pixels(oiio.FLOAT)[:, :, :4]
    result = zarn.ops.blur(zarn.Image.from_array(rgba), radius=5)
    out = tmp_path / "cli.png"   # 16-bit, straight from the bitmap
    assert run_cli("apply", "blur", "radius=5", samples["exr"], str(out))[0] == 0
    unassociated = oiio.ImageSpec()
    unassociated.attribute("oiio:UnassociatedAlpha", 1)
    assert np.array_equal(result.pixels, oiio.ImageBuf(str(out), 0, 0, unassociated).get_pixels(oiio.UINT16))
