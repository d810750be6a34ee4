"""The library exports through lowlevel, against hand values and
independent numpy slow paths."""
import numpy as np
import pytest

import vantrel
from vantrel import host, lowlevel as ll
from vantrel.records import CorrelationSettings, ProblemDims

pytestmark = pytest.mark.usefixtures("libraries")


def quadratic(x, y):
    return 0.75 * x * x - 0.5 * x * y + 0.25 * y * y + 2.0 * x - 3.0 * y + 7.0


def quadratic_grad(x, y):
    return 1.5 * x - 0.5 * y + 2.0, -0.5 * x + 0.5 * y - 3.0


QUAD = quadratic(*np.meshgrid(np.arange(12.0), np.arange(10.0), indexing="ij"))  # 12 x 10
POSITIONS = [(2.0, 2.0), (3.25, 4.5), (5.9, 2.1), (8.5, 6.75), (4.0, 6.999)]


def test_point_cubic_reproduces_a_quadratic_and_adds_to_its_outputs():
    for px, py in POSITIONS:
        cx, cy = int(px), int(py)
        v, gx, gy = ll.interpolate_point_cubic(cx, cy, px - cx, py - cy, QUAD)
        assert v == pytest.approx(quadratic(px, py), rel=1e-13, abs=1e-12)
        assert (gx, gy) == pytest.approx(quadratic_grad(px, py), rel=1e-12, abs=1e-12)
        assert ll.interpolate_point_cubic(cx, cy, px - cx, py - cy, QUAD, 1.0, 2.0, 3.0) == pytest.approx(
            (v + 1.0, gx + 2.0, gy + 3.0), rel=1e-15)
    # At a whole pixel: the pixel and the central differences, exactly.
    v, gx, gy = ll.interpolate_point_cubic(4, 5, 0.0, 0.0, QUAD)
    assert (v, gx, gy) == (QUAD[4, 5], (QUAD[5, 5] - QUAD[3, 5]) * 0.5, (QUAD[4, 6] - QUAD[4, 4]) * 0.5)


def test_frame_table_power_sums_reproduce_the_quadratic_and_both_libraries_agree():
    rows, cols = QUAD.shape
    table = ll.interpolate_frame_cubic(np.full((rows, cols, 16), np.nan), QUAD)
    sorvel = ll.interpolate_frame_cubic(np.empty((rows, cols, 16)), QUAD, library="sorvel")
    assert np.array_equal(table, sorvel)
    band = np.ones((rows, cols), bool)
    band[2:rows - 2, 2:cols - 2] = False
    assert not table[band].any()
    for px, py in POSITIONS:
        cx, cy = int(px), int(py)
        s, t = px - cx, py - cy
        c = table[cx, cy]
        value = sum(c[i + 4 * j] * s**i * t**j for i in range(4) for j in range(4))
        assert value == pytest.approx(quadratic(px, py), rel=1e-13)


def test_interpolate2d_values_and_border_band():
    rows, cols = QUAD.shape
    coords = np.array(POSITIONS + [(1.5, 5.0), (5.0, 9.5), (-1.0, 3.0), (np.nan, 3.0), (40.0, 3.0)])
    values = np.full(len(coords), np.nan)
    for library in ("vantrel", "sorvel"):
        table = np.empty(16 * rows * cols)
        ll.interpolate2d(coords, values, table, QUAD, 2, 1, library=library)
        expected = [quadratic(x, y) for x, y in POSITIONS] + [0.0] * 5
        assert values == pytest.approx(expected, rel=1e-13)
        assert np.array_equal(table, ll.interpolate_frame_cubic(np.empty(16 * rows * cols), QUAD))


def test_solvers_against_numpy():
    rng = np.random.default_rng(5)
    for _ in range(5):
        a6 = rng.normal(size=(6, 6)) + 6 * np.eye(6)
        b6 = rng.normal(size=6)
        x36, x66 = np.zeros(6), np.zeros(6)
        m36, r36 = a6.copy(), b6.copy()
        ll.inv36(r36, m36, x36)
        ll.inv6x6(b6.copy(), a6.copy(), x66)
        assert np.array_equal(x36, x66)
        assert x36 == pytest.approx(np.linalg.solve(a6, b6), rel=1e-12, abs=1e-14)
        assert np.all(np.tril(m36, -1) == 0.0) and not np.signbit(np.tril(m36, -1)).any()
        a3 = rng.normal(size=(3, 3)) + 3 * np.eye(3)
        b3 = rng.normal(size=3)
        x3 = ll.inv3x3(a3, b3, np.zeros(3))
        assert x3 == pytest.approx(np.linalg.solve(a3, b3), rel=1e-12, abs=1e-14)
        x2 = ll.inv2x3(a3, b3, np.array([42.0, 0.0, 0.0]))
        assert x2[0] == 42.0 and np.array_equal(x2[1:], x3[1:])
    assert not np.isfinite(ll.inv3x3(np.zeros((3, 3)), np.ones(3), np.zeros(3))).any()


def test_vantrel_finds_a_whole_pixel_shift_and_matches_the_tracker(small_sequence):
    """lowlevel.vantrel on the host's offsets, statistics and deformed input
    gives the tracker's records bit for bit, and a (1, 0) shift exactly."""
    reference, frames = small_sequence
    deformed = frames[0]  # moved by (1, 0)
    settings = vantrel.Settings(subset=15, step=12, interp="bicubic-pixel", prefilter=0, threads=2)
    tracker = host.Tracker(reference, host.grid(*reference.shape, 12), settings)
    expected = tracker.track(deformed)

    points = tracker.points
    subset = host.subset_offsets(15)
    search = host.search_offsets(settings.search)
    stats = host.reference_stats(reference, points, subset)
    data, (stride, kind, form) = host.deformed_input(deformed, host.BICUBIC_PIXEL)
    n = len(points)
    result = np.zeros((n, 7))
    result[:, 6] = 1.0
    result[-1, 6] = 0.0  # below min_corr: the entry gate marks it invalid
    dims = ProblemDims(*reference.shape, n, len(search), len(subset))
    cs = CorrelationSettings(max_iterations=settings.max_iter, num_threads=2, chunk_size=settings.chunk_size,
                             coef_stride=stride, interp_kind=kind, image_form=form, tolerance=settings.tol,
                             min_correlation=settings.min_corr)
    ll.vantrel(reference, data, points.astype(np.float64), search, subset, dims, stats, result, cs)

    assert np.array_equal(result[:-1], expected.records[:-1])
    assert np.all(result[-1] == -1e12)
    assert np.abs(result[:-1, :2] - [1.0, 0.0]).max() < 1e-9
