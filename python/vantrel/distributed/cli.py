"""python3 -m vantrel.distributed --scheduler ADDRESS REF FRAMES... --out DIR [options]

Tracks a sequence on a Dask cluster (vantrel.distributed.track_frames);
with --bands N, one large pair REF DEF with its waves shared among N band
workers (vantrel.distributed.split.track_pair: the same CSV as a local run,
each worker reading only rows near its band of the two files).
ADDRESS is a scheduler (tcp://HOST:8786) or local:N for a cluster of N
one-thread worker processes on this machine. Usage errors print one line
on stderr and exit with status 2; a failed run exits with status 1; Ctrl-C
prints one line and exits with status 130 (the complete frames are kept:
the same command finishes the run).
"""

import argparse
import sys

from ..settings import resolve
from . import split, track_frames


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        sys.stderr.write("%s: error: %s\n" % (self.prog, message))
        sys.exit(2)


def _integer(text):
    try:
        return int(text)
    except ValueError:
        raise argparse.ArgumentTypeError("'%s' is not an integer" % text)


def _window(text):
    return "auto" if text == "auto" else _integer(text)


def _number(text):
    try:
        return float(text)
    except ValueError:
        raise argparse.ArgumentTypeError("'%s' is not a number" % text)


def _positive(text):
    n = _integer(text)
    if n < 1:
        raise argparse.ArgumentTypeError("'%s' must be at least 1" % text)
    return n


def _scheduler(text):
    if text.startswith("local:"):
        n = text[len("local:"):]
        if not n.isdigit() or int(n) < 1:
            raise argparse.ArgumentTypeError("'%s': local:N needs a worker count N >= 1" % text)
    elif not text:
        raise argparse.ArgumentTypeError("empty address")
    return text


def parser():
    p = _Parser(prog="python3 -m vantrel.distributed",
                description="Track a grid of points from REF through the images FRAMES on a Dask cluster.")
    p.add_argument("--scheduler", required=True, metavar="ADDRESS", type=_scheduler,
                   help="scheduler address (tcp://HOST:8786) or local:N (N local one-thread workers)")
    p.add_argument("reference", metavar="REF", help="reference image (PNG or TIFF)")
    p.add_argument("frames", metavar="FRAMES", nargs="+", help="the images of the sequence, in order")
    p.add_argument("--out", required=True, metavar="DIR", help="output folder, seen by every worker")
    p.add_argument("--keyframe-every", type=_positive, default=8, metavar="K",
                   help="a keyframe every K frames [8]")
    p.add_argument("--step", type=_integer, metavar="N", help="grid spacing in pixels [10]")
    p.add_argument("--subset", type=_integer, metavar="N", help="subset size in pixels, odd [21]")
    p.add_argument("--shape", choices=["square", "circle"], help="subset shape [square]")
    p.add_argument("--search", type=_integer, metavar="N",
                   help="search area +-N pixels around each point's predicted start [2]")
    p.add_argument("--interp", choices=["bspline", "bicubic", "bilinear"],
                   help="interpolation: B-spline cells, the library's bicubic table, bilinear [bspline]")
    p.add_argument("--prefilter", type=_number, metavar="SIGMA", help="Gaussian smoothing sigma in pixels, 0 for none [0.8]")
    p.add_argument("--threads", type=_integer, metavar="N", default=1,
                   help="engine threads per task, 0 for all cores [1]: one per worker thread")
    p.add_argument("--strain-window", dest="strain_window", type=_window, metavar="N",
                   help="strain from a plane fitted over N x N px, 0 for each subset's own gradient, auto for "
                        "each point's own window [81]")
    p.add_argument("--strain", choices=["green-lagrange", "engineering", "logarithmic"],
                   help="strain measure [green-lagrange]")
    p.add_argument("--scale", type=_number, metavar="S", help="length units per pixel [1]")
    p.add_argument("--unit", metavar="NAME", help="the length unit's name [px; mm with --scale]")
    p.add_argument("--memory", metavar="SIZE",
                   help="memory each task aims to stay within, such as 512M or 2G; 0 for the whole table [1G]")
    p.add_argument("--bands", type=_positive, metavar="N",
                   help="one pair REF DEF, its waves shared among N band workers")
    p.add_argument("--timeout", type=_number, metavar="SECONDS", default=None, help="seconds to wait for the run [no limit]")
    return p


def _connect(address):
    from distributed import Client, LocalCluster
    if address.startswith("local:"):
        cluster = LocalCluster(n_workers=int(address[len("local:"):]), threads_per_worker=1,
                               processes=True, dashboard_address=":0", silence_logs=50)
        return Client(cluster), cluster
    return Client(address, timeout=30), None


def main(argv=None):
    try:
        return _main(argv)
    except KeyboardInterrupt:
        sys.stderr.write("vantrel.distributed: interrupted; the complete frames are kept: the same command "
                         "finishes the run\n")
        return 130


def _main(argv):
    p = parser()
    args = p.parse_args(argv)
    options = {name: getattr(args, name) for name in
               ("step", "subset", "shape", "search", "interp", "prefilter", "threads", "strain_window", "strain",
                "scale", "unit", "memory")
               if getattr(args, name) is not None}
    try:
        settings = resolve(None, **options)
    except ValueError as e:  # "subset: 4 is not an odd size ..." names the option
        p.error("--" + str(e).replace("_", "-", 1) if str(e).startswith("strain_window") else "--" + str(e))
    if args.bands is not None and len(args.frames) != 1:
        p.error("--bands: splits one pair (REF and one image), got %d images" % len(args.frames))
    try:
        client, cluster = _connect(args.scheduler)
    except (OSError, TimeoutError) as e:
        sys.stderr.write("--scheduler: cannot connect to %s: %s\n" % (args.scheduler, e))
        return 1
    try:
        if args.bands is not None:
            result, report = split.track_pair(args.reference, args.frames[0], args.out, client, bands=args.bands,
                                              settings=settings)
            print("1 pair in %d bands, %d of %d points valid, %.2f s"
                  % (len(report["bands"]), result.valid_count, len(result.points), report["seconds"]))
            return 0
        summary = track_frames(args.reference, args.frames, args.out, client,
                               keyframe_every=args.keyframe_every, settings=settings,
                               threads=settings.threads, timeout=args.timeout)
    except Exception as e:  # a failed task re-raises its own error here
        sys.stderr.write("vantrel.distributed: %s\n" % e)
        return 1
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    print("%d frames (%d computed, %d already complete), %d points, %.2f s, workers: %s"
          % (len(summary["frames"]), summary["computed_frames"], summary["skipped_frames"],
             summary["points"]["tracked"], summary["timings"]["total_seconds"], ", ".join(summary["workers"]) or "-"))
    return 0
