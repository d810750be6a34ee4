"""The keyframe schedule: the plan, and runs that are deterministic and
whose chunks are plain tracking from their keyframe."""
import numpy as np
import pytest

import vantrel
from vantrel import host, schedule
from vantrel.schedule import Chunk
from conftest import write_png

SETTINGS = dict(subset=15, step=12, search=2)


@pytest.mark.parametrize(
    "num_frames, every, keyframes, chunks",
    [
        (7, 3, (2, 5), ((-1, (0, 1)), (2, (3, 4)), (5, (6,)))),
        (6, 3, (2, 5), ((-1, (0, 1)), (2, (3, 4)))),
        (4, 1, (0, 1, 2, 3), ()),
        (3, 5, (), ((-1, (0, 1, 2)),)),
        (0, 2, (), ()),
    ],
)
def test_plan(num_frames, every, keyframes, chunks):
    p = schedule.plan(num_frames, every)
    assert p.keyframes == keyframes
    assert p.chunks == tuple(Chunk(*c) for c in chunks)


def test_keyframe_run_is_deterministic_and_chunks_are_plain_tracking(small_sequence):
    ref, frames = small_sequence
    s = vantrel.Settings(**SETTINGS)
    run = vantrel.track_sequence(ref, frames, keyframe_every=2, progress=False, settings=s)
    assert [r.frame for r in run] == list(range(5))
    again = schedule.run_local(ref, frames, None, s, 2)
    assert all(np.array_equal(a.records, b.records) for a, b in zip(run, again))
    assert all(np.array_equal(r.points, run[0].points) for r in run)
    assert [r.settings.search for r in run] == [2] * 5  # keyframes are tracked as any frame

    # Chunk frames 2 and 4: tracked one by one from keyframes 1 and 3.
    for key, chunk_frames in ((1, (2,)), (3, (4,))):
        with host.Tracker(ref, run[0].points, s) as t:
            t.set_state(run[key].records)
            for k in chunk_frames:
                assert np.array_equal(t.track(frames[k]).records, run[k].records)
    # The motion is whole pixels: every frame finds it (to 5e-3 px: subsets
    # that reach over the rolled frames' wrapped seam match a little less,
    # and the refinement stops at its tolerance).
    for k, r in enumerate(run, start=1):
        assert r.valid.all() and np.abs(r.v - k).max() < 5e-3 and np.abs(r.u - k // 2).max() < 5e-3


def test_one_chunk_over_everything_is_the_plain_sequence(small_sequence, tmp_path):
    """No keyframe (K beyond the sequence): the plain sequential run, on the
    common points; frames given as paths or a loader give the same."""
    ref, frames = small_sequence
    paths = []
    for k, f in enumerate(frames[:3]):
        write_png(tmp_path / f"f{k}.png", f)
        paths.append(str(tmp_path / f"f{k}.png"))
    s = vantrel.Settings(**SETTINGS)
    keyed = schedule.run_local(ref, frames[:3], None, s, 10)
    plain = vantrel.track_sequence(ref, frames[:3], progress=False, settings=s)
    rows = [np.flatnonzero((plain[0].points == p).all(axis=1))[0] for p in keyed[0].points]
    for a, b in zip(keyed, plain):
        assert np.array_equal(a.records, b.records[rows])
    from_paths = schedule.track_chunk(ref, paths, [0, 1, 2], None, keyed[0].points, s)
    from_loader = schedule.track_chunk(ref, lambda k: vantrel.read_image(paths[k]), [1, 2], keyed[0], keyed[0].points, s)
    assert all(np.array_equal(a.records, b.records) for a, b in zip(from_paths, keyed))
    assert all(np.array_equal(a.records, b.records) for a, b in zip(from_loader, keyed[1:]))
