"""Loading the three shared libraries, once per process.

Each library is looked for, in order, in

1. the folder named by the environment variable ``VANTREL_LIB_DIR``;
2. ``vantrel/_lib`` inside the installed package (``pip install`` puts the
   libraries there);
3. the repository's ``build/`` folder (use straight from the source tree);
4. the system loader path (``LD_LIBRARY_PATH``, ``ldconfig``).

libvantrel_host.so needs libvantrel.so: the engine is loaded first, from the
same folder when it is there, so the loader finds it by its soname whatever
run path the host library was linked with.
"""
from __future__ import annotations

import ctypes
import os
import threading
from pathlib import Path

_PACKAGE_DIR = Path(__file__).resolve().parent
_lock = threading.RLock()
_loaded: dict[str, ctypes.CDLL] = {}


class LibraryNotFoundError(OSError):
    """A shared library is in none of the places searched."""


def search_dirs() -> list[Path]:
    """The folders searched before the system loader path, in order."""
    dirs = []
    env = os.environ.get("VANTREL_LIB_DIR")
    if env:
        dirs.append(Path(env))
    dirs.append(_PACKAGE_DIR / "_lib")
    dirs.append(_PACKAGE_DIR.parent.parent / "build")
    return dirs


def _load(name: str) -> ctypes.CDLL:
    file_name = f"lib{name}.so"
    for d in search_dirs():
        path = d / file_name
        if path.is_file():
            if name == "vantrel_host":
                # The engine from the same folder first, so the host's
                # dependency on it resolves to this copy.
                engine = d / "libvantrel.so"
                if engine.is_file() and "vantrel" not in _loaded:
                    _loaded["vantrel"] = ctypes.CDLL(str(engine))
                else:
                    library("vantrel")
            return ctypes.CDLL(str(path))
    try:
        if name == "vantrel_host":
            library("vantrel")
        return ctypes.CDLL(file_name)
    except OSError:
        pass
    looked = "\n  ".join(str(d) for d in search_dirs())
    raise LibraryNotFoundError(
        f"{file_name} not found; looked in\n  {looked}\n  and the system loader path. "
        "Build the libraries (cmake --build build) or set VANTREL_LIB_DIR to the folder "
        "that holds them."
    )


def library(name: str) -> ctypes.CDLL:
    """The loaded library ``lib<name>.so`` (vantrel, sorvel or vantrel_host)."""
    lib = _loaded.get(name)
    if lib is not None:
        return lib
    with _lock:
        lib = _loaded.get(name)
        if lib is None:
            lib = _load(name)
            _loaded[name] = lib
        return lib
