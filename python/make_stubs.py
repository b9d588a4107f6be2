"""Writes zarn/__init__.pyi from the built module's operation catalogue."""
import sys

sys.path.insert(0, sys.argv[1])
import zarn  # noqa: E402

KINDS = {"int": "int", "float": "float", "color": "Union[str, Sequence[int]]", "text": "str",
         "int-list": "Union[str, Sequence[int]]"}

lines = [
    "# Made by the build from the operation catalogue; do not edit.",
    "from typing import Any, Callable, Dict, List, Optional, Sequence, Union",
    "import numpy",
    "",
    "class Error(RuntimeError): ...",
    "",
    "class Image:",
    "    width: int",
    "    height: int",
    "    type: str",
    "    pixels: numpy.ndarray",
    "    depth: Optional[numpy.ndarray]",
    "    ids: Optional[numpy.ndarray]",
    "    channels: List[str]",
    "    header: Dict[str, Any]",
    "    parts: List[str]",
    "    @staticmethod",
    "    def from_array(rgba: numpy.ndarray, depth: Optional[numpy.ndarray] = ..., ids: Optional[numpy.ndarray] = ...) -> Image: ...",
    "    def channel(self, name: str) -> numpy.ndarray: ...",
    "    def copy(self) -> Image: ...",
    "",
    "def read(path: str, max_pixels: Optional[int] = ..., depth: str = ...) -> Image: ...",
    "def write(image: Image, path: str) -> None: ...",
    "",
    "class Filter:",
    "    def save_config(self) -> bytes: ...",
    "    def load_config(self, config: bytes) -> None: ...",
    "    def render(self, image: Image) -> int: ...",
    "",
    "class Plugin:",
    "    path: str",
    "    description: str",
    "    version: int",
    "    classes: List[Dict[str, Any]]",
    "    def __init__(self, path: Optional[str] = ...) -> None: ...",
    "    def create(self, horizontal: Optional[bool] = ..., vertical: Optional[bool] = ..., config: Optional[bytes] = ...) -> Filter: ...",
    "",
    "class _Operations:",
    "    @staticmethod",
    "    def catalogue() -> List[Dict[str, Any]]: ...",
]
for op in zarn.catalogue():
    name = zarn._python_name(op["name"])
    args = ["image: Image", "*"]
    for p in op["params"]:
        kind = KINDS[p["kind"]]
        if p["default"] is None:
            kind = f"Optional[{kind}]"
        args.append(f"{zarn._python_name(p['name'])}: {kind} = ...")
    if op["needs_scene"]:
        args += ["scene: Union[str, Dict[str, Any], None] = ...", "frame: int = ..."]
    args += ["progress: Optional[Callable[[int, int], Any]] = ...", "out: Optional[Image] = ..."]
    lines += ["    @staticmethod", f"    def {name}({', '.join(args)}) -> Image:", f"        {op['summary']!r}", "        ..."]
lines += ["", "ops: _Operations", ""]
with open(sys.argv[1] + "/zarn/__init__.pyi", "w") as f:
    f.write("\n".join(lines))
