"""The keyframe schedule of a long sequence.

Plain sequential tracking chains every frame to the one before it, so frame
k waits for frames 0 .. k-1. With a keyframe every K frames the chain is
short: the keyframes K-1, 2K-1, 3K-1, ... are tracked one after the other,
each from the previous keyframe (the first from the reference), with the
search radius widened to cover K frames of motion; then every stretch of
frames between two keyframes (a chunk) is tracked frame by frame from the
keyframe before it, and the chunks are independent of each other.

Decisions:
- Keyframes are exactly the frames K-1, 2K-1, ... (0-based); the last frame
  is not forced to be one. Every keyframe is then K frames from the previous
  one (or from the reference), so one widened radius fits them all; the
  frames after the last keyframe form an ordinary chunk of at most K-1
  frames. K = 1 makes every frame a keyframe (no chunks); K >= the number of
  frames gives no keyframe and one chunk from the reference, which is the
  plain sequential run over the common points.
- The widened radius is search * K, capped at the library's largest (200)
  and at the largest radius whose search area still fits the image next to
  the subset (subset + 2 * radius + 4 <= rows and cols); never below search.
- Every frame tracks the same points: the candidates a tracker with the
  widened search keeps (common_points). A narrower search keeps all of them,
  so the chunk trackers drop none.

Every function here is a pure function of its arguments (arrays, paths,
Settings, ints; all picklable) so a scheduler can run them as tasks.
Frames are given as a sequence (list, tuple, dict) indexed by frame index,
or a callable loader(index); each item an array or an image path, loaded
when it is needed.
"""
from __future__ import annotations

from collections import namedtuple

import numpy as np

from . import host
from ._checks import integer
from .images import as_image, check_same_size
from .limits import limits
from .points import candidate_points
from .progress import frame_bar
from .results import TrackResult
from .settings import Settings

# frames: the frame indices of the chunk, in order; start: the frame they
# start from (a keyframe index, or -1 for the reference).
Chunk = namedtuple("Chunk", "start frames")
Plan = namedtuple("Plan", "keyframes chunks")


def plan(num_frames: int, keyframe_every: int) -> Plan:
    """Keyframe indices (K-1, 2K-1, ... below num_frames) and the chunks of
    frames between them, each with the frame it starts from (-1: the
    reference). Empty chunks are left out."""
    n = integer(num_frames, "num_frames", lo=0)
    k = integer(keyframe_every, "keyframe_every", lo=1)
    keyframes = tuple(range(k - 1, n, k))
    chunks = []
    previous = -1
    for boundary in keyframes + (n,):
        frames = tuple(range(previous + 1, boundary))
        if frames:
            chunks.append(Chunk(previous, frames))
        previous = boundary
    return Plan(keyframes, tuple(chunks))


def widened_settings(settings: Settings, keyframe_every: int, rows: int, cols: int) -> Settings:
    """settings with the search radius for keyframe_every frames of motion:
    search * K, capped at the library's largest radius and at what fits a
    rows x cols image."""
    k = integer(keyframe_every, "keyframe_every", lo=1)
    fits = (min(rows, cols) - settings.subset - 4) // 2
    radius = max(settings.search, min(settings.search * k, limits().max_search_radius, fits))
    return settings.replace(search=radius)


def _reference(reference) -> np.ndarray:
    return as_image(reference, "reference")


def _frame(frames, index: int, reference: np.ndarray) -> np.ndarray:
    name = f"frames[{index}]"
    item = frames(index) if callable(frames) else frames[index]
    img = as_image(item, name)
    check_same_size(img, reference, name)
    return img


def _records(start_state, n: int):
    """None, a TrackResult, records (n, 7), or starting displacements (n, 2)
    (zero gradients, correlation 1)."""
    if start_state is None:
        return None
    records = start_state.records if isinstance(start_state, TrackResult) else start_state
    arr = np.asarray(records, dtype=np.float64)
    if arr.shape == (n, 2):
        if not np.isfinite(arr).all():
            raise ValueError("start_state: displacements must be finite")
        state = np.zeros((n, 7))
        state[:, :2] = arr
        state[:, 6] = 1.0
        return state
    if arr.shape != (n, 7):
        raise ValueError(f"start_state: expected records ({n}, 7) or displacements ({n}, 2), got {arr.shape}")
    return np.ascontiguousarray(arr)


def common_points(reference, points, settings: Settings, keyframe_every: int) -> np.ndarray:
    """The points every frame tracks: the candidates (points, default the
    grid) that a tracker with the widened search keeps."""
    ref = _reference(reference)
    wide = widened_settings(settings, keyframe_every, *ref.shape)
    wide.validate(*ref.shape)
    with host.Tracker(ref, candidate_points(points, *ref.shape, settings), wide) as t:
        return np.array(t.points)


def _track_in_order(tracker, ref, frames, indices, start_state, settings: Settings, on_frame=None):
    """The frames `indices` in order with one tracker, the first from
    start_state (None: the tracker's own start), each next one from its
    predecessor; on_frame (if any) gets each TrackResult as it is done."""
    state = _records(start_state, len(tracker))
    if state is not None:
        tracker.set_state(state)
    results = []
    for index in indices:
        fr = tracker.track(_frame(frames, index, ref))
        results.append(TrackResult.from_frame(np.array(tracker.points), fr, settings, index))
        if on_frame is not None:
            on_frame(results[-1])
    return results


def track_keyframes(reference, frames, keyframe_indices, points, settings: Settings, keyframe_every: int,
                    start_state=None) -> list[TrackResult]:
    """Tracks the keyframes in order, each from the previous one's state
    (the first from start_state: records (n, 7) or a TrackResult over the
    common points; None: the reference), with the widened search. Returns
    one TrackResult per keyframe (its .frame the index), over the common
    points of (points, settings, keyframe_every)."""
    ref = _reference(reference)
    wide = widened_settings(settings, keyframe_every, *ref.shape)
    wide.validate(*ref.shape)
    with host.Tracker(ref, candidate_points(points, *ref.shape, settings), wide) as tracker:
        return _track_in_order(tracker, ref, frames, keyframe_indices, start_state, wide)


def track_chunk(reference, frames, frame_indices, start_state, points, settings: Settings,
                on_frame=None) -> list[TrackResult]:
    """Tracks the frames of one chunk in order, the first from start_state
    (records (n, 7) or a TrackResult; None: the reference), each next one
    from its predecessor. points: the common points (all must be kept).
    on_frame: called with each frame's TrackResult as soon as it is done
    (one tracker serves the whole chunk, and a caller can still keep every
    frame as it comes)."""
    ref = _reference(reference)
    settings.validate(*ref.shape)
    pts = candidate_points(points, *ref.shape, settings)
    with host.Tracker(ref, pts, settings) as tracker:
        if tracker.dropped:
            raise ValueError(
                f"points: {tracker.dropped} of the points lie too close to the edges for these settings "
                "(pass the common points of the run)"
            )
        return _track_in_order(tracker, ref, frames, frame_indices, start_state, settings, on_frame)


def run_local(reference, frames, points, settings: Settings, keyframe_every: int, *, start=None,
              progress=False) -> list[TrackResult]:
    """plan + keyframes + chunks in this process; one TrackResult per frame,
    in frame order. start: records (n, 7), displacements (n, 2) or a
    TrackResult over the common points."""
    ref = _reference(reference)
    num_frames = len(frames)
    p = plan(num_frames, keyframe_every)
    pts = common_points(ref, points, settings, keyframe_every)
    bar = frame_bar(num_frames, progress)
    try:
        keys = track_keyframes(ref, frames, p.keyframes, pts, settings, keyframe_every, start)
        if bar is not None:
            bar.update(len(keys))
        by_frame = {r.frame: r for r in keys}
        for chunk in p.chunks:
            state = start if chunk.start < 0 else by_frame[chunk.start]
            for r in track_chunk(ref, frames, chunk.frames, state, pts, settings):
                by_frame[r.frame] = r
                if bar is not None:
                    bar.update(1)
    finally:
        if bar is not None:
            bar.close()
    return [by_frame[k] for k in range(num_frames)]
