"""Argument checks shared by the wrappers: every message starts with the
name of the argument at fault."""
from __future__ import annotations

import numbers

import numpy as np

INT32_MIN = -(2**31)
INT32_MAX = 2**31 - 1


def shape_text(shape) -> str:
    parts = ["n" if d is None else str(d) for d in shape]
    return "(" + parts[0] + ",)" if len(parts) == 1 else "(" + ", ".join(parts) + ")"


def _check_array(value, name, dtype, shape):
    if not isinstance(value, np.ndarray):
        raise TypeError(f"{name}: expected a numpy array, got {type(value).__name__}")
    if value.dtype != np.dtype(dtype):
        raise TypeError(f"{name}: expected dtype {np.dtype(dtype).name}, got {value.dtype}")
    if shape is not None:
        ok = value.ndim == len(shape) and all(e is None or e == d for e, d in zip(shape, value.shape))
        if not ok:
            raise ValueError(f"{name}: expected shape {shape_text(shape)}, got {shape_text(value.shape)}")


def array_in(value, name, dtype, shape=None) -> np.ndarray:
    """An input array: right dtype and shape (None: any extent there);
    returned C-contiguous and aligned (a copy only when needed)."""
    _check_array(value, name, dtype, shape)
    return np.require(value, requirements=["C_CONTIGUOUS", "ALIGNED"])


def array_out(value, name, dtype, shape=None) -> np.ndarray:
    """An output array: right dtype and shape, written in place, so it must be
    C-contiguous, aligned and writeable."""
    _check_array(value, name, dtype, shape)
    if not value.flags.c_contiguous:
        raise ValueError(f"{name}: must be C-contiguous")
    if not value.flags.aligned:
        raise ValueError(f"{name}: must be aligned")
    if not value.flags.writeable:
        raise ValueError(f"{name}: must be writeable")
    return value


def size_is(arr: np.ndarray, name: str, size: int, what: str) -> None:
    if arr.size != size:
        raise ValueError(f"{name}: expected {size} elements ({what}), got {arr.size}")


def integer(value, name, lo=INT32_MIN, hi=INT32_MAX) -> int:
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name}: expected an integer, got {value!r}")
    v = int(value)
    if not lo <= v <= hi:
        raise ValueError(f"{name}: {v} is not between {lo} and {hi}")
    return v


def real(value, name) -> float:
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name}: expected a number, got {value!r}")
    return float(value)


def record(value, name, cls):
    if not isinstance(value, cls):
        raise TypeError(f"{name}: expected a {cls.__name__}, got {type(value).__name__}")
    return value


def ptr(arr: np.ndarray):
    """The address of an array's first element, for a c_void_p argument."""
    return arr.ctypes.data
