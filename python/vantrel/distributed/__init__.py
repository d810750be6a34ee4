"""Tracking an image sequence on a Dask cluster.

The schedule is the one of ``vantrel.track_sequence(..., keyframe_every=K)``
(vantrel.schedule): the keyframes K-1, 2K-1, ... one after the other, each
from the previous keyframe (the tracker's first stage finds K frames of motion),
as a chain of tasks; then the chunks between keyframes as independent
tasks, each frame of a chunk starting from its predecessor. The task bodies
are the schedule's own functions (track_keyframes, track_chunk) and the
engine's results do not depend on where or with how many threads it runs,
so the files equal those of the local run bit for bit.

Workers read the reference and their frames from the paths given (a folder
that every machine sees under the same path); only the point list, point
states (seven doubles per point) and small reports travel between them.
Every frame is written by the task that computes it (frame_store): a
retried task rewrites the same files, and a run started again over the same
folder skips the frames already complete, a chunk going on from the stored
state of its last complete frame. summary.json is written last.

The command line (python3 -m vantrel.distributed) is cli.py, which uses
this module; this module never imports it.
"""

import hashlib
import json
import os
import socket
import time

import numpy as np

from .. import frame_store, host, schedule
from ..images import as_image, check_same_size
from ..points import candidate_points
from ..records import FIELD_NAMES
from ..settings import Settings, resolve

SUMMARY = "summary.json"
SERIES = "series.pvd"
RUN = "run.json"
# The per-point arrays of a TrackResult stored in each frame's npz besides
# the records, valid flags and points.
_NAMED = FIELD_NAMES


# --------------------------------------------------------------------------
# Task bodies (run on the workers; module-level so that they pickle by name)

def _where():
    try:
        from distributed import get_worker
        return get_worker().address
    except (ImportError, ValueError):
        return socket.gethostname()


def _load_reference(reference):
    return as_image(reference, "reference")


def _finish(job, index, path, result, load_seconds, compute_seconds, cpu_seconds):
    """Writes the files of frame `index` (0-based). Returns (the frame's
    records, its report)."""
    t2 = time.perf_counter()
    report = {
        "index": index + 1,
        "image": path,
        "valid": result.valid_count,
        "lost": len(result) - result.valid_count,
        "lost_by_reason": result.report.get("lost_by_reason", {}),
        "noise": result.report.get("noise", 0.0),
        "first_stage": result.report.get("first_stage", False),
        "load_seconds": load_seconds,
        "compute_seconds": compute_seconds,   # the schedule function: input, engine (and a keyframe's tracker)
        "compute_cpu_seconds": cpu_seconds,   # below compute_seconds when the core is shared
        "prepare_seconds": float(result.prepare_seconds),
        "track_seconds": float(result.track_seconds),
        "worker": _where(),
    }
    arrays = {name: np.asarray(getattr(result, name)) for name in _NAMED}
    arrays.update(points=result.points, records=result.records, valid=result.valid.astype(np.uint8),
                  status=result.status, uncertainty_px=result.uncertainty_px)
    report["vtk"] = os.path.basename(result.to_vtk(os.path.join(job["out_dir"], frame_store.frame_stem(index + 1))))
    frame_store.write_frame(job["out_dir"], index + 1, arrays, report, result.to_csv)
    report["write_seconds"] = time.perf_counter() - t2
    report["computed"] = True
    return np.array(result.records), report


def _load_frame(path, ref):
    """A frame's image; messages name its file."""
    image = as_image(path, path)
    check_same_size(image, ref, path)
    return image


def _compute(job, index, path, ref, track):
    """Loads frame `index` (0-based) from path, runs track(image) (a schedule
    function over that one frame) and writes the frame's files. Returns (the
    frame's records, its report)."""
    if job["frame_delay"] > 0:  # a pause for tests that need a run to last
        time.sleep(job["frame_delay"])
    t0 = time.perf_counter()
    image = _load_frame(path, ref)
    t1, c1 = time.perf_counter(), time.process_time()
    result = track(image)
    t2, c2 = time.perf_counter(), time.process_time()
    return _finish(job, index, path, result, t1 - t0, t2 - t1, c2 - c1)


def _track_stretch(job, ref, points, indices, paths, state):
    """Frames `indices` (consecutive, 0-based) with one tracker, the first
    from `state`, each written as soon as it is done. Returns their reports."""
    path_of = dict(zip(indices, paths))
    clock = {}
    reports = []

    def load(index):
        if job["frame_delay"] > 0:  # a pause for tests that need a run to last
            time.sleep(job["frame_delay"])
        t0 = time.perf_counter()
        image = _load_frame(path_of[index], ref)
        clock.update(load=time.perf_counter() - t0, wall=time.perf_counter(), cpu=time.process_time())
        return image

    def done(result):
        wall, cpu = time.perf_counter() - clock["wall"], time.process_time() - clock["cpu"]
        reports.append(_finish(job, result.frame, path_of[result.frame], result, clock["load"], wall, cpu)[1])

    schedule.track_chunk(ref, load, list(indices), state, points, job["settings"], on_frame=done)
    return reports


def _stored(job, index):
    report = frame_store.read_report(job["out_dir"], index + 1)
    report["computed"] = False
    return report


def keyframe_task(job, reference, points, index, path, previous):
    """One link of the keyframe chain: keyframe `index` (image file path)
    from the state the previous link left (previous: its (records, report);
    the run's start for the first link: (records or None, None)). Returns
    (records, report)."""
    if frame_store.is_complete(job["out_dir"], index + 1):
        return frame_store.read_state(job["out_dir"], index + 1), _stored(job, index)
    ref = _load_reference(reference)
    start = previous[0]
    return _compute(job, index, path, ref, lambda image: schedule.track_keyframes(
        ref, {index: image}, [index], points, job["settings"], job["keyframe_every"], start)[0])


def chunk_task(job, reference, points, frames, paths, first):
    """The frames of one chunk (indices and image file paths), each from its
    predecessor, the first from `first` (the keyframe task's (records,
    report), or the run's start (records or None, None)). Complete frames
    are skipped; each stretch of frames still to do is tracked with one
    tracker, from the stored state of the complete frame before it. Returns
    the reports of the chunk's frames."""
    ref = None
    reports = []
    k = 0
    while k < len(frames):
        if frame_store.is_complete(job["out_dir"], frames[k] + 1):
            reports.append(_stored(job, frames[k]))
            k += 1
            continue
        end = k
        while end < len(frames) and not frame_store.is_complete(job["out_dir"], frames[end] + 1):
            end += 1
        state = first[0] if k == 0 else frame_store.read_state(job["out_dir"], frames[k - 1] + 1)
        if ref is None:
            ref = _load_reference(reference)
        reports += _track_stretch(job, ref, points, frames[k:end], paths[k:end], state)
        k = end
    return reports


def points_task(reference, points, settings, keyframe_every):
    """The points every frame tracks (schedule.common_points) and the grid size."""
    ref = _load_reference(reference)
    common = schedule.common_points(ref, points, settings, keyframe_every)
    grid = len(candidate_points(points, *ref.shape, settings))
    return {"points": common, "grid": grid, "rows": ref.shape[0], "cols": ref.shape[1]}


def scan_task(out_dir, num_frames, run):
    """Creates the folder, removes the summary and the temporary files that
    an earlier run left (a writer killed mid-file) and tells which frames are
    complete (1-based) and whether this created the folder. run: what decides
    the numbers (settings, keyframe spacing, reference, points, frames), kept
    in run.json: frames of a different run are never taken as complete
    (ValueError). run.json itself is written by claim_task, once the input
    has been found good."""
    run_path = os.path.join(out_dir, RUN)
    if os.path.exists(run_path):
        with open(run_path, encoding="utf-8") as f:
            earlier = json.load(f)
        if earlier != run:
            changed = sorted(k for k in set(earlier) | set(run) if earlier.get(k) != run.get(k))
            raise ValueError("%s: holds the frames of another run (different %s); use another folder or "
                             "empty it" % (out_dir, ", ".join(changed)))
    elif os.path.isdir(out_dir) and any(frame_store.is_complete(out_dir, k) for k in range(1, num_frames + 1)):
        raise ValueError("%s: holds frames of an unknown run (no %s); use another folder or empty it"
                         % (out_dir, RUN))
    created = not os.path.exists(out_dir)
    os.makedirs(out_dir, exist_ok=True)
    for name in (SUMMARY, SERIES):
        try:
            os.remove(os.path.join(out_dir, name))
        except FileNotFoundError:
            pass
    frame_store.remove_temporaries(out_dir)
    return {"complete": [k for k in range(1, num_frames + 1) if frame_store.is_complete(out_dir, k)],
            "created": created}


def claim_task(out_dir, run, info):
    """Writes run.json once the reference and settings were found good (info:
    points_task's result, which this waits for)."""
    frame_store.write_json_atomic(os.path.join(out_dir, RUN), run)
    return info["points"]


def abandon_task(out_dir, num_frames, created):
    """After a failed or interrupted run with no complete frame: removes its
    run.json (so the corrected command is no "other run") and the folder if
    the run created it and it is empty."""
    if any(frame_store.is_complete(out_dir, k) for k in range(1, num_frames + 1)):
        return
    frame_store.remove_temporaries(out_dir)
    for name in (RUN, SUMMARY, SERIES):
        try:
            os.remove(os.path.join(out_dir, name))
        except FileNotFoundError:
            pass
    if created:
        try:
            os.rmdir(out_dir)
        except OSError:
            pass


def stored_reports_task(out_dir, numbers):
    return [dict(frame_store.read_report(out_dir, k), computed=False) for k in numbers]


def summary_task(out_dir, summary):
    """The .pvd series of the frames' VTK files, then the summary (last)."""
    host.write_series_pvd(os.path.join(out_dir, SERIES),
                          [(f["index"], f["vtk"]) for f in summary["frames"] if f.get("vtk")])
    frame_store.write_json_atomic(os.path.join(out_dir, SUMMARY), summary)


def _report_of(link):
    return link[1]


def _point_summary(info):
    return dict({k: v for k, v in info.items() if k != "points"}, tracked=len(info["points"]))


# --------------------------------------------------------------------------
# The client side

def _digest(array):
    a = np.ascontiguousarray(array)
    return "sha1:%s:%s:%s" % (a.dtype.str, "x".join(map(str, a.shape)), hashlib.sha1(a.tobytes()).hexdigest())


def _run_identity(settings, keyframe_every, reference_name, reference, points, start, frames):
    """Everything that decides the numbers of the frames (the threads, the
    engine's chunk size and the memory aim do not), as JSON values."""
    numbers = {k: v for k, v in settings.as_dict().items() if k not in ("threads", "chunk_size", "memory")}
    return {
        "settings": numbers,
        "keyframe_every": keyframe_every,
        "reference": reference_name if reference_name is not None else _digest(reference),
        "points": None if points is None else _digest(np.asarray(points)),
        "start": None if start is None else _digest(start),
        "frames": frames,
    }


def track_frames(reference, frame_paths, out_dir, client, keyframe_every=8, *, threads=1, points=None,
                 start=None, settings=None, frame_delay=0.0, timeout=None, **track_options):
    """Tracks the points of `reference` (an image path, or an array, which is
    scattered to the workers) through the images `frame_paths` on the
    cluster of `client`, with a keyframe every `keyframe_every` frames;
    writes frame_000k.npz/.csv (k from 1) and summary.json to out_dir.
    Gives the numbers of vantrel.track_sequence(reference, frame_paths,
    keyframe_every=K, ...) to the last bit.

    threads: engine threads per task (default 1: a one-thread worker per
    core does not oversubscribe it). points, start (starting displacements
    (n, 2), records (n, 7) or a TrackResult over the tracked points),
    settings and track_options (step, subset, shape, search, interp,
    prefilter, min_corr, ...): as for track_sequence. frame_delay: a pause
    in seconds before each frame (for tests). timeout: seconds to wait for
    the run (None: no limit).
    Returns the summary (a dict)."""
    t_start = time.perf_counter()
    s = resolve(settings, threads=threads, **track_options)
    if not isinstance(s, Settings):
        raise TypeError("settings: expected a vantrel.Settings")
    frames = [os.path.abspath(os.fspath(p)) for p in frame_paths]
    if not frames:
        raise ValueError("frame_paths: no frame to track")
    schedule_plan = schedule.plan(len(frames), keyframe_every)
    out_dir = os.path.abspath(os.fspath(out_dir))
    if start is not None:
        start = np.array(getattr(start, "records", start), dtype=np.float64)
    job = {"out_dir": out_dir, "settings": s, "keyframe_every": keyframe_every,
           "frame_delay": float(frame_delay)}

    if isinstance(reference, (str, bytes, os.PathLike)):
        reference_name = ref = os.path.abspath(os.fspath(reference))
    else:
        reference_name = None
        ref = client.scatter(np.ascontiguousarray(reference), broadcast=True, hash=False)

    deadline = None if timeout is None else time.monotonic() + timeout

    def left():
        return None if deadline is None else max(0.001, deadline - time.monotonic())

    futures = []
    created = None  # known once the folder is scanned
    try:
        identity = _run_identity(s, keyframe_every, reference_name, reference, points, start, frames)
        scan = client.submit(scan_task, out_dir, len(frames), identity, pure=False)
        info = client.submit(points_task, ref, points, s, keyframe_every, pure=False)
        # What the first keyframe and the first chunk start from, as a link of
        # the chain; given inline (two tasks) so that no worker's death loses it.
        origin = (start, None)
        futures += [scan, info]
        scanned = scan.result(timeout=left())
        complete, created = set(scanned["complete"]), scanned["created"]
        pts = client.submit(claim_task, out_dir, identity, info, pure=False)
        futures.append(pts)

        # The keyframe chain first: it is the critical path. Each chunk
        # follows as soon as its keyframe is known.
        links = {}
        previous = origin
        for n, index in enumerate(schedule_plan.keyframes):
            previous = client.submit(keyframe_task, job, ref, pts, index, frames[index], previous, pure=False,
                                     priority=1000 - n)
            links[index] = previous
        chunk_futures = []
        for chunk in schedule_plan.chunks:
            if all(i + 1 in complete for i in chunk.frames):
                continue
            first = origin if chunk.start < 0 else links[chunk.start]
            chunk_futures.append(client.submit(chunk_task, job, ref, pts, list(chunk.frames),
                                               [frames[i] for i in chunk.frames], first, pure=False))
        key_reports = [client.submit(_report_of, f, pure=False) for f in links.values()]
        futures += list(links.values()) + chunk_futures + key_reports

        from distributed import wait
        wait(key_reports + chunk_futures + [info], timeout=left())
        reports = {}
        for r in client.gather(key_reports):
            reports[r["index"]] = r
        for chunk in client.gather(chunk_futures):
            for r in chunk:
                reports[r["index"]] = r
        missing = [k for k in range(1, len(frames) + 1) if k not in reports]
        if missing:  # chunks complete before this run
            stored = client.submit(stored_reports_task, out_dir, missing, pure=False)
            futures.append(stored)
            for r in stored.result(timeout=left()):
                reports[r["index"]] = r
        point_info = client.submit(_point_summary, info, pure=False)
        futures.append(point_info)
        point_info = point_info.result(timeout=left())
    except BaseException:
        # a failed task, the timeout, an interrupt: nothing of this run goes on,
        # and a run that completed no frame leaves no run.json or folder
        client.cancel(futures)
        if created is not None:
            try:
                client.submit(abandon_task, out_dir, len(frames), created, pure=False).result(timeout=30)
            except BaseException:  # the cluster may be gone: the first error is the one to tell
                pass
        raise

    summary = _summary(job, reference_name, schedule_plan, reports, point_info,
                       time.perf_counter() - t_start, client)
    client.submit(summary_task, out_dir, summary, pure=False).result(timeout=left())
    return summary


def _summary(job, reference_name, schedule_plan, reports, point_info, total, client):
    frames = [reports[k] for k in sorted(reports)]
    computed = [r for r in frames if r["computed"]]
    keyframes = {i + 1 for i in schedule_plan.keyframes}
    for r in frames:
        r["kind"] = "keyframe" if r["index"] in keyframes else "chunk"
    settings = dict(job["settings"].as_dict(), keyframe_every=job["keyframe_every"])
    return {
        "tool": "vantrel.distributed",
        "reference": reference_name,
        "rows": point_info["rows"],
        "cols": point_info["cols"],
        "settings": settings,
        "points": {"grid": point_info["grid"], "dropped_at_edges": point_info["grid"] - point_info["tracked"],
                   "tracked": point_info["tracked"]},
        "plan": {
            "keyframes": [i + 1 for i in schedule_plan.keyframes],
            "chunks": [{"start": None if c.start < 0 else c.start + 1, "frames": [i + 1 for i in c.frames]}
                       for c in schedule_plan.chunks],
        },
        "frames": frames,
        "computed_frames": len(computed),
        "skipped_frames": len(frames) - len(computed),
        "workers": sorted({r["worker"] for r in computed}),
        "cluster_workers": sorted(client.scheduler_info().get("workers", {})),
        "timings": {
            "load_seconds": sum(r["load_seconds"] for r in computed),
            "compute_seconds": sum(r["compute_seconds"] for r in computed),
            "track_seconds": sum(r["track_seconds"] for r in computed),
            "write_seconds": sum(r["write_seconds"] for r in computed),
            "total_seconds": total,
        },
    }
