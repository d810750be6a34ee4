"""One large pair split among local Dask workers (a benchmark, not a test).

Writes the speckle pair with build/bench/large_pair if absent (8-bit TIFF in
strips of about 8 KB; kept in build/bench-data), runs `vantrel track REF DEF`
with the tool's defaults, then `python3 -m vantrel.distributed --scheduler
local:W REF DEF --bands B` (the waves shared among B band workers, one
engine thread each), alternating the two (A B A B). Prints each run's time
and the largest peak resident memory of any one of its processes, the rows
each band worker read of the two files, and whether the split run's CSV is
byte-identical to the tool's.

    /usr/bin/python3 bench/python/split_pair.py [--size 16000x12000] [--motion small|shift]
        [--bands 2] [--workers 2] [--rounds 1]
"""

import argparse
import filecmp
import json
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MOTIONS = {"small": [], "shift": ["15", "-6"]}


def timed_peak(cmd, env=None):
    """(exit code, seconds, the largest peak RSS of one process in bytes)."""
    probe = ("import resource, subprocess, sys, time; t = time.perf_counter(); "
             "r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL); "
             "print(r.returncode, time.perf_counter() - t, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    out = subprocess.run([sys.executable, "-c", probe] + cmd, check=True, capture_output=True, text=True,
                         env=env).stdout
    code, seconds, kib = out.split()
    return int(code), float(seconds), int(kib) * 1024


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--size", default="16000x12000", help="ROWSxCOLS [16000x12000]")
    ap.add_argument("--motion", choices=sorted(MOTIONS), default="small")
    ap.add_argument("--bands", type=int, default=2)
    ap.add_argument("--workers", type=int, default=2)
    ap.add_argument("--rounds", type=int, default=1)
    a = ap.parse_args()
    build = os.environ.get("VANTREL_BUILD_DIR", os.path.join(ROOT, "build"))
    tool = os.path.join(build, "tools", "vantrel", "vantrel")
    python = os.path.join(build, "venv", "bin", "python")
    if not os.path.exists(python):
        sys.exit(f"{python}: absent; `bash scripts/python_test.sh` makes the venv with the package installed")
    rows, cols = (int(v) for v in a.size.split("x"))
    data = os.path.join(build, "bench-data", f"large_{rows}x{cols}" + ("" if a.motion == "small" else "_" + a.motion))
    ref, dfm = os.path.join(data, "reference.tif"), os.path.join(data, "deformed.tif")
    if not os.path.exists(dfm):
        os.makedirs(data, exist_ok=True)
        subprocess.run([os.path.join(build, "bench", "large_pair"), str(rows), str(cols), data] + MOTIONS[a.motion],
                       check=True)
    tool_out, split_out = os.path.join(data, "out_default"), os.path.join(data, "out_split")
    runs = [("vantrel track", [tool, "track", ref, dfm, "--out", tool_out, "--overwrite", "--quiet"]),
            (f"split, {a.bands} bands on {a.workers} workers",
             [python, "-m", "vantrel.distributed", "--scheduler", f"local:{a.workers}", ref, dfm, "--out", split_out,
              "--bands", str(a.bands), "--threads", "1"])]
    table = []
    for r in range(a.rounds):
        for label, cmd in runs:
            code, seconds, peak = timed_peak(cmd)
            if code != 0:
                sys.exit(f"{label}: exited with {code}")
            table.append((label, r + 1, seconds, peak))
    same = filecmp.cmp(os.path.join(tool_out, "frame_0001.csv"), os.path.join(split_out, "frame_0001.csv"),
                       shallow=False)
    with open(os.path.join(split_out, "split.json")) as f:
        report = json.load(f)
    print(f"{a.size} {a.motion}: {report['valid']} of {report['points']} points valid; the split run's CSV is "
          f"{'byte-identical to' if same else 'DIFFERENT from'} the tool's")
    print("| run | round | wall s | largest process peak RSS |")
    print("|---|---|---|---|")
    for label, r, seconds, peak in table:
        print(f"| {label} | {r} | {seconds:.1f} | {peak / 2**30:.2f} GB |")
    print(f"driver peak RSS {report['driver_peak_bytes'] / 2**30:.2f} GB")
    print("| band | rows | reference rows read (first, end) | frame rows read (first, end) | engine s | worker peak RSS |")
    print("|---|---|---|---|---|---|")
    for k, b in enumerate(report["bands"]):
        ref_read, frame_read = b["rows_read"]["reference"], b["rows_read"]["frame"]
        print(f"| {k + 1} | {b['rows'][0]} .. {b['rows'][1]} | {ref_read[0]} ({ref_read[1]}, {ref_read[2]}) "
              f"| {frame_read[0]} ({frame_read[1]}, {frame_read[2]}) | {b['engine_seconds']:.1f} "
              f"| {b['peak_bytes'] / 2**30:.2f} GB |")


if __name__ == "__main__":
    main()
