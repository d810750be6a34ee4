"""The engine's diagnostic lines (a sample leaving the margin: "main ...")
never reach the program's standard output: each result counts and keeps
them, also with several threads tracking while another writes to fd 1."""
import os
import threading

import numpy as np
import pytest

import vantrel

pytestmark = pytest.mark.usefixtures("libraries")

# Points refined into pure noise with no correlation gate wander until their
# samples leave the image's margin, which the engine reports. Noise holds no
# seed for the first stage, so the points start from no motion.
WANDERING = dict(subset=41, step=10, min_corr=-1, threads=1, start=np.zeros((16 * 16, 2)))


@pytest.fixture(scope="module")
def pairs(demo_pair):
    ref = vantrel.read_image(demo_pair[0])[:160, :160].copy()
    return [(ref, np.random.default_rng(seed).uniform(0, 255, ref.shape)) for seed in range(3)]


def check_kept(result):
    lines = result.engine_output.splitlines()
    assert result.engine_lines == len(lines) > 0
    assert all(line.startswith("main ") for line in lines)


def test_engine_lines_are_kept_not_printed(pairs, capfd):
    ref, noise = pairs[0]
    result = vantrel.track(ref, noise, **WANDERING)
    seq = vantrel.track_sequence(ref, [noise, noise], progress=False, **WANDERING)
    assert len(vantrel.host.grid(*ref.shape, 10)) == 16 * 16
    out = capfd.readouterr().out
    assert out == ""
    check_kept(result)
    assert seq[0].engine_lines == result.engine_lines and seq[0].engine_output == result.engine_output


def test_threads_lose_no_line_and_keep_their_own(pairs, capfd):
    serial = [vantrel.track(ref, noise, **WANDERING) for ref, noise in pairs]
    capfd.readouterr()
    results = [None] * len(pairs)

    def track(i):
        ref, noise = pairs[i]
        results[i] = vantrel.track(ref, noise, **WANDERING)

    def chatter():
        for k in range(200):
            os.write(1, b"chatter %d\n" % k)

    workers = [threading.Thread(target=track, args=(i,)) for i in range(len(pairs))]
    workers.append(threading.Thread(target=chatter))
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    out = capfd.readouterr().out
    assert out.splitlines() == ["chatter %d" % k for k in range(200)]
    for got, want in zip(results, serial):
        check_kept(got)
        assert (got.engine_lines, got.engine_output) == (want.engine_lines, want.engine_output)
