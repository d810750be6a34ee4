"""vantrel.track against the `vantrel track` tool on the demo pair (a
benchmark, not a test).

Makes the demo pair with `vantrel demo` once (build/bench-data/demo), then
alternates, N times: the tool as a process (`track REF DEF --out DIR
--no-maps --quiet`: read, track, write the CSV and the summary) and
vantrel.track(REF, DEF) followed by to_csv in this process (libraries
already loaded). Prints the medians and minima and their ratio; the two
CSV files must be identical.

    /usr/bin/python3 bench/python/track_vs_tool.py [N] [--threads T]
"""

import argparse
import filecmp
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "python"))

import vantrel  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("rounds", nargs="?", type=int, default=15)
    ap.add_argument("--threads", type=int, default=0, help="0: all cores (the tool's default)")
    a = ap.parse_args()
    build = os.environ.get("VANTREL_BUILD_DIR", os.path.join(ROOT, "build"))
    tool = os.path.join(build, "tools", "vantrel", "vantrel")
    data = os.path.join(build, "bench-data", "demo")
    ref, dfm = os.path.join(data, "reference.png"), os.path.join(data, "deformed.png")
    if not os.path.exists(dfm):
        subprocess.run([tool, "demo", "--out", data], check=True, capture_output=True)
    out = os.path.join(build, "bench-data", "track_vs_tool")
    os.makedirs(out, exist_ok=True)
    py_csv = os.path.join(out, "python.csv")
    threads = ["--threads", str(a.threads)] if a.threads else []
    kw = {"threads": a.threads} if a.threads else {}

    vantrel.track(ref, dfm, **kw)  # loads the libraries
    tool_s, py_s = [], []
    for _ in range(a.rounds):
        t = time.perf_counter()
        subprocess.run([tool, "track", ref, dfm, "--out", out, "--no-maps", "--quiet"] + threads,
                       check=True, capture_output=True)
        tool_s.append(time.perf_counter() - t)
        t = time.perf_counter()
        vantrel.track(ref, dfm, **kw).to_csv(py_csv)
        py_s.append(time.perf_counter() - t)
    same = filecmp.cmp(py_csv, os.path.join(out, "frame_0001.csv"), shallow=False)
    print("tool process          median %.4f s  min %.4f s" % (statistics.median(tool_s), min(tool_s)))
    print("vantrel.track+to_csv  median %.4f s  min %.4f s" % (statistics.median(py_s), min(py_s)))
    print("python / tool: median %.3f, min %.3f; CSV identical: %s"
          % (statistics.median(py_s) / statistics.median(tool_s), min(py_s) / min(tool_s), same))
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
