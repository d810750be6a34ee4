"""The exports of libvantrel and libsorvel, called on numpy arrays.

Each function mirrors its C export (vantrel.h): the same arguments in the
same order, outputs passed in and written in place (and returned). Unlike
the C side, every argument is checked before the call: dtypes (TypeError),
shapes, sizes, contiguity and writeability of outputs, and every range
whose violation would make the library read or write out of bounds
(ValueError). Messages start with the argument's name.

The three interpolation exports take ``library="vantrel"`` or ``"sorvel"``
(both libraries build them from the same sources).
"""
from __future__ import annotations

import ctypes

import numpy as np

from . import _native
from ._checks import (
    INT32_MAX,
    array_in,
    array_out,
    integer,
    ptr,
    real,
    record,
    size_is,
)
from .limits import limits
from .records import BatchDims, BatchSettings, CorrelationSettings, PixelOffset, ProblemDims

__all__ = [
    "PixelOffset",
    "ProblemDims",
    "CorrelationSettings",
    "vantrel",
    "interpolate2d",
    "interpolate_frame_cubic",
    "interpolate_point_cubic",
    "inv36",
    "inv6x6",
    "inv3x3",
    "inv2x3",
]

_P = ctypes.c_void_p
_I = ctypes.c_int32
_D = ctypes.c_double
_SIGNATURES = {
    "vantrel": [_P, _P, _P, _P, _P, ctypes.POINTER(ProblemDims), _P, _P, ctypes.POINTER(CorrelationSettings)],
    "interpolate2d": [_P, _P, _P, _P, _P, _P],
    "interpolate_frame_cubic": [_P, _P, _I, _I],
    "interpolate_point_cubic": [_I, _I, _D, _D, _P, _P, _P, _P, _I],
    "inv36": [_P, _P, _P],
    "inv6x6": [_P, _P, _P],
    "inv3x3": [_P, _P, _P],
    "inv2x3": [_P, _P, _P],
}
_bound: dict[tuple[str, str], object] = {}
_F64 = np.float64
_I32 = np.int32
LIMIT = 2**31  # element indices are int32 inside the libraries


def _fn(name: str, library: str = "vantrel"):
    key = (library, name)
    f = _bound.get(key)
    if f is None:
        if library not in ("vantrel", "sorvel"):
            raise ValueError(f"library: expected 'vantrel' or 'sorvel', got {library!r}")
        f = getattr(_native.library(library), name)
        f.argtypes = _SIGNATURES[name]
        f.restype = None
        _bound[key] = f
    return f


def _offsets(value, name: str, count: int) -> np.ndarray:
    """An offset list as an (m, 2) int32 array holding at least max(count, 1)
    entries (the library reads element 0 even for a count of 0)."""
    if isinstance(value, ctypes.Array) and issubclass(value._type_, PixelOffset):
        value = np.array([(o.dx, o.dy) for o in value], dtype=_I32).reshape(-1, 2)
    arr = array_in(value, name, _I32, (None, 2))
    need = max(count, 1)
    if arr.shape[0] < need:
        raise ValueError(f"{name}: expected at least {need} entries, got {arr.shape[0]}")
    return arr


def _image(value, name: str) -> np.ndarray:
    arr = array_in(value, name, _F64, (None, None))
    if arr.shape[0] < 1 or arr.shape[1] < 1:
        raise ValueError(f"{name}: empty image ({arr.shape[0]} x {arr.shape[1]})")
    return arr


def _threads(value, name: str) -> int:
    # Values below 1 act as 1 in the libraries.
    return integer(value, name, hi=limits().max_threads)


def _subsets_inside(coords: np.ndarray, subset: np.ndarray, rows: int, cols: int) -> None:
    """Every point's reference subset (trunc(x) + dx, trunc(y) + dy) lies
    inside the rows x cols reference image."""
    if coords.shape[0] == 0:
        return
    with np.errstate(invalid="ignore"):
        xp = np.trunc(coords[:, 0])
        yp = np.trunc(coords[:, 1])
        ok = np.isfinite(xp) & np.isfinite(yp)
        ok &= xp + float(subset[:, 0].min()) >= 0
        ok &= xp + float(subset[:, 0].max()) <= rows - 1
        ok &= yp + float(subset[:, 1].min()) >= 0
        ok &= yp + float(subset[:, 1].max()) <= cols - 1
    if not ok.all():
        i = int(np.flatnonzero(~ok)[0])
        raise ValueError(
            f"point_coords: point {i} at ({coords[i, 0]!r}, {coords[i, 1]!r}): its subset leaves "
            f"the {rows} x {cols} reference image"
        )


def vantrel(
    reference_image,
    deformed_image,
    point_coords,
    search_offsets,
    subset_offsets,
    dims: ProblemDims,
    reference_stats,
    point_result,
    settings: CorrelationSettings,
) -> np.ndarray:
    """Tracks the points from reference_image into deformed_image.

    reference_image (rows, cols) float64; deformed_image rows*cols*coef_stride
    float64 (any shape); point_coords (n, 2) float64; search_offsets and
    subset_offsets (m, 2) int32 (or ctypes arrays of PixelOffset);
    reference_stats (n, 9) float64; point_result (n, 7) float64, read and
    written. Every point's reference subset must lie inside the reference
    image; a search window that leaves the deformed image is the engine's
    own window test (the point gets the invalid marker).
    """
    dims = record(dims, "dims", ProblemDims)
    settings = record(settings, "settings", CorrelationSettings)
    rows, cols, n = dims.rows, dims.cols, dims.num_points
    if rows < 1 or cols < 1:
        raise ValueError(f"dims: rows and cols must be at least 1, got {rows} x {cols}")
    for field in ("num_points", "num_search_offsets", "num_subset_pixels"):
        if getattr(dims, field) < 0:
            raise ValueError(f"dims.{field}: {getattr(dims, field)} is negative")
    stride = settings.coef_stride
    if stride < 1:
        raise ValueError(f"settings.coef_stride: {stride} is below 1")
    if settings.image_form == 6:
        need, mode = (4, "bilinear") if settings.interp_kind == 2 else (16, "bicubic")
        if stride < need:
            raise ValueError(
                f"settings.coef_stride: {stride} is below {need}, the numbers per cell of the {mode} table"
            )
    if rows * cols * stride >= LIMIT:
        raise ValueError(
            f"dims: rows*cols*coef_stride = {rows}*{cols}*{stride} is not below 2^31"
        )
    if settings.num_threads > limits().max_threads:
        raise ValueError(f"settings.num_threads: {settings.num_threads} is above {limits().max_threads}")

    ref = array_in(reference_image, "reference_image", _F64, (rows, cols))
    deformed = array_in(deformed_image, "deformed_image", _F64)
    size_is(deformed, "deformed_image", rows * cols * stride, f"rows*cols*coef_stride = {rows}*{cols}*{stride}")
    coords = array_in(point_coords, "point_coords", _F64, (n, 2))
    search = _offsets(search_offsets, "search_offsets", dims.num_search_offsets)
    subset = _offsets(subset_offsets, "subset_offsets", dims.num_subset_pixels)
    stats = array_in(reference_stats, "reference_stats", _F64, (n, 9))
    result = array_out(point_result, "point_result", _F64, (n, 7))
    _subsets_inside(coords, subset[: max(dims.num_subset_pixels, 1)], rows, cols)

    _fn("vantrel")(
        ptr(ref), ptr(deformed), ptr(coords), ptr(search), ptr(subset),
        ctypes.byref(dims), ptr(stats), ptr(result), ctypes.byref(settings),
    )
    return result


def interpolate_frame_cubic(coefficient_table, image, *, library: str = "vantrel") -> np.ndarray:
    """Fills coefficient_table (16*rows*cols float64, any shape, e.g.
    (rows, cols, 16)) with the bicubic coefficients of image (rows, cols)."""
    img = _image(image, "image")
    rows, cols = img.shape
    if 16 * rows * cols >= LIMIT:
        raise ValueError(f"image: 16*rows*cols = 16*{rows}*{cols} is not below 2^31")
    table = array_out(coefficient_table, "coefficient_table", _F64)
    size_is(table, "coefficient_table", 16 * rows * cols, f"16*rows*cols = 16*{rows}*{cols}")
    _fn("interpolate_frame_cubic", library)(ptr(table), ptr(img), rows, cols)
    return table


def interpolate_point_cubic(
    cell_x, cell_y, frac_x, frac_y, image, value=0.0, grad_x=0.0, grad_y=0.0, *, library: str = "vantrel"
) -> tuple[float, float, float]:
    """Bicubic value and first derivatives of image (rows, cols) at
    (cell_x + frac_x, cell_y + frac_y), added to value, grad_x, grad_y;
    returns the three sums. 1 <= cell_x <= rows - 3, 1 <= cell_y <= cols - 3."""
    img = _image(image, "image")
    rows, cols = img.shape
    cx = integer(cell_x, "cell_x")
    cy = integer(cell_y, "cell_y")
    if not 1 <= cx <= rows - 3:
        raise ValueError(f"cell_x: {cx} is not between 1 and rows - 3 = {rows - 3}")
    if not 1 <= cy <= cols - 3:
        raise ValueError(f"cell_y: {cy} is not between 1 and cols - 3 = {cols - 3}")
    fx = real(frac_x, "frac_x")
    fy = real(frac_y, "frac_y")
    v = ctypes.c_double(real(value, "value"))
    gx = ctypes.c_double(real(grad_x, "grad_x"))
    gy = ctypes.c_double(real(grad_y, "grad_y"))
    _fn("interpolate_point_cubic", library)(
        cx, cy, fx, fy, ptr(img), ctypes.addressof(v), ctypes.addressof(gx), ctypes.addressof(gy), cols
    )
    return v.value, gx.value, gy.value


def interpolate2d(
    point_coords, values, coefficient_table, image, num_threads=1, chunk_size=1, *, library: str = "vantrel"
) -> np.ndarray:
    """Builds image's coefficient table into coefficient_table (16*rows*cols
    float64 scratch) and interpolates at point_coords (n, 2) float64 into
    values (n,) float64."""
    img = _image(image, "image")
    rows, cols = img.shape
    if 16 * rows * cols >= LIMIT:
        raise ValueError(f"image: 16*rows*cols = 16*{rows}*{cols} is not below 2^31")
    coords = array_in(point_coords, "point_coords", _F64, (None, 2))
    n = coords.shape[0]
    if n > INT32_MAX:
        raise ValueError(f"point_coords: {n} points, more than 2^31 - 1")
    out = array_out(values, "values", _F64, (n,))
    table = array_out(coefficient_table, "coefficient_table", _F64)
    size_is(table, "coefficient_table", 16 * rows * cols, f"16*rows*cols = 16*{rows}*{cols}")
    batch_dims = BatchDims(rows, cols, n)
    batch_settings = BatchSettings(_threads(num_threads, "num_threads"), integer(chunk_size, "chunk_size"))
    _fn("interpolate2d", library)(
        ptr(coords), ptr(out), ptr(table), ptr(img), ctypes.addressof(batch_dims), ctypes.addressof(batch_settings)
    )
    return out


def _inv6(name, rhs, matrix, solution):
    b = array_out(rhs, "rhs", _F64, (6,))
    a = array_out(matrix, "matrix", _F64, (6, 6))
    x = array_out(solution, "solution", _F64, (6,))
    _fn(name)(ptr(b), ptr(a), ptr(x))
    return x


def inv36(rhs, matrix, solution) -> np.ndarray:
    """Solves matrix (6, 6) * solution (6,) = rhs (6,) by Gaussian elimination
    with partial pivoting; rhs and matrix are overwritten (reduced)."""
    return _inv6("inv36", rhs, matrix, solution)


def inv6x6(rhs, matrix, solution) -> np.ndarray:
    """As inv36 (bit-identical results)."""
    return _inv6("inv6x6", rhs, matrix, solution)


def _inv3(name, matrix, rhs, solution):
    a = array_in(matrix, "matrix", _F64, (3, 3))
    b = array_in(rhs, "rhs", _F64, (3,))
    x = array_out(solution, "solution", _F64, (3,))
    _fn(name)(ptr(a), ptr(b), ptr(x))
    return x


def inv3x3(matrix, rhs, solution) -> np.ndarray:
    """Solves matrix (3, 3) * solution (3,) = rhs (3,) by Cramer's rule."""
    return _inv3("inv3x3", matrix, rhs, solution)


def inv2x3(matrix, rhs, solution) -> np.ndarray:
    """As inv3x3 but writes only solution[1] and solution[2]."""
    return _inv3("inv2x3", matrix, rhs, solution)
