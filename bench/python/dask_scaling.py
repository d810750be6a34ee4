"""Scaling of vantrel.distributed on a LocalCluster (a benchmark, not a test).

A translating speckle sequence (default 40 frames of 1024 x 1024, 8-bit
TIFF, made once in build/bench-data/) is tracked with 1 and with 2 worker
processes of one thread each, with the same keyframe schedule. Prints the
wall time of each run (the cluster already up), the ratio, and the cluster's
overhead per frame with one worker: (wall time - the per-frame load, track
and write times measured inside the tasks) / frames, as a fraction of the
mean tracking time of an ordinary (not key) frame. The two runs must give the same files.

    /usr/bin/python3 bench/python/dask_scaling.py [--frames 40] [--size 1024] [--keyframe-every 5] [--search 1]
"""

import argparse
import filecmp
import os
import shutil
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "python"))
sys.path.insert(0, os.path.join(ROOT, "python", "tests"))

from speckle_frames import speckle_frames  # noqa: E402


def sequence(size, frames):
    folder = os.path.join(ROOT, "build", "bench-data", "dask_speckle_%d_%d" % (size, frames))
    names = ["reference.tif"] + ["frame_%02d.tif" % k for k in range(1, frames + 1)]
    if not all(os.path.exists(os.path.join(folder, n)) for n in names):
        t0 = time.perf_counter()
        speckle_frames(folder, size, frames)
        print("made %d frames of %d x %d in %s (%.1f s)" % (frames, size, size, folder, time.perf_counter() - t0))
    paths = [os.path.join(folder, n) for n in names]
    return paths[0], paths[1:]


def run(workers, reference, frames, out_dir, keyframe_every, options):
    from distributed import Client, LocalCluster
    from vantrel import distributed as vd

    t0 = time.perf_counter()
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=":0",
                      silence_logs=40) as cluster, Client(cluster) as client:
        client.wait_for_workers(workers, timeout=120)
        startup = time.perf_counter() - t0
        t1 = time.perf_counter()
        summary = vd.track_frames(reference, frames, out_dir, client, keyframe_every=keyframe_every,
                                  timeout=3600, **options)
        wall = time.perf_counter() - t1
    return wall, startup, summary


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--frames", type=int, default=40)
    p.add_argument("--size", type=int, default=1024)
    p.add_argument("--keyframe-every", type=int, default=5)
    p.add_argument("--step", type=int, default=None)
    # the sequence moves 0.4 px a frame: +-1 px covers a frame, +-5 px a keyframe
    p.add_argument("--search", type=int, default=1)
    p.add_argument("--keep", action="store_true", help="keep the output folders")
    args = p.parse_args()
    options = {k: v for k, v in (("step", args.step), ("search", args.search)) if v is not None}

    reference, frames = sequence(args.size, args.frames)
    load_before = os.getloadavg()[0]
    scratch = tempfile.mkdtemp(prefix="dask_scaling_", dir=os.path.join(ROOT, "build"))
    try:
        results = {}
        for workers in (1, 2):
            out_dir = os.path.join(scratch, "w%d" % workers)
            wall, startup, summary = run(workers, reference, frames, out_dir, args.keyframe_every, options)
            results[workers] = (wall, summary)
            print("%d worker(s): %.2f s for %d frames, %d points (cluster start %.1f s; workers used: %d)"
                  % (workers, wall, len(frames), summary["points"]["tracked"], startup, len(summary["workers"])))
        names = sorted(n for n in os.listdir(os.path.join(scratch, "w1")) if n.startswith("frame_"))
        same = all(filecmp.cmp(os.path.join(scratch, "w1", n), os.path.join(scratch, "w2", n), shallow=False)
                   for n in names if n.endswith(".csv"))
        wall1, s1 = results[1]
        wall2, s2 = results[2]
        frames_info = s1["frames"]
        inside = sum(f["load_seconds"] + f["compute_seconds"] + f["write_seconds"] for f in frames_info)
        key = [f["compute_seconds"] for f in frames_info if f["kind"] == "keyframe"]
        other = [f["compute_seconds"] for f in frames_info if f["kind"] != "keyframe"]
        overhead = (wall1 - inside) / len(frames_info)
        # against the stricter yardstick: an ordinary frame (keyframes cost more)
        track = sum(other) / max(1, len(other))
        st = s1["settings"]
        print("settings: subset %d, step %d, search %d, %s, prefilter %g, threads per task %d"
              % (st["subset"], st["step"], st["search"], st["interp"], st["prefilter"], st["threads"]))
        print("keyframe every %d: keyframes %d (mean track %.3f s), other frames %d (mean track %.3f s)"
              % (args.keyframe_every, len(key), sum(key) / max(1, len(key)), len(other),
                 sum(other) / max(1, len(other))))
        print("ratio 1 worker / 2 workers: %.2f (target >= 1.7)" % (wall1 / wall2))
        print("cluster overhead per frame (1 worker): %.4f s = %.1f %% of an ordinary frame's tracking time %.3f s "
              "(target < 10 %%)" % (overhead, 100 * overhead / track, track))
        print("per frame inside the tasks: load %.3f s, write %.3f s; engine %.3f s, deformed input %.3f s"
              % tuple(sum(f[k] for f in frames_info) / len(frames_info)
                      for k in ("load_seconds", "write_seconds", "track_seconds", "prepare_seconds")))
        # How well the two workers were kept busy, whatever else runs on the
        # machine: the time spent inside the tasks over twice the wall time,
        # and how much slower an ordinary frame was than with one worker
        # (another job on the cores, or the two workers' shared memory bandwidth).
        inside2 = sum(f["load_seconds"] + f["compute_seconds"] + f["write_seconds"] for f in s2["frames"])
        other2 = [f["compute_seconds"] for f in s2["frames"] if f["kind"] != "keyframe"]
        print("2 workers: busy %.0f %% of the time; an ordinary frame took %.2f x its 1-worker time"
              % (100 * inside2 / (2 * wall2), (sum(other2) / len(other2)) / track))
        for name, s in (("1 worker", s1), ("2 workers", s2)):
            cpu = sum(f["compute_cpu_seconds"] for f in s["frames"])
            print("%s: the tasks got %.0f %% of a core while tracking" % (name, 100 * cpu / sum(
                f["compute_seconds"] for f in s["frames"])))
        print("load average before / after: %.2f / %.2f" % (load_before, os.getloadavg()[0]))
        print("CSV files of both runs identical: %s" % ("yes" if same else "NO"))
        return 0 if same else 1
    finally:
        if not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
