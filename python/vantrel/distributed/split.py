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

import json
import os
import time

import numpy as np

from .. import host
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
        return {"rows_read": self.engine.rows_read(), "engine_seconds": self.seconds}


def _band_edges(rows, bands):
    return np.linspace(0, rows, bands + 1).round().astype(np.int64)


def track_pair(reference_file, deformed_file, out_dir, client, *, bands=None, points=None, settings=None,
               **overrides):
    """Tracks points from the reference file into the deformed file with the
    waves shared among `bands` band workers (default: one per worker of the
    client), writes out_dir/frame_0001.csv as ``vantrel track`` writes its
    table and the report as out_dir/split.json, and returns (the TrackResult, a report: per band its rows, the
    rows its worker read of the two files and its engine seconds). points,
    settings and the keyword settings as vantrel.track takes them; the
    B-spline table, no mask and the fixed reference only (ValueError)."""
    reference, deformed = os.fspath(reference_file), os.fspath(deformed_file)
    s = resolve(settings, **overrides)
    rows, cols, _ = host.image_info(reference)
    s.validate(rows, cols)
    workers = sorted(client.scheduler_info()["workers"])
    bands = bands or max(1, len(workers))
    if bands < 1:
        raise ValueError(f"bands: {bands} is not a band count (at least 1)")
    t0 = time.perf_counter()
    tracker = host.Tracker.from_file(reference, candidate_points(points, rows, cols, s), s)
    with tracker:
        return _track_split(tracker, reference, deformed, out_dir, client, workers, bands, s, t0)


def _track_split(tracker, reference, deformed, out_dir, client, workers, bands, s, t0):
    tracker.run_waves_with(lambda which, starts: None)  # refuses what a split run does not take, first
    stats = tracker.reference_stats()
    pts = np.asarray(tracker.points)
    actors = [client.submit(BandWorker, reference, s, actor=True, pure=False,
                            workers=[workers[k % len(workers)]] if workers else None).result()
              for k in range(bands)]
    edges = _band_edges(tracker.shape[0], bands)
    seen = {"serial": -1}

    def run_wave(which, starts):
        serial = tracker.wave_serial()
        if serial != seen["serial"]:
            checkpoints = tracker.wave_checkpoints()
            for f in [a.set_frame(deformed, checkpoints) for a in actors]:
                f.result()
            seen["serial"] = serial
        start_row = pts[which, 0] + np.trunc(starts[:, 0])
        band = np.clip(np.searchsorted(edges[1:-1], np.nan_to_num(start_row), side="right"), 0, bands - 1)
        records = np.empty((len(which), 7))
        off = np.empty(len(which), dtype=np.uint8)
        parts = []
        for k in range(bands):
            sel = np.flatnonzero(band == k)
            if sel.size:
                w = which[sel]
                parts.append((sel, actors[k].track(pts[w], stats[w], np.ascontiguousarray(starts[sel]))))
        for sel, future in parts:
            r, o = future.result()
            records[sel], off[sel] = r, o
        return records, off

    tracker.run_waves_with(run_wave)
    frame = tracker.track_file(deformed)
    tracker.run_waves_with(None)
    result = TrackResult.from_frame(tracker.points, frame, s)
    os.makedirs(out_dir, exist_ok=True)
    result.to_csv(os.path.join(out_dir, "frame_0001.csv"))
    reports = [a.report().result() for a in actors]
    report = {
        "bands": [{"rows": [int(edges[k]), int(edges[k + 1])], **reports[k]} for k in range(bands)],
        "valid": result.valid_count,
        "points": len(result.points),
        "seconds": time.perf_counter() - t0,
    }
    with open(os.path.join(out_dir, "split.json"), "w", encoding="utf-8") as f:
        json.dump(report, f, indent=1)
    return result, report
