"""One large pair tracked by several Dask workers, each on a band of rows.

The driver (this process) holds the tracker, made from the reference file
as the tool holds it: the points, their reference statistics, the first
stage, the growth from wave to wave and the checks. Each wave's engine
calls, nearly all of a large run's work, go to band workers: a Dask actor
per band of rows, holding a BandEngine that reads only the rows of the two
files its points need (TIFF strips) and makes the smoothed rows and the
B-spline table's blocks there. A point goes to the band its start row lies
in. The table's pre-filter along x runs down whole columns, so its
checkpoints come from the driver, which reads the frame for the first stage
anyway. Every record is the bits the tracker computes itself, so the CSV
equals that of ``vantrel track`` with the same settings. Frames the tracker
resamples (a turn or strain above 4 %) are tracked by the driver itself.
"""

import os
import resource
import time

import numpy as np

from .. import frame_store, host
from ..points import candidate_points
from ..results import TrackResult
from ..settings import resolve


class BandWorker:
    """The actor on a worker: a BandEngine and the frame it has."""

    def __init__(self, reference, settings):
        self.engine = host.BandEngine(reference, settings)
        self.seconds = 0.0

    def set_frame(self, path, checkpoints):
        self.engine.set_frame(path, checkpoints)

    def track(self, points, stats, starts):
        t0 = time.perf_counter()
        out = self.engine.track(points, stats, starts)
        self.seconds += time.perf_counter() - t0
        return out

    def report(self):
        return {"rows_read": self.engine.rows_read(), "engine_seconds": self.seconds, "peak_bytes": _peak_bytes()}


# Points of one call of a band worker.
PIECE = 1 << 16


def _peak_bytes():
    """This process's peak resident memory so far."""
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def _band_edges(rows, bands):
    return np.linspace(0, rows, bands + 1).round().astype(np.int64)


def track_pair(reference_file, deformed_file, out_dir, client, *, bands=None, points=None, settings=None,
               **overrides):
    """Tracks points from the reference file into the deformed file with the
    waves shared among `bands` band workers (default: one per worker of the
    client), writes out_dir/frame_0001.csv as ``vantrel track`` writes its
    table and the report as out_dir/split.json, and returns (the
    TrackResult, the report: per band its rows, the rows its worker read of
    the two files, its engine seconds and its worker's peak memory; the
    driver's peak memory). points, settings and the keyword settings as
    vantrel.track takes them; the B-spline table, no mask and the fixed
    reference only (ValueError)."""
    reference, deformed = os.fspath(reference_file), os.fspath(deformed_file)
    s = resolve(settings, **overrides)
    if s.interp != "bspline-table":
        raise ValueError(f"interp: a split run reads the B-spline table ('bspline', the default), not '{s.interp}'")
    if s.reference != "fixed":
        raise ValueError(f"reference: a split run measures against the reference image ('fixed'), not "
                         f"'{s.reference}'")
    rows, cols, _ = host.image_info(reference)
    s.validate(rows, cols)
    workers = sorted(client.scheduler_info()["workers"])
    bands = bands or max(1, len(workers))
    if bands < 1:
        raise ValueError(f"bands: {bands} is not a band count (at least 1)")
    t0 = time.perf_counter()
    tracker = host.Tracker.from_file(reference, candidate_points(points, rows, cols, s), s)
    with tracker:
        frame, actors, edges = _track_split(tracker, reference, deformed, client, workers, bands, s)
        points = tracker.points
    # The tracker is given back before the fields of 1.9 M points are made.
    result = TrackResult.from_frame(points, frame, s)
    os.makedirs(out_dir, exist_ok=True)
    result.to_csv(os.path.join(out_dir, "frame_0001.csv"))
    reports = [a.report().result() for a in actors]
    report = {
        "bands": [{"rows": [int(edges[k]), int(edges[k + 1])], **reports[k]} for k in range(bands)],
        "valid": result.valid_count,
        "points": len(result.points),
        "seconds": time.perf_counter() - t0,
        "driver_peak_bytes": _peak_bytes(),
    }
    frame_store.write_json_atomic(os.path.join(out_dir, "split.json"), report)
    return result, report


def _track_split(tracker, reference, deformed, client, workers, bands, s):
    """The frame (host.FrameResult) with the waves run by band workers, the
    workers' actors and the bands' edges."""
    stats = tracker.reference_stats()
    pts = np.asarray(tracker.points)
    actors = [client.submit(BandWorker, reference, s, actor=True, pure=False,
                            workers=[workers[k % len(workers)]] if workers else None).result()
              for k in range(bands)]
    edges = _band_edges(tracker.shape[0], bands)
    seen = {"serial": -1}

    def run_wave(which, starts, records, off):
        serial = tracker.wave_serial()
        if serial != seen["serial"]:
            checkpoints = tracker.wave_checkpoints()
            for f in [a.set_frame(deformed, checkpoints) for a in actors]:
                f.result()
            seen["serial"] = serial
        start_row = pts[which, 0] + np.trunc(starts[:, 0])
        band = np.clip(np.searchsorted(edges[1:-1], np.nan_to_num(start_row), side="right"), 0, bands - 1)
        # Each band's points in pieces, one piece per band in flight at a
        # time: the bands work side by side, and neither end holds more
        # than a piece per band of a wave of millions of points.
        pieces = [np.array_split(sel, -(-sel.size // PIECE)) if sel.size else []
                  for sel in (np.flatnonzero(band == k) for k in range(bands))]
        for r in range(max(len(p) for p in pieces)):
            flight = []
            for k in range(bands):
                if r < len(pieces[k]):
                    sel = pieces[k][r]
                    w = which[sel]
                    flight.append((sel, actors[k].track(pts[w], stats[w], np.ascontiguousarray(starts[sel]))))
            for sel, future in flight:
                records[sel], off[sel] = future.result()

    tracker.run_waves_with(run_wave)
    frame = tracker.track_file(deformed)
    tracker.run_waves_with(None)
    return frame, actors, edges
