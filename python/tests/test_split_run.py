"""vantrel.distributed.split on a two-worker LocalCluster: one pair tracked
with its waves shared between two band workers gives the local run's
records and CSV bit for bit (points whose subsets straddle the seam
between the bands included), each worker reading only rows near its band
of the two files; the settings a split run does not take are refused."""

import os

import numpy as np
import pytest
from speckle_frames import speckle_frames

distributed = pytest.importorskip("distributed")

import vantrel  # noqa: E402
from vantrel.distributed import split  # noqa: E402

SIZE = 480
OPTIONS = dict(subset=15, step=12, search=2, threads=1)


@pytest.fixture(scope="module")
def pair(libraries, tmp_path_factory):
    # 9 px down and 4 px left: the first stage finds the motion.
    reference, frames = speckle_frames(str(tmp_path_factory.mktemp("pair")), SIZE, 1, move=(9.3, -4.1),
                                       strip_rows=16)
    return reference, frames[0]


def test_two_bands_give_the_local_runs_bits(pair, client, tmp_path):
    reference, frame = pair
    local = vantrel.track(reference, frame, **OPTIONS)
    local.to_csv(str(tmp_path / "local.csv"))
    result, report = split.track_pair(reference, frame, str(tmp_path / "split"), client, bands=2, **OPTIONS)
    assert result.valid_count > 0.9 * len(local.points)
    assert np.asarray(result.records).tobytes() == np.asarray(local.records).tobytes()
    assert np.array_equal(result.status, local.status)
    with open(tmp_path / "local.csv") as a, open(tmp_path / "split" / "frame_0001.csv") as b:
        assert a.read() == b.read()
    # Valid points whose subsets straddle the seam.
    seam = SIZE // 2
    near = np.abs(np.asarray(result.points)[:, 0] - seam) < OPTIONS["subset"] // 2
    assert np.count_nonzero(result.valid & near) > 10
    # Each worker read rows near its band only: blocks of the table reach
    # about three times 49 rows beyond it.
    upper, lower = report["bands"]
    assert upper["rows"] == [0, seam] and lower["rows"] == [seam, SIZE]
    for name in ("reference", "frame"):
        assert 0 < upper["rows_read"][name][2] < SIZE
        assert lower["rows_read"][name][1] > 0


@pytest.mark.parametrize("option, message", [(dict(interp="bicubic"), "^interp: .*'bicubic-table'"),
                                             (dict(reference="auto"), "^reference: .*'auto'")])
def test_what_a_split_run_does_not_take_is_named(pair, client, tmp_path, option, message):
    reference, frame = pair
    with pytest.raises(ValueError, match=message):
        split.track_pair(reference, frame, str(tmp_path), client, bands=2, **OPTIONS, **option)


def test_the_command_line_splits_one_pair_only(pair, capsys):
    from vantrel.distributed import cli
    reference, frame = pair
    with pytest.raises(SystemExit) as e:
        cli.main(["--scheduler", "local:2", reference, frame, frame, "--out", "unused", "--bands", "2"])
    assert e.value.code == 2
    assert "--bands: splits one pair" in capsys.readouterr().err


def test_a_band_engine_refuses_what_does_not_fit_its_reference(pair, tmp_path):
    from vantrel import host
    reference, frame = pair
    engine = host.BandEngine(reference, vantrel.Settings())
    with pytest.raises(ValueError, match="^count: 10 checkpoints, a 480 x 480 image has"):
        engine.set_frame(frame, np.zeros(10))
    other, _ = speckle_frames(str(tmp_path), SIZE // 2, 1)
    count = 2 * (-(-SIZE // 64)) * SIZE + 2 * SIZE
    with pytest.raises(OSError, match=f"^{other}: the image is 240 x 240, the reference is 480 x 480"):
        engine.set_frame(other, np.zeros(count))
