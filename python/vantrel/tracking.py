"""Tracking a grid of points from a reference image into one image or a
sequence: the same library calls on the same arrays as ``vantrel track``,
so the numbers agree with the tool's CSV to the last bit."""
from __future__ import annotations

import os

import numpy as np

from . import host, schedule
from .images import as_image, check_same_size, check_shape, image_name, library_file
from .points import candidate_points
from .progress import frame_bar
from .results import TrackResult
from .settings import Settings, resolve


def settings_from(settings=None, **overrides) -> Settings:
    return resolve(settings, **overrides)


def start_state(start, tracker: host.Tracker, candidates: np.ndarray) -> np.ndarray | None:
    """The records a tracker starts from: None (zero displacement), a
    previous TrackResult over the same points (its records: lost points stay
    lost), records (n, 7), or displacements (n, 2) given for the kept points
    or for every candidate."""
    if start is None:
        return None
    n = len(tracker)
    if isinstance(start, TrackResult):
        if not np.array_equal(start.points, tracker.points):
            raise ValueError("start: the previous result holds other points than the ones tracked")
        return np.array(start.records)
    arr = np.asarray(start)
    if not np.issubdtype(arr.dtype, np.number) or arr.dtype == np.bool_:
        raise TypeError(f"start: expected numbers, got dtype {arr.dtype}")
    arr = arr.astype(np.float64)
    if arr.ndim == 2 and arr.shape == (n, 7):
        return np.ascontiguousarray(arr)
    if arr.ndim == 2 and arr.shape[1] == 2 and arr.shape[0] in (n, len(candidates)):
        if arr.shape[0] != n:
            arr = arr[tracker.kept]
        if not np.isfinite(arr).all():
            raise ValueError("start: displacements must be finite")
        state = np.zeros((n, 7))
        state[:, :2] = arr
        state[:, 6] = 1.0
        return state
    raise ValueError(
        f"start: expected displacements ({n}, 2) (or one per candidate, {len(candidates)}), "
        f"records ({n}, 7) or a TrackResult, got shape {arr.shape}"
    )


def check_memory(reference, points, settings: Settings) -> None:
    """For a reference given as a PNG or TIFF file: MemoryError before any
    image is read when the run cannot fit (vantrel_host_run_memory), sized
    from the file's header. Arrays are checked when the tracker is made."""
    if not isinstance(reference, (str, bytes, os.PathLike)):
        return
    try:
        rows, cols, _ = host.image_info(reference)
    except OSError:
        return  # reading it says what is wrong
    if points is None:
        count = host.grid_count(rows, cols, settings.step)
    elif isinstance(points, TrackResult):
        count = len(points.points)
    else:
        count = len(np.asarray(points))
    host.run_memory(rows, cols, settings, count)


def make_tracker(reference: np.ndarray, points, settings: Settings, roi=None,
                 mask=None) -> tuple[host.Tracker, np.ndarray]:
    rows, cols = reference.shape
    settings.validate(rows, cols)
    mask_arr = None if mask is None else as_image(mask, "mask")
    if mask_arr is not None:
        check_same_size(mask_arr, reference, "mask")
    candidates = candidate_points(points, rows, cols, settings, roi, mask_arr)
    tracker = host.Tracker(reference, candidates, settings, mask_arr)
    _require_points(tracker, candidates, settings)
    return tracker, candidates


def _require_points(tracker: host.Tracker, candidates, settings: Settings) -> None:
    if len(tracker) == 0:
        tracker.close()
        raise ValueError(
            f"points: no point to track: none of the {len(candidates)} points lies far enough from the image "
            f"edges for subset {settings.subset} and search {settings.search}"
        )


def open_tracker(reference, points, s: Settings, roi=None, mask=None) -> tuple[host.Tracker, np.ndarray]:
    """The tracker of a run and its candidates: made from the reference
    file's samples when it is a PNG or TIFF file and no mask is given, as
    the tool makes it (8-bit gray held at a byte a pixel and smoothed a
    block of rows at a time, within the memory aim), else from its array.
    The numbers are the same either way."""
    path = library_file(reference, "reference") if mask is None else None
    if path is None:
        return make_tracker(as_image(reference, "reference"), points, s, roi, mask)
    rows, cols, _ = host.image_info(path)
    s.validate(rows, cols)
    candidates = candidate_points(points, rows, cols, s, roi)
    tracker = host.Tracker.from_file(path, candidates, s)
    _require_points(tracker, candidates, s)
    return tracker, candidates


def track_image(tracker: host.Tracker, image, name: str) -> host.FrameResult:
    """tracker.track of an image given as an array or a file (PNG and TIFF
    files as their samples); ValueError naming `name` when its size is not
    the reference's."""
    path = library_file(image, name)
    if path is not None:
        check_shape(host.image_info(path)[:2], tracker.shape, name)
        return tracker.track_file(path)
    img = as_image(image, name)
    check_shape(img.shape, tracker.shape, name)
    return tracker.track(img)


def track(reference, deformed, *, points=None, roi=None, mask=None, step=None, subset=None, shape=None,
          search=None, interp=None, prefilter=None, threads=None, min_corr=None, max_iter=None, tol=None,
          chunk_size=None, strain_window=None, strain=None, scale=None, unit=None, memory=None,
          settings: Settings | None = None, start=None) -> TrackResult:
    """Tracks points from reference into deformed (arrays or PNG/TIFF paths).

    points: (n, 2) int (x, y) = (row, col); default the grid every ``step``
    pixels over the image, or over roi (x0, y0, x1, y1, half-open), kept
    where mask (an array or image path of the reference's size) is non-zero.
    With a mask, subsets use only its pixels (as ``--mask``), given points
    or not. Points too
    close to the edges are dropped (the result lists the kept ones).
    Settings: keyword arguments, or a Settings (keywords override it); left
    out they are the tool's defaults (strain_window, strain, scale and unit
    shape what the result shows, as --strain-window, --strain, --scale and
    --unit do; memory is the aim --memory sets, 1 GiB by default). start:
    starting displacements (n, 2)
    or a previous TrackResult (without, the first stage finds the motion).
    Gives the same numbers as ``vantrel track REF DEF --out DIR``.
    """
    s = settings_from(settings, step=step, subset=subset, shape=shape, search=search, interp=interp,
                      prefilter=prefilter, threads=threads, min_corr=min_corr, max_iter=max_iter, tol=tol,
                      chunk_size=chunk_size, strain_window=strain_window, strain=strain, scale=scale, unit=unit,
                      memory=memory)
    check_memory(reference, points, s)
    tracker, candidates = open_tracker(reference, points, s, roi, mask)
    with tracker:
        state = start_state(start, tracker, candidates)
        if state is not None:
            tracker.set_state(state)
        return TrackResult.from_frame(tracker.points, track_image(tracker, deformed, "deformed"), s)


def track_sequence(reference, frames, *, points=None, roi=None, mask=None, keyframe_every=None, progress=True,
                   start=None, step=None, subset=None, shape=None, search=None, interp=None, prefilter=None,
                   threads=None, min_corr=None, max_iter=None, tol=None, chunk_size=None, reference_mode=None,
                   strain_window=None, strain=None, scale=None, unit=None, memory=None,
                   settings: Settings | None = None) -> list[TrackResult]:
    """Tracks the points through frames (arrays or paths, loaded one at a
    time), each frame starting from the previous frame's result, as
    ``vantrel track REF F1 F2 ...`` does. Returns one TrackResult per frame.

    reference_mode: "fixed", "incremental" or "auto" (``--reference``).
    keyframe_every=K: the keyframe schedule of vantrel.schedule instead
    (every K-th frame tracked from the previous keyframe, the frames between
    them from their keyframe); its numbers differ from the plain sequence's.
    roi, mask, memory: as in track (the keyframe schedule takes neither
    roi nor mask).
    progress: a tqdm bar when tqdm is installed.
    """
    s = settings_from(settings, step=step, subset=subset, shape=shape, search=search, interp=interp,
                      prefilter=prefilter, threads=threads, min_corr=min_corr, max_iter=max_iter, tol=tol,
                      chunk_size=chunk_size, reference=reference_mode, strain_window=strain_window, strain=strain,
                      scale=scale, unit=unit, memory=memory)
    frames = list(frames)
    check_memory(reference, points, s)
    if keyframe_every is not None:
        ref = as_image(reference, "reference")
        if roi is not None or mask is not None:
            raise ValueError("roi, mask: not taken with keyframe_every (pass the points instead)")
        return schedule.run_local(ref, frames, points, s, keyframe_every, start=start, progress=progress)
    tracker, candidates = open_tracker(reference, points, s, roi, mask)
    bar = frame_bar(len(frames), progress)
    results = []
    try:
        with tracker:
            state = start_state(start, tracker, candidates)
            if state is not None:
                tracker.set_state(state)
            for k, frame in enumerate(frames):
                results.append(TrackResult.from_frame(tracker.points, track_image(tracker, frame, image_name(frame, k)),
                                                      s, k))
                if bar is not None:
                    bar.update(1)
    finally:
        if bar is not None:
            bar.close()
    return results
