"""Images as the engine sees them: float64 (rows, cols), C-contiguous.

A path to a PNG or TIFF file is read by the host library's own reader, so
the tool and the package see the same numbers; other formats go through
imageio (or tifffile) when installed. Colour becomes luma with the reader's
weights and order of operations, 0.299 R + 0.587 G + 0.114 B, bit for bit.
"""
from __future__ import annotations

import os
import stat

import numpy as np

from . import host

_PNG = b"\x89PNG\r\n\x1a\n"
_TIFF = (b"II*\x00", b"MM\x00*")


def luma(r: np.ndarray, g: np.ndarray, b: np.ndarray) -> np.ndarray:
    """(0.299 r + 0.587 g) + 0.114 b in float64, each step rounded on its own
    as in the host's reader."""
    r, g, b = (np.asarray(c, dtype=np.float64) for c in (r, g, b))
    return 0.299 * r + 0.587 * g + 0.114 * b


def _from_array(x: np.ndarray, name: str) -> np.ndarray:
    if not (np.issubdtype(x.dtype, np.integer) or np.issubdtype(x.dtype, np.floating)) or x.dtype == np.bool_:
        raise TypeError(f"{name}: expected real pixel values, got dtype {x.dtype}")
    if x.ndim == 3 and x.shape[2] in (1, 2, 3, 4):
        # Gray (+ alpha) keeps the first channel; colour (+ alpha) is luma.
        x = luma(x[..., 0], x[..., 1], x[..., 2]) if x.shape[2] >= 3 else x[..., 0]
    elif x.ndim != 2:
        raise ValueError(
            f"{name}: expected a 2-D image (rows, cols) or colour (rows, cols, 3 or 4), got shape {x.shape}"
        )
    if x.shape[0] < 1 or x.shape[1] < 1:
        raise ValueError(f"{name}: empty image ({x.shape[0]} x {x.shape[1]})")
    out = np.ascontiguousarray(x, dtype=np.float64)
    if not np.isfinite(out).all():
        raise ValueError(f"{name}: holds values that are not finite")
    return out


def _read_other(path: str, name: str) -> np.ndarray:
    errors = []
    try:
        import imageio.v2 as imageio  # noqa: PLC0415
    except ImportError:
        try:
            import imageio  # noqa: PLC0415
        except ImportError:
            imageio = None
    if imageio is not None:
        try:
            return np.asarray(imageio.imread(path))
        except Exception as e:  # imageio raises many kinds
            errors.append(f"imageio: {e}")
    if path.lower().endswith((".tif", ".tiff")):
        try:
            import tifffile  # noqa: PLC0415

            return np.asarray(tifffile.imread(path))
        except ImportError:
            pass
        except Exception as e:
            errors.append(f"tifffile: {e}")
    if imageio is None and not errors:
        raise ValueError(f"{_where(name, path)}: not PNG or TIFF, and imageio is not installed to read it")
    raise ValueError(f"{_where(name, path)}: cannot read this image ({'; '.join(errors)})")


def _where(name: str, path: str) -> str:
    """The start of a message: the name and the path, or the path alone
    when it is the name."""
    return path if name == path else f"{name}: {path}"


def image_name(item, index: int) -> str:
    """What messages call frame `index` of a sequence: its file when it is
    a path, else frames[index]."""
    if isinstance(item, (str, bytes, os.PathLike)):
        return os.fsdecode(item)
    return f"frames[{index}]"


def _kind(mode: int) -> str:
    if stat.S_ISDIR(mode):
        return "a folder"
    if stat.S_ISFIFO(mode):
        return "a FIFO"
    if stat.S_ISCHR(mode) or stat.S_ISBLK(mode):
        return "a device"
    return "a special file"


def _head(p: str, name: str) -> bytes:
    """The first 8 bytes of a regular file. Opened without waiting and
    checked before any read: a folder, a FIFO or a device is an OSError at
    once, never a wait for a writer."""
    try:
        fd = os.open(p, os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_CLOEXEC", 0) | getattr(os, "O_NOCTTY", 0))
    except OSError as e:
        raise OSError(f"{name}: {p}: {e.strerror or e}") from None
    try:
        mode = os.fstat(fd).st_mode
        if not stat.S_ISREG(mode):
            raise OSError(f"{name}: {p}: cannot read: {_kind(mode)}, not a regular file")
        return os.pread(fd, 8, 0)
    finally:
        os.close(fd)


def read_image(path, name: str = "path") -> np.ndarray:
    """An image file as float64 gray values (rows, cols) on the file's own
    scale. PNG and TIFF: the host library's reader; others: imageio."""
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"{name}: expected a file path, got {type(path).__name__}")
    p = os.fsdecode(path)
    head = _head(p, name)
    if head.startswith(_PNG) or head[:4] in _TIFF:
        return host.read_image(p)
    return _from_array(_read_other(p, name), name)


def as_image(x, name: str = "image") -> np.ndarray:
    """x as float64 (rows, cols), C-contiguous: a 2-D array of any real
    dtype, a colour array (rows, cols, 3 or 4: luma; 1 or 2: the first
    channel) or an image file path."""
    if isinstance(x, (str, bytes, os.PathLike)):
        return read_image(x, name)
    if not isinstance(x, np.ndarray):
        raise TypeError(f"{name}: expected a numpy array or a file path, got {type(x).__name__}")
    return _from_array(x, name)


def check_same_size(image: np.ndarray, reference: np.ndarray, name: str) -> None:
    """ValueError naming `name` when image is not the size of reference."""
    check_shape(image.shape, reference.shape, name)


def check_shape(shape, reference_shape, name: str) -> None:
    """ValueError naming `name` when shape (rows, cols) is not reference_shape."""
    if tuple(shape) != tuple(reference_shape):
        raise ValueError(
            f"{name}: image is {shape[0]} x {shape[1]}, the reference is "
            f"{reference_shape[0]} x {reference_shape[1]}"
        )


def library_file(x, name: str = "path") -> str | None:
    """x's path when it is a PNG or TIFF file, which the host library reads
    as its samples; None for an array or a file of another format."""
    if not isinstance(x, (str, bytes, os.PathLike)):
        return None
    p = os.fsdecode(x)
    head = _head(p, name)
    return p if head.startswith(_PNG) or head[:4] in _TIFF else None
