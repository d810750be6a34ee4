"""Large images in bounded memory (a benchmark, not a test).

Writes a speckle pair of each size asked for with build/bench/large_pair
(8-bit TIFF; kept in build/bench-data) under a motion: `small` (0.3 and
-0.4 px and a strain of 1e-3), `shift` (15 and -6 px: the first stage
runs) or `turn` (10 degrees about the centre: the first stage, the
resampling and, on large images, growth beyond the first stage's reach), then
runs `vantrel track REF DEF --out DIR` with the tool's defaults (the 1 GiB
memory aim, maps and VTK files included) and, where the machine holds it,
with `--memory 0` (the whole table at once), alternating the two (A B A B).
Each run's peak resident memory comes from the kernel (the child's
ru_maxrss), its times from its summary. The CSVs of the two settings must be
byte-identical.

    /usr/bin/python3 bench/python/large_images.py [--size 6000x8000 ...] [--motion small|shift|turn ...]
        [--rounds 2] [--no-whole]
"""

import argparse
import filecmp
import json
import os
import resource
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# large_pair's motion arguments: TX TY [DEGREES].
MOTIONS = {"small": [], "shift": ["15", "-6"], "turn": ["0", "0", "10"]}


def peak_of(cmd):
    """Runs cmd in a child of a fresh interpreter; returns (exit code, peak RSS in bytes)."""
    probe = ("import resource, subprocess, sys; r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL); "
             "print(r.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    out = subprocess.run([sys.executable, "-c", probe] + cmd, check=True, capture_output=True, text=True).stdout
    code, kib = out.split()
    return int(code), int(kib) * 1024


def available_bytes():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--size", action="append", help="ROWSxCOLS, repeatable [6000x8000]")
    ap.add_argument("--motion", action="append", choices=sorted(MOTIONS), help="repeatable [small]")
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--no-whole", action="store_true", help="only the default memory aim")
    a = ap.parse_args()
    build = os.environ.get("VANTREL_BUILD_DIR", os.path.join(ROOT, "build"))
    tool = os.path.join(build, "tools", "vantrel", "vantrel")
    maker = os.path.join(build, "bench", "large_pair")
    rows_out = []
    for size, motion in [(s, m) for s in a.size or ["6000x8000"] for m in a.motion or ["small"]]:
        rows, cols = (int(v) for v in size.split("x"))
        data = os.path.join(build, "bench-data", f"large_{rows}x{cols}" + ("" if motion == "small" else "_" + motion))
        ref, dfm = os.path.join(data, "reference.tif"), os.path.join(data, "deformed.tif")
        if not os.path.exists(dfm):
            os.makedirs(data, exist_ok=True)
            subprocess.run([maker, str(rows), str(cols), data] + MOTIONS[motion], check=True)
        settings = [("default (1G)", [])]
        # The whole table: 128 bytes per pixel and about 60 more.
        if not a.no_whole and rows * cols * 200 < 0.8 * available_bytes():
            settings.append(("--memory 0", ["--memory", "0"]))
        for r in range(a.rounds):
            for label, extra in settings:
                out = os.path.join(data, "out_" + ("whole" if extra else "default"))
                code, peak = peak_of([tool, "track", ref, dfm, "--out", out, "--overwrite", "--quiet"] + extra)
                if code != 0:
                    sys.exit(f"{label}: vantrel exited with {code}")
                with open(os.path.join(out, "summary.json")) as f:
                    t = json.load(f)["timings"]
                rows_out.append((size, motion, label, r + 1, peak, t))
        if len(settings) > 1:
            same = filecmp.cmp(os.path.join(data, "out_default", "frame_0001.csv"),
                               os.path.join(data, "out_whole", "frame_0001.csv"), shallow=False)
            print(f"{size} {motion}: the CSVs of the two settings are {'byte-identical' if same else 'DIFFERENT'}")
    print("| image | motion | memory | round | peak RSS | total s | prepare s | track s | write s (maps) | write share |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for size, motion, label, r, peak, t in rows_out:
        write = t["write_seconds"]
        print(f"| {size} | {motion} | {label} | {r} | {peak / 2**30:.2f} GB | {t['total_seconds']:.1f} | {t['prepare_seconds']:.1f} "
              f"| {t['track_seconds']:.1f} | {write:.1f} ({t['maps_seconds']:.1f}) | {write / t['total_seconds']:.0%} |")


if __name__ == "__main__":
    main()
