"""The refinement's iteration cap and tolerance against the error they give
(a measurement, not a test): which pairs (max_iter, tol) give the errors of
a reference pair to four decimals in px (every error figure within 0.00005
px of the reference's) on the project's accuracy cases, and how many
iterations a point takes with each. Two columns: the tool's default
interpolation and pre-filter (B-spline cells, sigma 0.8), and every
interpolation and pre-filter the cases run.

Cases: the demo (`vantrel demo`: a 512 x 512 pair with known affine motion,
low and strong noise, every interpolation mode), the sub-pixel series of
`vantrel accuracy` (every choice, both noise levels, every shift and axis:
mean error and standard deviation), and the DIC Challenge Sample 5 pairs when
the data folder holds them (mean, sd and RMS error of ux and uy). Iterations:
per point the smallest cap that already gives the final record, averaged over
the demo pair and Sample 5, with the tool's defaults otherwise.

    /usr/bin/python3 bench/python/defaults_sweep.py [--data ../shared/data] [--threads 2]
"""

import argparse
import csv
import itertools
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "python"))

import numpy as np  # noqa: E402

import vantrel  # noqa: E402

REFERENCE = (20, 1e-4)
CAPS = (20, 15, 12, 10, 8, 6, 5, 4)
TOLERANCES = (1e-4, 2e-4, 5e-4, 1e-3, 2e-3, 5e-3)
SAMPLE5 = (("Sample5-000_X0.00_Y0.00_N2_C75_R10.tif", 0.0), ("Sample5-001_X0.10_Y0.10_N2_C100_R20.tif", 0.1))


def demo_errors(tool, max_iter, tol, threads, scratch):
    """Every number of the demo's two tables (bias, sd, rms of ux and uy per mode and noise)."""
    out = subprocess.run([tool, "demo", "--out", scratch, "--threads", str(threads), "--max-iter", str(max_iter),
                          "--tol", repr(tol)], check=True, capture_output=True, text=True).stdout
    rows = re.findall(r"^(\S+-\S+)\s+\d+\s+\d+\s+\d+\s+(.*)$", out, re.M)
    return {f"demo {k} {mode}": tuple(map(float, rest.split())) for k, (mode, rest) in enumerate(rows)}


def accuracy_errors(tool, max_iter, tol, threads, scratch):
    """Mean error and sd of every row of accuracy.csv (noise, choice, axis, shift)."""
    subprocess.run([tool, "accuracy", "--out", scratch, "--threads", str(threads), "--quiet", "--max-iter",
                    str(max_iter), "--tol", repr(tol)], check=True, capture_output=True)
    with open(os.path.join(scratch, "accuracy.csv")) as f:
        return {"accuracy " + " ".join((r["noise"], r["mode"], r["prefilter"], r["axis"], r["shift"])):
                (float(r["mean_error"]), float(r["sd"])) for r in csv.DictReader(f)}


def track(ref, img, max_iter, tol, threads):
    return vantrel.track(ref, img, max_iter=max_iter, tol=tol, threads=threads)


def sample5_errors(folder, max_iter, tol, threads):
    errors = {}
    for name, truth in SAMPLE5:
        r = track(os.path.join(folder, "Sample5_Reference.tif"), os.path.join(folder, name), max_iter, tol, threads)
        ex, ey = r.ux[r.valid] - truth, r.uy[r.valid] - truth
        errors["sample5 " + name] = (ex.mean(), ex.std(), np.sqrt((ex * ex).mean()),
                                     ey.mean(), ey.std(), np.sqrt((ey * ey).mean()))
    return errors


def iterations(pairs, tol, threads, most=max(CAPS)):
    """Per point of all pairs, the iterations the refinement runs with this
    tolerance and the cap `most`: the smallest cap that already gives the
    final record. With a smaller cap c a point runs min(that, c)."""
    counts = []
    for ref, img in pairs:
        final = track(ref, img, most, tol, threads)
        needed = np.full(len(final.ux), most)
        for k in range(most - 1, 0, -1):
            r = track(ref, img, k, tol, threads)
            same = np.ones(len(final.ux), dtype=bool)
            for name in ("ux", "uy", "dux_dx", "duy_dx", "dux_dy", "duy_dy", "correlation"):
                x, y = getattr(r, name), getattr(final, name)
                same &= (x == y) | (np.isnan(x) & np.isnan(y))
            needed[same] = k
        counts.append(needed)
    return np.concatenate(counts)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--data", default=os.path.join(ROOT, "..", "shared", "data"))
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--no-accuracy", action="store_true", help="leave out the vantrel accuracy series (slow)")
    a = ap.parse_args()
    build = os.environ.get("VANTREL_BUILD_DIR", os.path.join(ROOT, "build"))
    tool = os.path.join(build, "tools", "vantrel", "vantrel")
    folder = os.path.join(a.data, "dic-challenge-sample5")
    have_sample5 = os.path.exists(os.path.join(folder, "Sample5_Reference.tif"))
    scratch = tempfile.mkdtemp(prefix="vantrel-defaults-")
    demo_dir = os.path.join(scratch, "demo")
    subprocess.run([tool, "demo", "--out", demo_dir, "--threads", str(a.threads)], check=True, capture_output=True)
    pairs = [(os.path.join(demo_dir, "reference.png"), os.path.join(demo_dir, "deformed.png"))]
    if have_sample5:
        pairs += [(os.path.join(folder, "Sample5_Reference.tif"), os.path.join(folder, n)) for n, _ in SAMPLE5]

    def errors(max_iter, tol):
        e = demo_errors(tool, max_iter, tol, a.threads, os.path.join(scratch, "d"))
        if have_sample5:
            e.update(sample5_errors(folder, max_iter, tol, a.threads))
        if not a.no_accuracy:
            e.update(accuracy_errors(tool, max_iter, tol, a.threads, os.path.join(scratch, "a")))
        return e

    reference = errors(*REFERENCE)
    print(f"cases: {len(reference)} rows of errors ({'with' if have_sample5 else 'without'} Sample 5); "
          f"reference max_iter {REFERENCE[0]}, tol {REFERENCE[1]:g}")
    def default_choice(key):
        return "bspline-table" in key and (not key.startswith("accuracy") or " 0.8 " in key)

    print(f"{'max_iter':>8} {'tol':>7} {'iterations':>10} | {'defaults: change':>16} {'same':>4} | "
          f"{'all: change':>11} {'same':>4}  where (all)")
    needed = {tol: iterations(pairs, tol, a.threads) for tol in TOLERANCES}
    for max_iter, tol in itertools.product(CAPS, TOLERANCES):
        e = errors(max_iter, tol)
        change = {k: max(abs(x - y) for x, y in zip(e[k], reference[k])) for k in reference}
        default = max(v for k, v in change.items() if default_choice(k))
        every, where = max((v, k) for k, v in change.items())
        print(f"{max_iter:>8} {tol:>7g} {np.minimum(needed[tol], max_iter).mean():>10.3f} | {default:>16.6f} "
              f"{'yes' if default < 0.00005 else 'no':>4} | {every:>11.6f} {'yes' if every < 0.00005 else 'no':>4}  "
              f"{where}", flush=True)


if __name__ == "__main__":
    main()
