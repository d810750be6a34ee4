"""vantrel.distributed on a two-worker LocalCluster: the files equal a local
run of the same keyframe schedule bit for bit, also after a worker dies in
the middle of a run and after a run that is started again over a folder
with frames missing; the command line's usage errors."""

import os
import signal
import threading
import time

import numpy as np
import pytest
from speckle_frames import speckle_frames

distributed = pytest.importorskip("distributed")

from vantrel import distributed as vd  # noqa: E402
from vantrel.distributed import cli  # noqa: E402
from vantrel import frame_store  # noqa: E402
from vantrel import schedule, track_sequence  # noqa: E402

K = 4
NUM_FRAMES = 10
OPTIONS = dict(subset=15, step=16, search=2)
WAIT = 120  # seconds: the longest any test waits for a run


@pytest.fixture(scope="module")
def sequence(libraries, tmp_path_factory):
    return speckle_frames(str(tmp_path_factory.mktemp("speckle")), 128, NUM_FRAMES)


@pytest.fixture(scope="module")
def expected(sequence, tmp_path_factory):
    """Per frame (records bytes, valid bytes, CSV text) of the local run."""
    reference, frames = sequence
    folder = str(tmp_path_factory.mktemp("local"))
    results = track_sequence(reference, frames, keyframe_every=K, progress=False, threads=1, **OPTIONS)
    out = []
    for k, result in enumerate(results, start=1):
        path = os.path.join(folder, "frame_%04d.csv" % k)
        result.to_csv(path)
        with open(path) as f:
            out.append((np.asarray(result.records, dtype=np.float64).tobytes(),
                        np.asarray(result.valid, dtype=np.uint8).tobytes(), f.read()))
    return out


def stored(out_dir):
    out = []
    for k in range(1, NUM_FRAMES + 1):
        arrays, _ = frame_store.read_frame(out_dir, k)
        with open(frame_store.frame_paths(out_dir, k)[1]) as f:
            out.append((arrays["records"].tobytes(), arrays["valid"].tobytes(), f.read()))
    return out


def run(sequence, out_dir, client, **extra):
    reference, frames = sequence
    return vd.track_frames(reference, frames, out_dir, client, keyframe_every=K, timeout=WAIT,
                           **OPTIONS, **extra)


def test_cluster_run_equals_local_schedule(sequence, client, expected, tmp_path):
    summary = run(sequence, str(tmp_path), client)
    assert stored(str(tmp_path)) == expected
    assert summary["computed_frames"] == NUM_FRAMES
    # The sequence is tracked: every point is valid but for those whose subset
    # is too near the edges to be read (lost:edge).
    tracked = summary["points"]["tracked"]
    assert min(f["valid"] + f["lost_by_reason"]["edge"] for f in summary["frames"]) >= 0.9 * tracked > 0
    assert summary["plan"]["keyframes"] == [i + 1 for i in schedule_keyframes()]
    assert [f["index"] for f in summary["frames"]] == list(range(1, NUM_FRAMES + 1))
    assert os.path.exists(os.path.join(str(tmp_path), "summary.json"))
    assert not [n for n in os.listdir(str(tmp_path)) if n.endswith(".tmp") or n.startswith(".")]


def test_start_displacements_as_in_the_local_run(sequence, client, expected, tmp_path):
    reference, frames = sequence
    n = len(schedule.common_points(reference, None, vd.resolve(None, **OPTIONS), K))
    start = np.tile([3.0, 0.0], (n, 1))  # the search area then misses the true 0.35 px
    local = track_sequence(reference, frames[:6], keyframe_every=K, start=start, progress=False, **OPTIONS)
    vd.track_frames(reference, frames[:6], str(tmp_path), client, keyframe_every=K, start=start,
                    timeout=WAIT, **OPTIONS)
    for k, result in enumerate(local, start=1):
        arrays, _ = frame_store.read_frame(str(tmp_path), k)
        assert arrays["records"].tobytes() == result.records.tobytes()
    assert local[0].records.tobytes() != expected[0][0]


def schedule_keyframes():
    return list(schedule.plan(NUM_FRAMES, K).keyframes)


def test_worker_killed_mid_run_gives_the_same_files(sequence, client, expected, tmp_path):
    out_dir = str(tmp_path)
    outcome = {}

    def background():
        try:
            outcome["summary"] = run(sequence, out_dir, client, frame_delay=0.4)
        except BaseException as e:  # reported below
            outcome["error"] = e

    worker = threading.Thread(target=background, daemon=True)
    worker.start()
    deadline = time.monotonic() + WAIT
    while not os.path.exists(frame_store.frame_paths(out_dir, 1)[1]):
        assert time.monotonic() < deadline, "no frame written"
        time.sleep(0.05)
    busy = [w for w, keys in client.processing().items() if keys]
    assert busy, "no task running"
    os.kill(client.run(os.getpid, workers=busy[:1])[busy[0]], signal.SIGKILL)
    worker.join(WAIT)
    assert not worker.is_alive(), "run did not finish"
    assert "error" not in outcome, outcome.get("error")
    assert stored(out_dir) == expected
    assert busy[0] not in outcome["summary"]["cluster_workers"]
    client.wait_for_workers(2, timeout=60)


def test_started_again_skips_complete_frames(sequence, client, expected, tmp_path):
    out_dir = str(tmp_path)
    run(sequence, out_dir, client)
    keyframe = schedule_keyframes()[0] + 1
    mid_chunk = keyframe + 2  # second frame of the chunk after the first keyframe
    for k in (keyframe, mid_chunk):
        for path in frame_store.frame_paths(out_dir, k):
            os.remove(path)
    before = {k: os.stat(frame_store.frame_paths(out_dir, k)[0]).st_mtime_ns
              for k in range(1, NUM_FRAMES + 1) if k not in (keyframe, mid_chunk)}
    summary = run(sequence, out_dir, client)
    assert summary["computed_frames"] == 2
    assert sorted(f["index"] for f in summary["frames"] if f["computed"]) == [keyframe, mid_chunk]
    after = {k: os.stat(frame_store.frame_paths(out_dir, k)[0]).st_mtime_ns for k in before}
    assert after == before
    assert stored(out_dir) == expected
    # frames of other settings are never taken for complete ones
    reference, frames = sequence
    with pytest.raises(ValueError, match="another run.*settings"):
        vd.track_frames(reference, frames, out_dir, client, keyframe_every=K, timeout=WAIT,
                        **dict(OPTIONS, step=20))


def test_interrupted_run_is_finished_by_the_next(sequence, client, expected, tmp_path):
    out_dir = str(tmp_path)
    reference, frames = sequence
    with pytest.raises(TimeoutError):
        vd.track_frames(reference, frames, out_dir, client, keyframe_every=K, timeout=1.5, frame_delay=0.3,
                        **OPTIONS)
    assert not os.path.exists(os.path.join(out_dir, "summary.json"))
    summary = run(sequence, out_dir, client)
    assert summary["skipped_frames"] >= 2
    assert stored(out_dir) == expected


@pytest.mark.parametrize("argv, message", [
    ([], "--scheduler"),
    (["--scheduler", "local:2", "ref.tif", "--out", "o"], "FRAMES"),
    (["--scheduler", "local:x", "ref.tif", "f.tif", "--out", "o"], "local:N"),
    (["--scheduler", "local:2", "ref.tif", "f.tif", "--out", "o", "--keyframe-every", "0"], "--keyframe-every"),
    (["--scheduler", "local:2", "ref.tif", "f.tif", "--out", "o", "--step", "ten"], "--step"),
    (["--scheduler", "local:2", "ref.tif", "f.tif", "--out", "o", "--interp", "cubic"], "--interp"),
    (["--scheduler", "local:2", "ref.tif", "f.tif"], "--out"),
    (["--scheduler", "local:2", "ref.tif", "f.tif", "--out", "o", "--subset", "4"], "--subset"),
    (["--scheduler", "local:2", "ref.tif", "f.tif", "--out", "o", "--prefilter", "11"], "--prefilter"),
    (["--scheduler", "local:2", "ref.tif", "f.tif", "--out", "o", "--memory", "2x"], "--memory: '2x'"),
])
def test_cli_usage_errors(argv, message, capsys, libraries):
    with pytest.raises(SystemExit) as exit_info:
        cli.main(argv)
    assert exit_info.value.code == 2
    err = capsys.readouterr().err
    assert len(err.strip().splitlines()) == 1 and message in err


def test_cli_runs_on_a_scheduler(sequence, client, expected, tmp_path, capsys):
    reference, frames = sequence
    argv = ["--scheduler", client.scheduler.address, reference, *frames, "--out", str(tmp_path),
            "--keyframe-every", str(K), "--timeout", str(WAIT), "--memory", "1"]  # the aim never changes the numbers
    for name, value in OPTIONS.items():
        argv += ["--" + name, str(value)]
    assert cli.main(argv) == 0
    assert stored(str(tmp_path)) == expected
    assert "%d frames" % NUM_FRAMES in capsys.readouterr().out


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


@pytest.mark.parametrize("case", ["missing reference", "missing frame", "frame of another size"])
def test_refused_input_leaves_no_run_and_names_the_file(sequence, client, tmp_path, case):
    reference, frames = sequence
    out_dir = str(tmp_path / "out")
    small = str(tmp_path / "small.tif")
    import tifffile
    tifffile.imwrite(small, np.zeros((32, 32), dtype=np.uint8))
    bad = {"missing reference": (str(tmp_path / "nothing.tif"), frames[:2], "nothing.tif"),
           "missing frame": (reference, [str(tmp_path / "gone.tif")] + frames[1:2], "gone.tif"),
           "frame of another size": (reference, [small] + frames[1:2], small)}[case]
    with pytest.raises(Exception) as info:
        vd.track_frames(bad[0], bad[1], out_dir, client, keyframe_every=K, timeout=WAIT, **OPTIONS)
    assert bad[2] in str(info.value) and "frames[" not in str(info.value)
    assert not os.path.exists(out_dir)
    run((reference, frames[:2]), out_dir, client)  # the corrected command is no "other run"
    assert os.path.exists(os.path.join(out_dir, "summary.json"))


def test_every_file_honours_the_umask(sequence, client, tmp_path):
    run(sequence, str(tmp_path), client)
    expected = 0o666 & ~client.run(_umask)[next(iter(client.scheduler_info()["workers"]))]
    modes = {name: os.stat(os.path.join(str(tmp_path), name)).st_mode & 0o777 for name in os.listdir(str(tmp_path))}
    assert {name for name in modes if name.endswith((".npz", ".csv", ".json", ".vts", ".pvd"))} == set(modes)
    assert set(modes.values()) == {expected}, modes


_FULL_DISK = """
import resource, signal, sys, numpy as np
from vantrel import frame_store
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536))
def csv(path):
    open(path, "w").write("x")
frame_store.write_frame(sys.argv[1], 1, {"records": np.zeros((20000, 7))}, {"index": 1}, csv)
"""


def test_full_disk_names_the_file_and_leaves_no_temporary(tmp_path, libraries):
    import subprocess
    import sys
    r = subprocess.run([sys.executable, "-c", _FULL_DISK, str(tmp_path)], capture_output=True, text=True)
    assert r.returncode == 1
    last = r.stderr.strip().splitlines()[-1]
    assert last == "OSError: %s: cannot write: %s" % (os.path.join(str(tmp_path), "frame_0001.npz"),
                                                      os.strerror(27)), r.stderr
    assert "seek of closed file" not in r.stderr
    assert os.listdir(str(tmp_path)) == []


def test_cli_ctrl_c_is_one_line_and_exit_130(sequence, tmp_path):
    """Ctrl-C as soon as the first frame is complete, with two hundred more
    to track (a path that is not a regular file is refused at once, so a
    FIFO can no longer hold the run)."""
    import subprocess
    import sys
    reference, frames = sequence
    out_dir = str(tmp_path / "out")
    argv = [sys.executable, "-m", "vantrel.distributed", "--scheduler", "local:1", reference, *(frames * 20),
            "--out", out_dir, "--keyframe-every", "1"]
    for name, value in OPTIONS.items():
        argv += ["--" + name, str(value)]
    p = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + WAIT
    while not frame_store.is_complete(out_dir, 1):
        assert p.poll() is None, p.communicate()
        assert time.monotonic() < deadline, "frame 1 never written"
        time.sleep(0.01)
    p.send_signal(signal.SIGINT)
    _, err = p.communicate(timeout=WAIT)
    assert p.returncode == 130, err
    assert err.splitlines() == ["vantrel.distributed: interrupted; the complete frames are kept: the same "
                                "command finishes the run"], err
    assert frame_store.is_complete(out_dir, 1)
