"""The host layer's preparation steps through vantrel.host, against numpy
slow paths and the rules their header states."""
import numpy as np
import pytest

from vantrel import host, lowlevel as ll

pytestmark = pytest.mark.usefixtures("libraries")

IMG = np.random.default_rng(7).uniform(0, 255, (24, 20))


def test_offsets_orders():
    square = host.subset_offsets(5, "square")
    assert square.tolist() == [[dx, dy] for dx in range(-2, 3) for dy in range(-2, 3)]
    circle = host.subset_offsets(5, "circle")
    assert circle.tolist() == [[dx, dy] for dx, dy in square.tolist() if dx * dx + dy * dy <= 4]
    search = host.search_offsets(2)
    expected = sorted(([dx, dy] for dx in range(-2, 3) for dy in range(-2, 3)),
                      key=lambda o: (o[0] ** 2 + o[1] ** 2, o[0], o[1]))
    assert search.tolist() == expected


def test_grid_region_and_mask():
    full = host.grid(24, 20, 5)
    xs, ys = np.unique(full[:, 0]), np.unique(full[:, 1])
    assert len(full) == len(xs) * len(ys) and (np.diff(xs) == 5).all() and (np.diff(ys) == 5).all()
    assert abs(xs[0] - (23 - xs[-1])) <= 1 and abs(ys[0] - (19 - ys[-1])) <= 1  # centred
    assert np.all(np.diff(full[:, 0]) >= 0)  # row by row
    roi = host.grid(24, 20, 3, roi=(4, 5, 14, 15))
    assert ((roi[:, 0] >= 4) & (roi[:, 0] < 14) & (roi[:, 1] >= 5) & (roi[:, 1] < 15)).all()
    mask = np.zeros((24, 20), bool)
    mask[:12] = True
    masked = host.grid(24, 20, 5, mask=mask)
    assert masked.tolist() == [p for p in full.tolist() if p[0] < 12]


def test_reference_stats_are_the_subset_mean_and_deviation_norm():
    pts = np.array([[5, 5], [12, 9], [18, 14]], np.int32)
    sub = host.subset_offsets(7, "circle")
    stats = host.reference_stats(IMG, pts, sub)
    for (x, y), s in zip(pts, stats):
        r = IMG[x + sub[:, 0], y + sub[:, 1]]
        assert s[8] == pytest.approx(r.mean(), rel=1e-13)
        assert s[7] == pytest.approx(np.sqrt(((r - r.mean()) ** 2).sum()), rel=1e-12)
        assert not s[:7].any()


@pytest.mark.parametrize(
    "mode, form",
    [(host.BSPLINE_TABLE, (16, 1, 6)), (host.BICUBIC_TABLE, (16, 1, 6)), (host.BICUBIC_PIXEL, (1, 1, 0)),
     (host.BILINEAR_PIXEL, (1, 2, 0)), (host.BILINEAR_TABLE, (4, 2, 6))],
)
def test_deformed_input_of_each_mode(mode, form):
    data, got = host.deformed_input(IMG, mode, threads=2)
    assert got == form and data.shape == (24, 20, form[0])
    if mode == host.BICUBIC_TABLE:
        assert np.array_equal(data, host.library_table(IMG))
        assert np.array_equal(data, ll.interpolate_frame_cubic(np.empty((24, 20, 16)), IMG))
    elif mode == host.BSPLINE_TABLE:
        assert np.array_equal(data, host.bspline_table(IMG, threads=1))
    elif form[0] == 1:
        assert np.array_equal(data[..., 0], IMG)
    else:  # bilinear cells: c0 = f00, c1 = f10 - f00, c2 = f01 - f00, c3 = ((f00 + f11) - f10) - f01
        f00, f10, f01, f11 = IMG[:-1, :-1], IMG[1:, :-1], IMG[:-1, 1:], IMG[1:, 1:]
        assert np.array_equal(data[:-1, :-1], np.stack([f00, f10 - f00, f01 - f00, ((f00 + f11) - f10) - f01], -1))


def test_prefilter_and_strains():
    assert np.array_equal(host.gaussian_prefilter(IMG, 0.0), IMG)
    smooth = host.gaussian_prefilter(IMG, 1.5, threads=2)
    assert smooth.std() < IMG.std()
    assert np.array_equal(smooth, host.gaussian_prefilter(IMG, 1.5, threads=1))
    assert np.allclose(host.gaussian_prefilter(np.full((16, 16), 3.0), 2.0), 3.0, rtol=1e-14)
    records = np.array([[0.1, 0.2, 0.01, 0.02, 0.03, 0.04, 0.9], [-1e12] * 7])
    e = host.green_lagrange(records)
    dux_dx, duy_dx, dux_dy, duy_dy = 0.01, 0.02, 0.03, 0.04
    assert e[0].tolist() == [dux_dx + 0.5 * (dux_dx * dux_dx + duy_dx * duy_dx),
                             duy_dy + 0.5 * (dux_dy * dux_dy + duy_dy * duy_dy),
                             0.5 * (dux_dy + duy_dx + dux_dx * dux_dy + duy_dx * duy_dy)]
    assert np.isnan(e[1]).all()


def test_frame_table_and_vtk(tmp_path):
    """By hand: point (row 3, column 4) moved 0.1 down and -2.5 across, no
    gradient (its own, strain window 0): X 4, Y 3, u -2.5, v 0.1, strains
    0; the lost point keeps its reason. The VTK file of the two points is a
    2 x 2 structured grid with two empty nodes."""
    import vantrel

    pts = np.array([[3, 4], [5, 6]], np.int32)
    records = np.array([[0.1, -2.5, 0, 0, 0, 0, 1 / 3], [-1e12] * 7])
    status = np.array([host.VALID, host.LOST_OUTLIER], np.uint8)
    settings = vantrel.Settings(strain_window=0)
    host.write_frame_table(tmp_path / "t.csv", 2, pts, records, status, np.array([0.0125, np.nan]), 1, settings)
    assert (tmp_path / "t.csv").read_text().splitlines()[1:] == [
        "2,4,3,-2.5,0.1,0,0,0,0,0,0,0,0,0,0,0.3333333333333333,valid,0.0125,1", "2,6,5,,,,,,,,,,,,,,lost:outlier,,1"]
    assert [host.status_name(k) for k in (0, 5)] == ["valid", "lost:no-start"]
    assert host.write_frame_vtk(tmp_path / "f", pts, records, status, None, 1, settings).endswith("f.vts")
    host.write_series_pvd(tmp_path / "s.pvd", [(1, "f.vts")])
    assert 'file="f.vts"' in (tmp_path / "s.pvd").read_text()
