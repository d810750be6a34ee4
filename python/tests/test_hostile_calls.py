"""The calls that once took the interpreter down or hung it: thread counts
past the limit, paths that are not regular files, a grid near the end of the
int32 range, runs that cannot fit the memory. Each is a table of bad calls
that must raise at once with a message naming what is wrong."""
import os
import struct
import zlib

import numpy as np
import pytest

import vantrel
from vantrel import host, limits, lowlevel as ll

pytestmark = pytest.mark.usefixtures("libraries")


def test_limits_come_from_the_library_and_are_the_documented_ones():
    lim = limits.limits()
    assert (lim.max_threads, lim.min_subset_size, lim.max_subset_size, lim.max_step, lim.max_search_radius,
            lim.max_iter, lim.max_count, lim.max_image_pixels, lim.max_prefilter) == (
        1024, 3, 1001, 100000, 200, 10000, 2**31 - 1, 2**31 - 1, 10.0)


IMAGE = np.ones((8, 8))
THREAD_CALLS = {
    "library_table": lambda t: host.library_table(IMAGE, threads=t),
    "bspline_table": lambda t: host.bspline_table(IMAGE, threads=t),
    "gaussian_prefilter": lambda t: host.gaussian_prefilter(IMAGE, 1.0, threads=t),
    "deformed_input": lambda t: host.deformed_input(IMAGE, host.BICUBIC_TABLE, threads=t),
    "interpolate2d": lambda t: ll.interpolate2d(np.zeros((1, 2)), np.zeros(1), np.zeros(16 * 64), IMAGE,
                                                num_threads=t),
}


@pytest.mark.parametrize("threads", [100000, 2**31 - 1, 1025, -1])
@pytest.mark.parametrize("call", THREAD_CALLS, ids=str)
def test_thread_counts_past_the_limit(call, threads):
    if call == "interpolate2d" and threads < 0:
        return  # the engine's own calls take counts below 1 as 1
    with pytest.raises(ValueError, match=rf"threads: {threads} is not between"):
        THREAD_CALLS[call](threads)


@pytest.fixture
def not_regular(tmp_path):
    """A FIFO, a device and a folder, each with the kind the message names."""
    fifo = tmp_path / "pipe.png"
    os.mkfifo(fifo)
    folder = tmp_path / "folder.png"
    folder.mkdir()
    return [(fifo, "a FIFO"), ("/dev/null", "a device"), (folder, "a folder")]


PATH_CALLS = {
    "vantrel.read_image": vantrel.read_image,
    "host.image_info": host.image_info,
    "host.read_image": host.read_image,
    "vantrel.track": lambda p: vantrel.track(p, p),
}


@pytest.mark.parametrize("call", PATH_CALLS, ids=str)
def test_paths_that_are_not_regular_files_fail_at_once(call, not_regular):
    for path, kind in not_regular:
        with pytest.raises(OSError, match=f"{path}: cannot read: {kind}, not a regular file"):
            PATH_CALLS[call](path)


def test_grid_near_the_end_of_the_int32_range():
    # 2147483646 = 21474 * 100000 + 83646: 21475 nodes, the first at 83646 // 2.
    g = host.grid(2**31 - 1, 1, 100000)
    assert g.shape == (21475, 2) and host.grid_count(2**31 - 1, 1, 100000) == 21475
    assert (g[0, 0], g[-1, 0]) == (41823, 41823 + 21474 * 100000)
    assert host.grid(2**31 - 1, 1, 1, roi=(2**31 - 4, 0, 2**31 - 1, 1))[:, 0].tolist() == [
        2**31 - 4, 2**31 - 3, 2**31 - 2]


def big_png(path):
    """A small PNG whose header declares 11585 x 11585 pixels (its data holds one row)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 11585, 11585, 8, 0, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(bytes(11586))) + chunk(b"IEND", b""))
    return path


def test_runs_that_cannot_fit_the_budget(tmp_path, monkeypatch):
    monkeypatch.setenv("VANTREL_MEMORY_BUDGET", "2G")
    big = big_png(tmp_path / "big.png")
    image = np.ones((300, 300))
    cases = [
        # Refused from the header, before either image is read.
        (lambda: vantrel.track(big, big), "tracker: the run of 1343281 points on 11585 x 11585 images"),
        (lambda: vantrel.track_sequence(big, [big, big], progress=False), "tracker: the run of 1343281 points on 11585 x 11585 images"),
        (lambda: host.run_memory(11585, 11585, vantrel.Settings(), 10), "tracker: the run of 10 points on 11585 x 11585 images"),
    ]
    for call, message in cases:
        # 134212225 pixels * 32 bytes, the first stage (80 MB on two threads), and the table in its
        # smallest blocks as the 1 GiB aim is exceeded (three of 55 rows of 11585 * 128 bytes, 366
        # checkpoint rows of 11585 * 8 bytes): 4.9 GB with 1343281 points, 4.3 GB with 10.
        with pytest.raises(MemoryError, match=message + r" in bspline-table mode \(32 bytes per pixel and 266 MB of table in "
                                                        r"blocks\) needs 4\.[39] GB, more than the 2.0 GB that "
                                                        "VANTREL_MEMORY_BUDGET allows"):
            call()
    # The whole table asked for (memory=0) where blocks would fit: the advice names the argument.
    with pytest.raises(MemoryError, match=r"needs 2\.\d GB, more than the 2.0 GB that VANTREL_MEMORY_BUDGET allows: "
                                          r"memory='2\.0G' fits; crop the images"):
        host.run_memory(4000, 4000, vantrel.Settings(memory=0), 10)
    monkeypatch.setenv("VANTREL_MEMORY_BUDGET", "1M")
    with pytest.raises(MemoryError, match="tracker: the run of 1 points on 300 x 300 images in bspline-table mode"):
        host.Tracker(image, np.array([[150, 150]], np.int32), vantrel.Settings(threads=1))
    # 90000 pixels * (8 + 128 + 128) bytes.
    with pytest.raises(MemoryError, match="image: the bicubic-table input of a 300 x 300 image needs 23 MB"):
        host.deformed_input(image, host.BICUBIC_TABLE, threads=1)
    monkeypatch.setenv("VANTREL_MEMORY_BUDGET", "lots")
    with pytest.raises(ValueError, match="VANTREL_MEMORY_BUDGET: 'lots' is not a size"):
        host.run_memory(100, 200, vantrel.Settings(), 50)


def test_run_memory_by_hand(monkeypatch):
    monkeypatch.delenv("VANTREL_MEMORY_BUDGET", raising=False)
    # 16 MB + 20000 pixels * 160 + 50 points * 419 + one thread's 55616 + 3728 shared + the first
    # stage's 536400 (checkpoints of the reference 6 * 200 * 8; one match: FFTs of 90 x 90, real
    # and 90 x 46 complex, twice, window sums 2 * 84^2 and norms 83^2, a 33 x 33 patch, 55
    # coefficient rows of 200, in doubles).
    first_stage = 8 * 6 * 200 + 8 * (2 * (90 * 90 + 2 * 90 * 46) + 2 * 84 * 84 + 83 * 83 + 33 * 33 + 55 * 200)
    assert host.run_memory(100, 200, vantrel.Settings(threads=1), 50) == 16777216 + 20000 * 160 + 50 * 419 + 55616 + 3728 + first_stage == 20593910
