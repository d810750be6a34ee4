"""Every argument check raises with a message naming the argument, before
the libraries see anything: a table of bad calls, each of which must raise
(never crash)."""
import os
import subprocess
import sys
import textwrap
from pathlib import Path

import numpy as np
import pytest

import vantrel
from vantrel import host, lowlevel as ll, schedule
from vantrel.records import CorrelationSettings, ProblemDims

pytestmark = pytest.mark.usefixtures("libraries")


def vantrel_args(**change):
    """A valid call of lowlevel.vantrel on a 16 x 16 image with five points,
    with some arguments replaced."""
    rows = cols = 16
    n = 5
    args = dict(
        reference_image=np.ones((rows, cols)),
        deformed_image=np.ones((rows, cols)),
        point_coords=np.full((n, 2), 8.0),
        search_offsets=np.zeros((1, 2), np.int32),
        subset_offsets=np.array([[-1, -1], [0, 0], [1, 1]], np.int32),
        dims=ProblemDims(rows, cols, n, 1, 3),
        reference_stats=np.zeros((n, 9)),
        point_result=np.zeros((n, 7)),
        settings=CorrelationSettings(max_iterations=5, num_threads=1, chunk_size=1, coef_stride=1,
                                     tolerance=1e-4, min_correlation=0.5),
    )
    args.update(change)
    return args


def readonly(a):
    a.flags.writeable = False
    return a


def settings_with(**fields):
    s = CorrelationSettings(max_iterations=5, num_threads=1, chunk_size=1, coef_stride=1, tolerance=1e-4,
                            min_correlation=0.5)
    for k, v in fields.items():
        setattr(s, k, v)
    return s


IMG = np.zeros((8, 8))
CASES = {
    # lowlevel.vantrel
    "point_result shape": (lambda: ll.vantrel(**vantrel_args(point_result=np.zeros((4, 7)))),
                           ValueError, "point_result: expected shape (5, 7), got (4, 7)"),
    "point_result strided": (lambda: ll.vantrel(**vantrel_args(point_result=np.zeros((5, 14))[:, ::2])),
                             ValueError, "point_result: must be C-contiguous"),
    "point_result read-only": (lambda: ll.vantrel(**vantrel_args(point_result=readonly(np.zeros((5, 7))))),
                               ValueError, "point_result: must be writeable"),
    "reference float32": (lambda: ll.vantrel(**vantrel_args(reference_image=np.ones((16, 16), np.float32))),
                          TypeError, "reference_image: expected dtype float64, got float32"),
    "reference list": (lambda: ll.vantrel(**vantrel_args(reference_image=[[1.0]])),
                       TypeError, "reference_image: expected a numpy array, got list"),
    "reference shape": (lambda: ll.vantrel(**vantrel_args(reference_image=np.ones((16, 15)))),
                        ValueError, "reference_image: expected shape (16, 16), got (16, 15)"),
    "deformed size": (lambda: ll.vantrel(**vantrel_args(settings=settings_with(coef_stride=16, image_form=6))),
                      ValueError, "deformed_image: expected 4096 elements"),
    "table stride": (lambda: ll.vantrel(**vantrel_args(settings=settings_with(coef_stride=8, image_form=6))),
                     ValueError, "settings.coef_stride: 8 is below 16"),
    "bilinear stride": (lambda: ll.vantrel(**vantrel_args(settings=settings_with(coef_stride=3, image_form=6,
                                                                                 interp_kind=2))),
                        ValueError, "settings.coef_stride: 3 is below 4"),
    "stride zero": (lambda: ll.vantrel(**vantrel_args(settings=settings_with(coef_stride=0))),
                    ValueError, "settings.coef_stride: 0 is below 1"),
    "index limit": (lambda: ll.vantrel(**vantrel_args(dims=ProblemDims(46341, 46341, 5, 1, 3))),
                    ValueError, "dims: rows*cols*coef_stride = 46341*46341*1 is not below 2^31"),
    "empty dims": (lambda: ll.vantrel(**vantrel_args(dims=ProblemDims(0, 16, 5, 1, 3))),
                   ValueError, "dims: rows and cols must be at least 1"),
    "negative count": (lambda: ll.vantrel(**vantrel_args(dims=ProblemDims(16, 16, -1, 1, 3))),
                       ValueError, "dims.num_points: -1 is negative"),
    "dims tuple": (lambda: ll.vantrel(**vantrel_args(dims=(16, 16, 5, 1, 3))),
                   TypeError, "dims: expected a ProblemDims, got tuple"),
    "threads": (lambda: ll.vantrel(**vantrel_args(settings=settings_with(num_threads=100000))),
                ValueError, "settings.num_threads: 100000 is above 1024"),
    "no search offset": (lambda: ll.vantrel(**vantrel_args(search_offsets=np.zeros((0, 2), np.int32),
                                                           dims=ProblemDims(16, 16, 5, 0, 3))),
                         ValueError, "search_offsets: expected at least 1 entries, got 0"),
    "short subset list": (lambda: ll.vantrel(**vantrel_args(dims=ProblemDims(16, 16, 5, 1, 4))),
                          ValueError, "subset_offsets: expected at least 4 entries, got 3"),
    "offsets int64": (lambda: ll.vantrel(**vantrel_args(subset_offsets=np.zeros((3, 2), np.int64))),
                      TypeError, "subset_offsets: expected dtype int32, got int64"),
    "stats shape": (lambda: ll.vantrel(**vantrel_args(reference_stats=np.zeros((5, 7)))),
                    ValueError, "reference_stats: expected shape (5, 9), got (5, 7)"),
    "subset off the image": (lambda: ll.vantrel(**vantrel_args(point_coords=np.array([[8.0, 8]] * 4 + [[0.5, 8]]))),
                             ValueError, "point_coords: point 4 at (0.5, 8.0): its subset leaves the 16 x 16"),
    "NaN point": (lambda: ll.vantrel(**vantrel_args(point_coords=np.array([[np.nan, 8.0]] * 5))),
                  ValueError, "point_coords: point 0 at (nan, 8.0)"),
    "huge point": (lambda: ll.vantrel(**vantrel_args(point_coords=np.full((5, 2), 1e300))),
                   ValueError, "point_coords: point 0"),
    # interpolation exports
    "cell_x low": (lambda: ll.interpolate_point_cubic(0, 2, 0.5, 0.5, IMG),
                   ValueError, "cell_x: 0 is not between 1 and rows - 3 = 5"),
    "cell_y high": (lambda: ll.interpolate_point_cubic(2, 6, 0.5, 0.5, IMG),
                    ValueError, "cell_y: 6 is not between 1 and cols - 3 = 5"),
    "cell_x float": (lambda: ll.interpolate_point_cubic(1.5, 2, 0.5, 0.5, IMG),
                     TypeError, "cell_x: expected an integer"),
    "cell on a tiny image": (lambda: ll.interpolate_point_cubic(1, 1, 0.0, 0.0, np.zeros((3, 3))),
                             ValueError, "cell_x: 1 is not between 1 and rows - 3 = 0"),
    "frac text": (lambda: ll.interpolate_point_cubic(2, 2, "0.5", 0.5, IMG),
                  TypeError, "frac_x: expected a number"),
    "table size": (lambda: ll.interpolate_frame_cubic(np.zeros((8, 8, 15)), IMG),
                   ValueError, "coefficient_table: expected 1024 elements (16*rows*cols = 16*8*8), got 960"),
    "table read-only": (lambda: ll.interpolate_frame_cubic(readonly(np.zeros((8, 8, 16))), IMG),
                        ValueError, "coefficient_table: must be writeable"),
    "image 1-D": (lambda: ll.interpolate_frame_cubic(np.zeros(16), np.zeros(1)),
                  ValueError, "image: expected shape (n, n), got (1,)"),
    "empty image": (lambda: ll.interpolate_frame_cubic(np.zeros(0), np.zeros((0, 4))),
                    ValueError, "image: empty image (0 x 4)"),
    "table limit": (lambda: ll.interpolate_frame_cubic(np.zeros(1), np.zeros((1, 2**27))),
                    ValueError, "image: 16*rows*cols = 16*1*134217728 is not below 2^31"),
    "values shape": (lambda: ll.interpolate2d(np.zeros((3, 2)), np.zeros(2), np.zeros((8, 8, 16)), IMG),
                     ValueError, "values: expected shape (3,), got (2,)"),
    "coords shape": (lambda: ll.interpolate2d(np.zeros((3, 3)), np.zeros(3), np.zeros((8, 8, 16)), IMG),
                     ValueError, "point_coords: expected shape (n, 2), got (3, 3)"),
    "batch threads": (lambda: ll.interpolate2d(np.zeros((3, 2)), np.zeros(3), np.zeros((8, 8, 16)), IMG, 5000),
                      ValueError, "num_threads: 5000 is not between"),
    "library name": (lambda: ll.interpolate_frame_cubic(np.zeros((8, 8, 16)), IMG, library="other"),
                     ValueError, "library: expected 'vantrel' or 'sorvel', got 'other'"),
    # solvers
    "inv36 matrix": (lambda: ll.inv36(np.zeros(6), np.zeros((5, 5)), np.zeros(6)),
                     ValueError, "matrix: expected shape (6, 6), got (5, 5)"),
    "inv6x6 rhs read-only": (lambda: ll.inv6x6(readonly(np.zeros(6)), np.eye(6), np.zeros(6)),
                             ValueError, "rhs: must be writeable"),
    "inv3x3 rhs list": (lambda: ll.inv3x3(np.eye(3), [1.0, 2.0, 3.0], np.zeros(3)),
                        TypeError, "rhs: expected a numpy array, got list"),
    "inv2x3 solution int": (lambda: ll.inv2x3(np.eye(3), np.ones(3), np.zeros(3, np.int32)),
                            TypeError, "solution: expected dtype float64, got int32"),
    # settings
    "even subset": (lambda: vantrel.Settings(subset=20), ValueError, "subset: 20 is not an odd size from 3 to 1001"),
    "shape name": (lambda: vantrel.Settings(shape="hexagon"), ValueError, "shape: 'hexagon' is not square or circle"),
    "interp name": (lambda: vantrel.Settings(interp="cubic"), ValueError, "interp: 'cubic' is not bspline-table"),
    "min_corr": (lambda: vantrel.Settings(min_corr=1.5), ValueError, "min_corr: value is not between -1 and 1"),
    "max_iter": (lambda: vantrel.Settings(max_iter=0), ValueError, "max_iter: 0 is not between 1 and 10000"),
    "tol": (lambda: vantrel.Settings(tol=0.0), ValueError, "tol: value is not a positive number"),
    "prefilter": (lambda: vantrel.Settings(prefilter=11), ValueError, "prefilter: value is not a sigma"),
    "chunk_size": (lambda: vantrel.Settings(chunk_size=0), ValueError, "chunk_size: 0 is not at least 1"),
    "memory text": (lambda: vantrel.Settings(memory="lots"), ValueError, "memory: 'lots' is not a size such as 512M"),
    "memory negative": (lambda: vantrel.Settings(memory=-1), ValueError, "memory: -1 is not between 0 and"),
    "strain_window name": (lambda: vantrel.Settings(strain_window="wide"), ValueError,
                           "strain_window: 'wide' is not a size in pixels or 'auto'"),
    "step text": (lambda: vantrel.Settings(step="10"), TypeError, "step: expected an integer, got '10'"),
    "search bool": (lambda: vantrel.Settings(search=True), TypeError, "search: expected an integer, got True"),
    "subset huge": (lambda: vantrel.Settings(subset=2**40), ValueError, "subset: 1099511627776 is not between"),
    # tracking
    "subset too large": (lambda: vantrel.track(np.zeros((64, 64)), np.zeros((64, 64)), subset=101),
                         ValueError, "subset: a 101 px subset is larger than the 64 x 64 image"),
    "search too wide": (lambda: vantrel.track(np.zeros((64, 64)), np.zeros((64, 64)), search=30),
                        ValueError, "search: subset 21 with search +-30 does not fit the 64 x 64 image"),
    "pair sizes": (lambda: vantrel.track(np.zeros((64, 64)), np.zeros((64, 65))),
                   ValueError, "deformed: image is 64 x 65, the reference is 64 x 64"),
    "points float": (lambda: vantrel.track(np.zeros((64, 64)), np.zeros((64, 64)), points=np.ones((2, 2))),
                     TypeError, "points: expected integer pixel positions"),
    "no point kept": (lambda: vantrel.track(np.zeros((64, 64)), np.zeros((64, 64)), points=[[1, 1]]),
                      ValueError, "points: no point to track"),
    "start shape": (lambda: vantrel.track(np.zeros((64, 64)), np.zeros((64, 64)), points=[[32, 32]],
                                          start=np.zeros((3, 3))),
                    ValueError, "start: expected displacements (1, 2)"),
    "colour channels": (lambda: vantrel.as_image(np.zeros((4, 4, 5)), "reference"),
                        ValueError, "reference: expected a 2-D image"),
    "complex image": (lambda: vantrel.as_image(np.zeros((4, 4), complex), "reference"),
                      TypeError, "reference: expected real pixel values"),
    "NaN pixel": (lambda: vantrel.as_image(np.full((4, 4), np.nan), "deformed"),
                  ValueError, "deformed: holds values that are not finite"),
    "image list": (lambda: vantrel.as_image([[1, 2]], "deformed"),
                   TypeError, "deformed: expected a numpy array or a file path, got list"),
    "missing file": (lambda: vantrel.read_image("/nonexistent/a.png"), OSError, "/nonexistent/a.png"),
    # host steps
    "grid step": (lambda: host.grid(10, 10, 0), ValueError, "step: 0 is not between 1 and 100000"),
    "mask shape": (lambda: host.grid(10, 10, 2, mask=np.ones((9, 10))), ValueError, "mask: expected shape (10, 10)"),
    "state shape": (lambda: host.Tracker(np.zeros((64, 64)), np.array([[32, 32]], np.int32),
                                         vantrel.Settings()).set_state(np.zeros((2, 7))),
                    ValueError, "records: expected shape (1, 7), got (2, 7)"),
    "frame size": (lambda: host.Tracker(np.zeros((64, 64)), np.array([[32, 32]], np.int32),
                                        vantrel.Settings()).track(np.zeros((64, 63))),
                   ValueError, "frame: image is 64 x 63, the reference is 64 x 64"),
    "strain records": (lambda: host.green_lagrange(np.zeros((3, 6))), ValueError, "records: expected shape (n, 7)"),
    # schedule
    "plan frames": (lambda: schedule.plan(-1, 2), ValueError, "num_frames: -1 is not between 0"),
    "plan every": (lambda: schedule.plan(5, 0), ValueError, "keyframe_every: 0 is not between 1"),
}


@pytest.mark.parametrize("case", list(CASES))
def test_bad_argument_raises_naming_it(case):
    call, error, message = CASES[case]
    with pytest.raises(error) as info:
        call()
    assert message in str(info.value)


def test_chunk_rejects_points_its_tracker_would_drop():
    with pytest.raises(ValueError, match="points: 1 of the points lie too close"):
        schedule.track_chunk(np.zeros((64, 64)), [np.zeros((64, 64))], [0], None,
                             np.array([[32, 32], [2, 2]], np.int32), vantrel.Settings())


def test_bad_calls_do_not_crash_the_interpreter():
    """The same kind of calls in a fresh interpreter: a crash would show as a
    signal, not as the exceptions counted here."""
    code = textwrap.dedent(
        """
        import numpy as np
        from vantrel import lowlevel as ll, host
        from vantrel.records import ProblemDims, CorrelationSettings
        calls = [
            lambda: ll.interpolate_point_cubic(2**31 - 1, -2**31, 0.0, 0.0, np.zeros((8, 8))),
            lambda: ll.interpolate2d(np.zeros((3, 2)), np.zeros(3), np.zeros(4), np.zeros((8, 8))),
            lambda: ll.vantrel(np.zeros((4, 4)), np.zeros(16), np.zeros((2, 2)), np.zeros((0, 2), np.int32),
                               np.zeros((0, 2), np.int32), ProblemDims(4, 4, 2, 0, 0), np.zeros((2, 9)),
                               np.zeros((2, 7)), CorrelationSettings()),
            lambda: ll.vantrel(np.zeros((4, 4)), np.zeros(16), np.zeros((1, 2)), np.zeros((1, 2), np.int32),
                               np.zeros((1, 2), np.int32), ProblemDims(2**30, 2**30, 1, 1, 1), np.zeros((1, 9)),
                               np.zeros((1, 7)), CorrelationSettings()),
            lambda: ll.inv36(np.zeros(36), np.zeros(6), np.zeros(6)),
            lambda: host.reference_stats(np.zeros((8, 8)), np.array([[0, 0]], np.int32), host.subset_offsets(5)),
            lambda: host.Tracker(np.zeros((8, 8)), np.zeros((1, 2), np.int32), host.default_settings()),
            lambda: host.write_frame_table("/nonexistent/dir/f.csv", 1, np.zeros((1, 2), np.int32), np.zeros((1, 7)),
                                           np.zeros(1, np.uint8), None, 0, __import__("vantrel").Settings()),
        ]
        raised = 0
        for call in calls:
            try:
                call()
            except (TypeError, ValueError, OSError):
                raised += 1
        print(raised, len(calls))
        """
    )
    env = dict(os.environ, PYTHONPATH=str(Path(vantrel.__file__).resolve().parents[1]))
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env)
    assert out.returncode == 0, out.stderr
    raised, total = out.stdout.split()
    assert raised == total
