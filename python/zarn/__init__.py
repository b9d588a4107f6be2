"""zarn for Python: the toolkit's operations, the runner's image codecs and
the mirror plug-in, on NumPy arrays.

    import zarn
    image = zarn.read("shot.0001.exr")
    soft = zarn.ops.blur(image, radius=8)
    zarn.write(soft, "soft.0001.exr")

zarn.ops has one function per toolkit operation, made from the operation
catalogue (zarn.ops.catalogue()); each returns a new image, or writes into
out=. Failures raise zarn.Error (a RuntimeError) with the command line's
message, ValueError for a bad argument, OSError for files, MemoryError when
memory runs short.
"""
import inspect
import json
import keyword
import os
import sys
import types

from . import _zarn
from ._zarn import Error, Filter, Image, read, write

try:
    from . import _build
except ImportError:  # an installed package finds the plug-in beside it
    _build = None

__all__ = ["Error", "Filter", "Image", "Plugin", "ops", "read", "run", "write"]


def _python_name(name):
    word = name.replace("-", "_")
    return word + "_" if keyword.iskeyword(word) else word


def _default(param):
    """The catalogue's default as a Python value; None for an optional one."""
    text = param["default"]
    if text is None:
        return None
    try:
        if param["kind"] == "int":
            return int(text)
        if param["kind"] == "float":
            return float(text)
    except ValueError:
        pass
    return text


def _word(param, value):
    """key=value as the command line takes it."""
    if isinstance(value, bool):
        text = "1" if value else "0"
    elif param["kind"] in ("color", "int-list") and isinstance(value, (tuple, list)):
        text = ",".join(str(v) for v in value)
    elif isinstance(value, float):
        text = repr(value)
    else:
        text = str(value)
    return param["name"] + "=" + text


def _doc(op):
    lines = [op["summary"], ""]
    for p in op["params"]:
        default = p["default"] if p["default"] is not None else "not given: " + p["meaning_when_absent"]
        rng = " (" + p["range"] + ")" if p["range"] else ""
        lines.append(f"{_python_name(p['name'])}: {p['kind']} = {default}{rng}")
        lines.append(f"    {p['help']}")
    lines.append("progress: callable(rows_done, rows_total), called as rows are done; raising stops the operation")
    if op["needs_scene"]:
        lines.append("scene: the scene (a --scene file's path, or a dict in that format); frame: the frame number in it")
    lines.append("out: an image of the same size and channels to write into (default: a new image)")
    return "\n".join(lines)


def _make_operation(op):
    params = {_python_name(p["name"]): p for p in op["params"]}
    defaults = {name: _default(p) for name, p in params.items()}
    name = _python_name(op["name"])
    needs_scene = op["needs_scene"]

    def operation(image, /, **kwargs):
        out = kwargs.pop("out", None)
        progress = kwargs.pop("progress", None)
        scene = kwargs.pop("scene", None) if needs_scene else None
        frame = kwargs.pop("frame", 0) if needs_scene else 0
        words = []
        for key, value in kwargs.items():
            if key not in params:
                raise TypeError(f"{name}() got an unexpected keyword argument '{key}'")
            if value is defaults[key]:
                continue  # the catalogue's own default, exactly
            if value is None:
                continue  # an optional parameter left out
            words.append(_word(params[key], value))
        scene_path = scene_text = None
        if isinstance(scene, dict):
            scene_text = json.dumps(scene)
        elif scene is not None:
            scene_path = os.fspath(scene)
        return _zarn._apply(op["name"], image, words, out, progress, scene_path, scene_text, int(frame))

    keyword_only = inspect.Parameter.KEYWORD_ONLY
    signature = [inspect.Parameter("image", inspect.Parameter.POSITIONAL_ONLY)]
    signature += [inspect.Parameter(n, keyword_only, default=defaults[n]) for n in params]
    if needs_scene:
        signature += [inspect.Parameter("scene", keyword_only, default=None),
                      inspect.Parameter("frame", keyword_only, default=0)]
    signature += [inspect.Parameter("progress", keyword_only, default=None),
                  inspect.Parameter("out", keyword_only, default=None)]
    operation.__signature__ = inspect.Signature(signature)
    operation.__name__ = operation.__qualname__ = name
    operation.__module__ = "zarn.ops"
    operation.__doc__ = _doc(op)
    return operation


def catalogue():
    """Every operation as data: name, family, summary, parameters (name, kind,
    default, range, help), gallery arguments and whether it needs a scene."""
    return _zarn.catalogue()


ops = types.ModuleType("zarn.ops", "One function per toolkit operation (hyphens in names become underscores).")
ops.catalogue = catalogue
for _op in _zarn.catalogue():
    setattr(ops, _python_name(_op["name"]), _make_operation(_op))
sys.modules["zarn.ops"] = ops


def _default_plugin():
    """$ZARN_PLUGIN; else this build's ZARN.FLT; else, installed, the one in
    PREFIX/lib/zarn beside PREFIX/lib/python3/dist-packages."""
    if os.environ.get("ZARN_PLUGIN"):
        return os.environ["ZARN_PLUGIN"]
    if _build is not None:
        return _build.plugin
    return os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                         "zarn", "ZARN.FLT"))


class Plugin:
    """The mirror plug-in module (ZARN.FLT), loaded through its exports as the
    runner loads it; the one built beside this package by default."""

    def __init__(self, path=None):
        self._module = _zarn._Plugin(os.fspath(path) if path is not None else _default_plugin())

    path = property(lambda self: self._module.path)
    description = property(lambda self: self._module.description)
    version = property(lambda self: self._module.version)
    classes = property(lambda self: self._module.classes, doc="name, family, class_id and category of each class")

    def create(self, horizontal=None, vertical=None, config=None):
        """A new filter: its default configuration, then config (the 12 saved
        bytes), then the flags given."""
        return self._module.create(horizontal, vertical, config)

    def __repr__(self):
        return f"<zarn.Plugin {self.path!r}>"


def run(inputs, outputs, frames=None, jobs=None, resume=False, horizontal=None, vertical=None, config=None,
        scene=None, max_pixels=None, depth="distance", plugin=None):
    """Mirrors a sequence as `zarn run` does (files, folders or patterns such
    as shot.%04d.exr), with the plug-in (the default one unless given), and
    returns one dict per frame as the frames finished: input, output, frame,
    status ("done", "skipped", "failed" or "interrupted"), seconds and error.
    frames: "1001-1100", "1001,1005" or "1001-1100x2"; jobs: frames at once
    (None: as many as this process may run); config: a saved configuration
    file. Raises zarn.Error when the run cannot start (its reason is on
    standard error, as the command line prints it)."""
    module = plugin._module if isinstance(plugin, Plugin) else Plugin(plugin)._module
    code, results = module._run(os.fspath(inputs), os.fspath(outputs), frames, jobs, bool(resume), horizontal,
                                vertical, os.fspath(config) if config is not None else "",
                                os.fspath(scene) if scene is not None else "", max_pixels, depth)
    if code not in (0, 1) and not results:
        raise Error(f"zarn run could not start (exit code {code}; the reason is on standard error)")
    return results
