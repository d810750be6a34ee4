"""track and track_sequence give the tool's numbers bit for bit."""
import numpy as np
import pytest

import vantrel
from conftest import parse_csv, run_tool, write_png

pytestmark = pytest.mark.usefixtures("libraries")

OPTION_SETS = {
    "defaults": ([], {}),
    "circle bicubic-pixel": (
        ["--subset", "15", "--shape", "circle", "--step", "14", "--search", "4", "--mode", "bicubic-pixel",
         "--prefilter", "0", "--min-corr", "0.7", "--max-iter", "12", "--tol", "1e-5"],
        dict(subset=15, shape="circle", step=14, search=4, interp="bicubic-pixel", prefilter=0, min_corr=0.7,
             max_iter=12, tol=1e-5),
    ),
}


def assert_matches_csv(result, csv_path):
    rows = parse_csv(csv_path)
    assert [(x, y) for x, y, _, _ in rows] == list(zip(result.x.tolist(), result.y.tolist()))
    for i, (_, _, values, status) in enumerate(rows):
        assert status == result.status_names[i]
        if values is not None:
            assert values == tuple(result.records[i])  # exact: %.17g round-trips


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
    for name in ("ux", "uy", "dux_dx", "duy_dx", "dux_dy", "duy_dy", "correlation", "exx", "eyy", "exy"):
        a = getattr(r, name)
        assert np.isnan(a[lost]).all() and np.isfinite(a[r.valid]).all()
    assert np.all(r.records[lost] == -1e12)
    exx = r.dux_dx + 0.5 * (r.dux_dx * r.dux_dx + r.duy_dx * r.duy_dx)
    assert np.array_equal(r.exx[r.valid], exx[r.valid])
    r.to_npz(tmp_path / "r.npz")
    with np.load(tmp_path / "r.npz") as z:
        assert np.array_equal(z["ux"], r.ux, equal_nan=True) and np.array_equal(z["valid"], r.valid)
        assert z["settings_subset"] == 15


def test_start_displacements_and_explicit_points(small_sequence):
    ref, frames = small_sequence
    pts = np.array([[48, 48], [40, 60], [1, 1]])  # the last is dropped at the edge
    r = vantrel.track(ref, frames[3], points=pts, subset=15, search=0, start=[[4, 2], [4, 2], [0, 0]])
    assert r.points.tolist() == [[48, 48], [40, 60]]
    assert r.valid.all() and np.abs(r.ux - 4).max() < 1e-9 and np.abs(r.uy - 2).max() < 1e-9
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
