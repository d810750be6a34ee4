"""Shared fixtures: the build folder (VANTREL_BUILD_DIR, default ../build
from python/), the libraries (tests that need them skip when they are
missing), the vantrel tool and the demo image pair it makes."""
import os
import struct
import subprocess
import zlib
from pathlib import Path

import numpy as np
import pytest

BUILD_DIR = Path(os.environ.get("VANTREL_BUILD_DIR", Path(__file__).resolve().parents[2] / "build")).resolve()
TOOL = BUILD_DIR / "tools" / "vantrel" / "vantrel"

# From the source tree the libraries come from the build folder under test;
# an installed package brings its own copies (vantrel/_lib) and is tested
# with those.
import vantrel  # noqa: E402  (loads no library yet)

if not (Path(vantrel.__file__).resolve().parent / "_lib").is_dir():
    os.environ.setdefault("VANTREL_LIB_DIR", str(BUILD_DIR))


@pytest.fixture(scope="session")
def libraries():
    """The three libraries, loaded; skips when they cannot be found."""
    from vantrel import _native

    try:
        for name in ("vantrel", "sorvel", "vantrel_host"):
            _native.library(name)
    except _native.LibraryNotFoundError as e:
        pytest.skip(f"vantrel libraries not built: {e}")


@pytest.fixture(scope="session")
def tool(libraries):
    if not TOOL.is_file():
        pytest.skip(f"the vantrel tool is not built ({TOOL} missing; set VANTREL_BUILD_DIR)")
    return TOOL


@pytest.fixture(scope="module")
def client():
    """A Dask client on a LocalCluster of two one-thread worker processes,
    one cluster per test module."""
    distributed = pytest.importorskip("distributed")
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=":0", silence_logs=40)
    c = distributed.Client(cluster, timeout=30)
    try:
        c.wait_for_workers(2, timeout=60)
        yield c
    finally:
        c.close(timeout=10)
        cluster.close(timeout=10)


def run_tool(tool, *args):
    return subprocess.run([str(tool), *map(str, args)], check=True, capture_output=True, text=True)


@pytest.fixture(scope="session")
def demo_pair(tool, tmp_path_factory):
    """reference.png and deformed.png of `vantrel demo` (512 x 512, 8-bit)."""
    out = tmp_path_factory.mktemp("demo")
    run_tool(tool, "demo", "--out", out, "--no-maps", "--quiet")
    return out / "reference.png", out / "deformed.png"


@pytest.fixture(scope="session")
def small_sequence(demo_pair):
    """A 96 x 96 crop of the demo reference and five frames moved by 1 .. 5
    pixels along x and 0 .. 2 along y (whole pixels: np.roll)."""
    import vantrel

    ref = vantrel.read_image(demo_pair[0])[100:196, 120:216].copy()
    frames = [np.roll(ref, (k, k // 2), axis=(0, 1)) for k in range(1, 6)]
    return ref, frames


HEADER = ("frame,X_px,Y_px,u_px,v_px,du_dX,du_dY,dv_dX,dv_dY,exx,eyy,exy,e1,e2,von_mises,corr,status,"
          "uncertainty_px,reference")


def parse_csv(path):
    """Rows of a frame table: a dict per point of its columns (numbers as
    floats, empty ones NaN; status as text)."""
    lines = Path(path).read_text().splitlines()
    assert lines[0] == HEADER
    names = HEADER.split(",")
    rows = []
    for line in lines[1:]:
        cells = line.split(",")
        rows.append({n: (c if n == "status" else float(c) if c else float("nan")) for n, c in zip(names, cells)})
    return rows


def write_png(path, pixels):
    """An 8-bit gray (rows, cols) or RGB (rows, cols, 3) PNG, written by hand
    (no encoder library needed)."""
    pixels = np.asarray(pixels).astype(np.uint8)
    h, w = pixels.shape[:2]
    colour = 2 if pixels.ndim == 3 else 0
    raw = b"".join(b"\x00" + pixels[r].tobytes() for r in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colour, 0, 0, 0))
                           + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
