"""Tracking an image sequence on a Dask cluster.

The schedule is the one of ``vantrel.schedule.track_sequence(...,
keyframe_every=K)``: a sequential pass over the keyframes (one task per
keyframe, each starting from the previous keyframe with the search widened
for K frames of motion), then the chunks between keyframes as independent
tasks, each frame of a chunk starting from its predecessor. The task bodies
are the schedule's own functions and the engine's results do not depend on
where or with how many threads it runs, so the files equal those of a local
run bit for bit.

Workers read their own frames from the paths given (a folder all machines
see under the same path); only point states (seven doubles per point) and
small reports travel between them. Every frame is written by the task that
computes it (``frame_store``): a retried task rewrites the same files, and a
run started again over the same folder skips the frames already complete.
``summary.json`` comes last.
"""

import os
import socket
import time

from . import frame_store
from . import schedule_steps as steps

SUMMARY = "summary.json"


# --------------------------------------------------------------------------
# Task bodies (run on the workers; module-level so that they pickle by name)

def _where():
    try:
        from distributed import get_worker
        return get_worker().address
    except (ImportError, ValueError):
        return socket.gethostname()


def _delay(job):
    # A pause before each frame, for tests that need a run to last a while.
    if job["frame_delay"] > 0:
        time.sleep(job["frame_delay"])


def _track_and_store(job, reference, index, start_state, kind):
    """Tracks frame `index` (0-based) from start_state, writes its files and
    returns (state it leaves, its report)."""
    _delay(job)
    t0 = time.perf_counter()
    image = steps.load_image(job["frames"][index])
    t_load = time.perf_counter() - t0
    t1 = time.perf_counter()
    if kind == "keyframe":
        result = steps.track_keyframe(reference, image, start_state, job["keyframe_every"], job["options"])
    else:
        result = steps.track_frame(reference, image, start_state, job["options"])
    t_track = time.perf_counter() - t1
    t2 = time.perf_counter()
    info = {
        "index": index + 1,
        "image": job["frames"][index],
        "kind": kind,
        "valid": int(steps.valid_count(result)),
        "lost": int(len(steps.valid_of(result)) - steps.valid_count(result)),
        "load_seconds": t_load,
        "track_seconds": t_track,
        "worker": _where(),
    }
    info.update(steps.timings_of(result))
    frame_store.write_frame(job["out_dir"], index + 1, steps.as_arrays(result), info,
                            lambda tmp: steps.write_csv(result, tmp))
    info["write_seconds"] = time.perf_counter() - t2
    info["computed"] = True
    return steps.state_of(result), info


def _stored(job, index):
    """Report of a frame already complete in the folder."""
    _, _, _, info = frame_store.read_frame(job["out_dir"], index + 1)
    info["computed"] = False
    return info


def keyframe_task(job, reference, index, previous):
    """One link of the keyframe chain. previous: the state the previous
    keyframe left, None for the reference. Returns (state, report)."""
    if frame_store.is_complete(job["out_dir"], index + 1):
        return frame_store.read_state(job["out_dir"], index + 1), _stored(job, index)
    start = None if previous is None else previous[0]
    return _track_and_store(job, reference, index, start, "keyframe")


def chunk_task(job, reference, start_index, frames, start):
    """The frames of one chunk, each starting from its predecessor; the first
    from `start` (a keyframe task's result, None for the reference).
    Complete frames are skipped; the frame after one starts from its stored
    state. Returns the reports of the chunk's frames."""
    state = None            # the state the previous frame left, once known
    stored_from = None      # or the index of a complete frame whose npz holds it
    reports = []
    for index in frames:
        if frame_store.is_complete(job["out_dir"], index + 1):
            reports.append(_stored(job, index))
            state, stored_from = None, index
            continue
        if state is None:
            if stored_from is not None:
                state = frame_store.read_state(job["out_dir"], stored_from + 1)
            elif start is not None:
                state = start[0]
        state, report = _track_and_store(job, reference, index, state, "chunk")
        stored_from = None
        reports.append(report)
    return reports


def reference_task(reference_path):
    """The reference image, loaded once on a worker for every task."""
    return steps.load_image(reference_path)


def scan_task(out_dir, num_frames):
    """Creates the folder, removes a stale summary and tells which frames are
    complete (1-based)."""
    os.makedirs(out_dir, exist_ok=True)
    try:
        os.remove(os.path.join(out_dir, SUMMARY))
    except FileNotFoundError:
        pass
    return [k for k in range(1, num_frames + 1) if frame_store.is_complete(out_dir, k)]


def summary_task(out_dir, summary):
    frame_store.write_json_atomic(os.path.join(out_dir, SUMMARY), summary)
    return os.path.join(out_dir, SUMMARY)


# --------------------------------------------------------------------------
# The client side

def _wait(futures, timeout):
    from distributed import wait
    done = wait(futures, timeout=timeout, return_when="ALL_COMPLETED")
    return done


def track_frames(reference, frame_paths, out_dir, client, keyframe_every=8, threads=1,
                 frame_delay=0.0, timeout=None, **track_options):
    """Tracks the points of `reference` (an image path or a 2-D array) through
    the images `frame_paths` on the cluster of `client`, writing
    frame_000k.npz/.csv and summary.json to out_dir. threads: engine threads
    per task (one by default, so that one-thread workers do not
    oversubscribe their cores). track_options: the tracker's options (step,
    subset, shape, search, interp, prefilter, ...). frame_delay: a pause in
    seconds before each frame (for tests). timeout: seconds to wait for the
    whole run (None: no limit). Returns the summary as a dict."""
    t_start = time.perf_counter()
    if keyframe_every < 1:
        raise ValueError("keyframe_every must be at least 1, not %r" % (keyframe_every,))
    frames = [os.path.abspath(os.fspath(p)) for p in frame_paths]
    if not frames:
        raise ValueError("no frame to track")
    out_dir = os.path.abspath(os.fspath(out_dir))
    options = dict(track_options)
    options["threads"] = threads
    job = {"frames": frames, "out_dir": out_dir, "options": options,
           "keyframe_every": keyframe_every, "frame_delay": float(frame_delay)}

    if isinstance(reference, (str, bytes, os.PathLike)):
        reference_name = os.path.abspath(os.fspath(reference))
        ref = client.submit(reference_task, reference_name, pure=False)
    else:
        reference_name = None
        ref = client.scatter(reference, broadcast=True, hash=False)

    complete = set(client.submit(scan_task, out_dir, len(frames), pure=False).result(timeout=timeout))
    keyframes, chunks = steps.plan(len(frames), keyframe_every)

    # The keyframe chain first (it is the critical path), then the chunks,
    # each as soon as its keyframe is known.
    key_futures = {}
    previous = None
    for n, index in enumerate(keyframes):
        previous = client.submit(keyframe_task, job, ref, index, previous,
                                 priority=100 + len(keyframes) - n, pure=False)
        key_futures[index] = previous
    chunk_futures = []
    for start_index, members in chunks:
        if all(i + 1 in complete for i in members):
            continue
        start = None if start_index is None else key_futures[start_index]
        chunk_futures.append(client.submit(chunk_task, job, ref, start_index, list(members), start,
                                           pure=False))

    reports = {}
    key_reports = [client.submit(_second, f, pure=False) for f in key_futures.values()]
    _wait(key_reports + chunk_futures, timeout)
    for rep in client.gather(key_reports):
        reports[rep["index"]] = rep
    for chunk in client.gather(chunk_futures):
        for rep in chunk:
            reports[rep["index"]] = rep
    missing = [k for k in range(1, len(frames) + 1) if k not in reports]
    if missing:
        # chunks wholly complete before this run: their reports from the files
        stored = client.submit(_stored_reports, job, [k - 1 for k in missing], pure=False)
        for rep in stored.result(timeout=timeout):
            reports[rep["index"]] = rep
    points = client.submit(_points_of, out_dir, 1, pure=False).result(timeout=timeout)

    summary = _summary(job, reference_name, keyframes, chunks, reports, points,
                       time.perf_counter() - t_start, client)
    client.submit(summary_task, out_dir, summary, pure=False).result(timeout=timeout)
    return summary


def _second(pair):
    return pair[1]


def _stored_reports(job, indices):
    return [_stored(job, i) for i in indices]


def _points_of(out_dir, k):
    _, _, points, _ = frame_store.read_frame(out_dir, k)
    return int(len(points))


def _summary(job, reference_name, keyframes, chunks, reports, num_points, total, client):
    frames = [reports[k] for k in sorted(reports)]
    workers = sorted({r["worker"] for r in frames if r.get("computed")})
    computed = [r for r in frames if r.get("computed")]
    return {
        "tool": "vantrel.distributed",
        "reference": reference_name,
        "settings": dict(job["options"], keyframe_every=job["keyframe_every"]),
        "points": num_points,
        "plan": {
            "keyframes": [i + 1 for i in keyframes],
            "chunks": [{"start": None if s is None else s + 1, "frames": [i + 1 for i in m]}
                       for s, m in chunks],
        },
        "frames": frames,
        "computed_frames": len(computed),
        "skipped_frames": len(frames) - len(computed),
        "workers": workers,
        "cluster_workers": sorted(client.scheduler_info().get("workers", {})),
        "timings": {
            "track_seconds": sum(r["track_seconds"] for r in computed),
            "load_seconds": sum(r["load_seconds"] for r in computed),
            "write_seconds": sum(r.get("write_seconds", 0.0) for r in computed),
            "total_seconds": total,
        },
    }


if __name__ == "__main__":
    import sys
    from vantrel.distributed_cli import main
    sys.exit(main())
