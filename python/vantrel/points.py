"""The points a run tracks: the ones given, checked, or the grid over the image."""
from __future__ import annotations

import numpy as np

from . import host
from .results import TrackResult
from .settings import Settings


def candidate_points(points, rows: int, cols: int, settings: Settings, roi=None, mask=None) -> np.ndarray:
    """points as (n, 2) int32 (x, y), or the grid over the image (over roi,
    kept where mask is non-zero)."""
    if points is None:
        return host.grid(rows, cols, settings.step, roi, mask)
    if roi is not None:
        raise ValueError("roi: give either points or a region, not both")
    if isinstance(points, TrackResult):
        return points.points
    arr = np.asarray(points)
    if not np.issubdtype(arr.dtype, np.integer):
        raise TypeError(f"points: expected integer pixel positions, got dtype {arr.dtype}")
    if arr.ndim != 2 or arr.shape[1] != 2:
        raise ValueError(f"points: expected shape (n, 2), got {arr.shape}")
    if arr.size and (arr.min() < np.iinfo(np.int32).min or arr.max() > np.iinfo(np.int32).max):
        raise ValueError("points: positions do not fit 32-bit integers")
    return np.ascontiguousarray(arr, dtype=np.int32)
