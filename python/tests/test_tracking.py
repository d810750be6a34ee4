"""track and track_sequence give the tool's numbers bit for bit."""
import numpy as np
import pytest

import vantrel
from conftest import parse_csv, run_tool, write_png

pytestmark = pytest.mark.usefixtures("libraries")

OPTION_SETS = {
    "defaults": ([], {}),
    "adaptive strain window": (["--strain-window", "auto"], dict(strain_window="auto")),
    # The aim changes what is kept in memory, never the numbers: the table in
    # its smallest blocks through the tool's --memory and the keyword.
    "smallest memory": (["--memory", "1"], dict(memory=1)),
    "memory as text": (["--memory", "64k"], dict(memory="64k")),
    "circle bicubic-pixel": (
        ["--subset", "15", "--shape", "circle", "--step", "14", "--search", "4", "--mode", "bicubic-pixel",
         "--prefilter", "0", "--min-corr", "0.7", "--max-iter", "12", "--tol", "1e-5"],
        dict(subset=15, shape="circle", step=14, search=4, interp="bicubic-pixel", prefilter=0, min_corr=0.7,
             max_iter=12, tol=1e-5),
    ),
}


def assert_matches_csv(result, csv_path):
    rows = parse_csv(csv_path)
    assert [(r["X_px"], r["Y_px"]) for r in rows] == list(zip(result.X.tolist(), result.Y.tolist()))
    for i, row in enumerate(rows):
        assert row["status"] == result.status_names[i]
        # Exact: the table's numbers read back as the same doubles.
        for column, name in (("u_px", "u"), ("v_px", "v"), ("exx", "exx"), ("von_mises", "von_mises"),
                             ("corr", "correlation")):
            assert np.array_equal(row[column], getattr(result, name)[i], equal_nan=True), (i, column)


@pytest.mark.parametrize("options", list(OPTION_SETS))
def test_track_equals_the_tool(tool, demo_pair, tmp_path, options):
    tool_args, kwargs = OPTION_SETS[options]
    ref, dfm = demo_pair
    run_tool(tool, "track", ref, dfm, "--out", tmp_path / "tool", "--no-maps", "--quiet", *tool_args)
    result = vantrel.track(ref, dfm, **kwargs)
    assert_matches_csv(result, tmp_path / "tool" / "frame_0001.csv")
    result.to_csv(tmp_path / "py.csv")
    assert (tmp_path / "py.csv").read_bytes() == (tmp_path / "tool" / "frame_0001.csv").read_bytes()


def test_sequence_equals_the_tool_and_start_continues_it(tool, demo_pair, tmp_path):
    ref, dfm = demo_pair
    run_tool(tool, "track", ref, dfm, dfm, "--out", tmp_path, "--no-maps", "--quiet", "--step", "20")
    seq = vantrel.track_sequence(ref, [dfm, vantrel.read_image(dfm)], step=20, progress=False)
    assert [r.frame for r in seq] == [0, 1]
    assert_matches_csv(seq[0], tmp_path / "frame_0001.csv")
    assert_matches_csv(seq[1], tmp_path / "frame_0002.csv")
    again = vantrel.track(ref, dfm, step=20, start=seq[0])
    assert np.array_equal(again.records, seq[1].records)


def test_result_arrays_nan_for_lost_points_and_npz(small_sequence, tmp_path):
    ref, _ = small_sequence
    half_noise = ref.copy()
    half_noise[:, 48:] = np.random.default_rng(1).uniform(0, 255, (ref.shape[0], ref.shape[1] - 48))
    r = vantrel.track(ref, half_noise, subset=15, step=12)
    assert 0 < r.valid_count < len(r)  # found on the left, lost in the noise
    lost = ~r.valid
    for name in ("u", "v", "correlation", "uncertainty"):
        a = getattr(r, name)
        assert np.isnan(a[lost]).all() and np.isfinite(a[r.valid]).all()
    assert np.all(r.records[lost] == -1e12)
    # Image axes: u along X (columns) is the record's uy, v its ux.
    assert np.array_equal(r.u[r.valid], r.records[r.valid, 1]) and np.array_equal(r.v[r.valid], r.records[r.valid, 0])
    assert np.array_equal(r.X, r.points[:, 1]) and np.array_equal(r.Y, r.points[:, 0])
    # Without a strain window: Green-Lagrange of the subsets' own gradients.
    own = vantrel.track(ref, half_noise, subset=15, step=12, strain_window=0)
    du_dX, dv_dX = own.records[:, 5], own.records[:, 4]
    exx = du_dX + 0.5 * (du_dX * du_dX + dv_dX * dv_dX)
    assert np.allclose(own.exx[own.valid], exx[own.valid], rtol=0, atol=1e-15)
    r.to_npz(tmp_path / "r.npz")
    with np.load(tmp_path / "r.npz") as z:
        assert np.array_equal(z["u"], r.u, equal_nan=True) and np.array_equal(z["valid"], r.valid)
        assert z["settings_subset"] == 15


def test_units_scale_lengths_and_name_the_columns(small_sequence, tmp_path):
    ref, frames = small_sequence
    px = vantrel.track(ref, frames[1], subset=15, step=12)
    mm = vantrel.track(ref, frames[1], subset=15, step=12, scale=0.02)
    assert mm.units["length"] == "mm" and mm.units["per_pixel"] == 0.02
    for name in ("X", "Y", "u", "v", "uncertainty"):
        assert np.allclose(getattr(mm, name), 0.02 * getattr(px, name), equal_nan=True, rtol=1e-15), name
    assert np.array_equal(mm.exx, px.exx, equal_nan=True)  # strains have no unit
    mm.to_csv(tmp_path / "mm.csv")
    assert (tmp_path / "mm.csv").read_text().splitlines()[0].startswith("frame,X_mm,Y_mm,u_mm,v_mm,")
    with pytest.raises(ValueError, match="unit"):
        vantrel.track(ref, frames[1], subset=15, step=12, unit="m m")


def test_start_displacements_and_explicit_points(small_sequence):
    ref, frames = small_sequence
    pts = np.array([[48, 48], [40, 60], [1, 1]])  # the last is dropped at the edge
    r = vantrel.track(ref, frames[3], points=pts, subset=15, search=0, start=[[4, 2], [4, 2], [0, 0]])
    assert r.points.tolist() == [[48, 48], [40, 60]]
    assert r.valid.all() and np.abs(r.v - 4).max() < 1e-9 and np.abs(r.u - 2).max() < 1e-9
    # Without a start the first stage finds the same motion.
    found = vantrel.track(ref, frames[3], points=pts, subset=15, search=0)
    assert found.valid.all() and np.allclose(found.records[:, :2], r.records[:, :2], atol=1e-6)


def test_colour_array_is_the_readers_luma_bit_for_bit(tmp_path):
    rgb = np.random.default_rng(3).integers(0, 256, (9, 7, 3), dtype=np.uint8)
    write_png(tmp_path / "c.png", rgb)
    from_file = vantrel.read_image(tmp_path / "c.png")
    assert np.array_equal(vantrel.as_image(rgb), from_file)
    assert np.array_equal(vantrel.as_image(np.dstack([rgb, np.full((9, 7), 255, np.uint8)])), from_file)
    assert np.array_equal(vantrel.as_image(rgb[..., 0]), rgb[..., 0].astype(np.float64))
