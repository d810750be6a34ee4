"""libvantrel_host: the preparation steps of a run and the tracker, the same
code the ``vantrel`` tool runs (vantrel_host.h).

Every wrapper checks its arrays (dtype, shape) before the call; a non-zero
status of the library becomes ValueError (invalid argument), OSError (file)
or MemoryError, with the library's message.
"""
from __future__ import annotations

import ctypes
import os
import weakref
from dataclasses import dataclass

import numpy as np

from ._checks import INT32_MAX, array_in, integer, ptr, real, record
from ._host_library import INVALID_ARGUMENT, IO_ERROR, OUT_OF_MEMORY, last_error  # noqa: F401 (host's interface)
from ._host_library import WAVE_RUNNER, call as _call, function as _fn
from ._library_settings import default_settings, mode_name, parse_mode, validate_settings  # noqa: F401 (host's interface)
from .limits import limits
from .records import FIELD_NAMES, STATUS_NAMES, FrameInfo, FrameReport, HostSettings  # noqa: F401 (FrameInfo: host's interface)
from .settings import Settings

SQUARE, CIRCLE = 0, 1
BSPLINE_TABLE, BICUBIC_TABLE, BICUBIC_PIXEL, BILINEAR_PIXEL, BILINEAR_TABLE = range(5)


def _path(path, name: str) -> bytes:
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"{name}: expected a file path, got {type(path).__name__}")
    return os.fsencode(path)


def _image(image, name: str = "image") -> np.ndarray:
    arr = array_in(image, name, np.float64, (None, None))
    if arr.shape[0] < 1 or arr.shape[1] < 1 or max(arr.shape) > INT32_MAX:
        raise ValueError(f"{name}: image of {arr.shape[0]} x {arr.shape[1]} pixels")
    return arr


def _points(points, name: str = "points") -> np.ndarray:
    return array_in(points, name, np.int32, (None, 2))


def _threads(threads) -> int:
    """None or 0: all cores; else 1 .. the library's max_threads."""
    return 0 if threads is None else integer(threads, "threads", 0, limits().max_threads)


# --- images ------------------------------------------------------------------

def image_info(path) -> tuple[int, int, int]:
    """(rows, cols, bit_depth) of a PNG or TIFF file, from its header."""
    rows, cols, depth = ctypes.c_int32(), ctypes.c_int32(), ctypes.c_int32()
    _call("vantrel_host_image_info", _path(path, "path"), ctypes.addressof(rows), ctypes.addressof(cols),
          ctypes.addressof(depth))
    return rows.value, cols.value, depth.value


def read_image(path) -> np.ndarray:
    """A PNG or TIFF file as float64 gray values (rows, cols) on the file's
    own scale, colour as luma: the tool's reader."""
    rows, cols, _ = image_info(path)
    out = np.empty((rows, cols), dtype=np.float64)
    r, c = ctypes.c_int32(), ctypes.c_int32()
    _call("vantrel_host_read_image", _path(path, "path"), ptr(out), out.size, ctypes.addressof(r),
          ctypes.addressof(c))
    if (r.value, c.value) != (rows, cols):
        raise OSError(f"{os.fsdecode(path)}: the file changed while it was read")
    return out


def _frame_args(points, records, status, uncertainty, settings):
    pts = _points(points)
    n = pts.shape[0]
    recs = array_in(records, "records", np.float64, (n, 7))
    st = array_in(status, "status", np.uint8, (n,))
    unc = None if uncertainty is None else array_in(uncertainty, "uncertainty", np.float64, (n,))
    if not isinstance(settings, Settings):
        raise TypeError(f"settings: expected a vantrel.Settings, got {type(settings).__name__}")
    return pts, n, recs, st, unc, settings.output_options()


def frame_fields(points, records, status, uncertainty, settings) -> np.ndarray:
    """A frame's fields (n, 17) in image axes and the settings' unit, columns
    records.FIELD_NAMES: X, Y, u, v, the windowed gradient, exx, eyy, exy,
    e1, e2, angle, von_mises, correlation, uncertainty (NaN where none)."""
    pts, n, recs, st, unc, opts = _frame_args(points, records, status, uncertainty, settings)
    out = np.empty((n, len(FIELD_NAMES)), dtype=np.float64)
    _call("vantrel_host_frame_fields", ptr(pts), n, ptr(recs), ptr(st), None if unc is None else ptr(unc),
          ctypes.byref(opts), ptr(out))
    return out


def write_frame_table(path, frame: int, points, records, status, uncertainty, reference: int, settings) -> None:
    """A frame's table exactly as the tool writes it (frame numbered from 1),
    atomically."""
    pts, n, recs, st, unc, opts = _frame_args(points, records, status, uncertainty, settings)
    _call("vantrel_host_write_frame_table", _path(path, "path"), integer(frame, "frame", 1), ptr(pts), n, ptr(recs),
          ptr(st), None if unc is None else ptr(unc), integer(reference, "reference"), ctypes.byref(opts))


def write_frame_vtk(stem, points, records, status, uncertainty, reference: int, settings) -> str:
    """The frame's VTK file as the tool writes it: stem + ".vts" for points
    on a lattice, ".vtp" otherwise. Returns its path."""
    pts, n, recs, st, unc, opts = _frame_args(points, records, status, uncertainty, settings)
    structured = ctypes.c_int32(0)
    _call("vantrel_host_write_frame_vtk", _path(stem, "stem"), ptr(pts), n, ptr(recs), ptr(st),
          None if unc is None else ptr(unc), integer(reference, "reference"), ctypes.byref(opts),
          ctypes.addressof(structured))
    return os.fsdecode(stem) + (".vts" if structured.value else ".vtp")


def write_series_pvd(path, entries) -> None:
    """A .pvd time series of (time, file) pairs, files relative to the .pvd."""
    entries = list(entries)
    times = np.array([float(t) for t, _ in entries], dtype=np.float64)
    files = (ctypes.c_char_p * max(1, len(entries)))(*[os.fsencode(f) for _, f in entries])
    _call("vantrel_host_write_series_pvd", _path(path, "path"), len(entries), ptr(times), files)


def status_name(code: int) -> str:
    """The name of a status code ("valid", "lost:edge", ...)."""
    name = _fn("vantrel_host_status_name")(integer(code, "status"))
    if name is None:
        raise ValueError(f"status: {code} is not a status (0 to {len(STATUS_NAMES) - 1})")
    return name.decode()


# --- preparation steps ---------------------------------------------------------

def grid(rows: int, cols: int, step: int, roi=None, mask=None) -> np.ndarray:
    """Grid nodes (n, 2) int32 (x, y) every step pixels over roi
    (x0, y0, x1, y1, half-open; None: the whole image), centred in it, kept
    where mask (rows, cols) is non-zero; row by row."""
    rows = integer(rows, "rows")
    cols = integer(cols, "cols")
    step = integer(step, "step")
    roi_arr = None
    if roi is not None:
        roi_arr = np.array([integer(v, "roi") for v in roi], dtype=np.int32)
        if roi_arr.shape != (4,):
            raise ValueError(f"roi: expected four integers (x0, y0, x1, y1), got {len(roi_arr)}")
    mask_arr = None
    if mask is not None:
        if not isinstance(mask, np.ndarray):
            raise TypeError(f"mask: expected a numpy array, got {type(mask).__name__}")
        if mask.shape != (rows, cols):
            raise ValueError(f"mask: expected shape ({rows}, {cols}), got {mask.shape}")
        mask_arr = np.ascontiguousarray(mask != 0, dtype=np.uint8)
    args = (rows, cols, step, None if roi_arr is None else ptr(roi_arr), None if mask_arr is None else ptr(mask_arr))
    return _list("vantrel_host_grid", args, np.int32, 2, per_item=2)


def grid_count(rows: int, cols: int, step: int) -> int:
    """The number of nodes grid(rows, cols, step) gives, without making them."""
    count = ctypes.c_int64(0)
    _call("vantrel_host_grid", integer(rows, "rows"), integer(cols, "cols"), integer(step, "step"), None, None, None,
          0, ctypes.addressof(count))
    return count.value


def _list(name: str, args: tuple, dtype, width: int, per_item: int = 1) -> np.ndarray:
    """A function of the (out, capacity, count) kind: the length first, then
    the list, as an (n, width) array. The capacity counts elements of the C
    output type: per_item of them per entry (2 int32 per point, 1
    pixel_offset per offset)."""
    count = ctypes.c_int64(0)
    _call(name, *args, None, 0, ctypes.addressof(count))
    out = np.zeros((count.value, width), dtype=dtype)
    if count.value:
        _call(name, *args, ptr(out), count.value * per_item, ctypes.addressof(count))
    return out


def subset_offsets(size: int, shape: int | str = SQUARE) -> np.ndarray:
    """Offsets (n, 2) int32 of a size x size subset, dx outer, dy inner."""
    shape = _shape_code(shape)
    return _list("vantrel_host_subset_offsets", (integer(size, "size"), shape), np.int32, 2)


def search_offsets(radius: int) -> np.ndarray:
    """The (2r+1)^2 search offsets (n, 2) int32, nearest first."""
    return _list("vantrel_host_search_offsets", (integer(radius, "radius"),), np.int32, 2)


def _shape_code(shape) -> int:
    if isinstance(shape, str):
        codes = {"square": SQUARE, "circle": CIRCLE}
        if shape not in codes:
            raise ValueError(f"shape: {shape!r} is not square or circle")
        return codes[shape]
    return integer(shape, "shape")


def reference_stats(image, points, subset) -> np.ndarray:
    """Nine doubles per point (n, 9): element 7 the deviation norm, element 8
    the mean of the point's reference subset."""
    img = _image(image)
    pts = _points(points)
    sub = array_in(subset, "subset", np.int32, (None, 2))
    out = np.empty((pts.shape[0], 9), dtype=np.float64)
    _call("vantrel_host_reference_stats", ptr(img), img.shape[0], img.shape[1], ptr(pts), pts.shape[0],
          ptr(sub), sub.shape[0], ptr(out))
    return out


def deformed_input(image, mode: int, threads=None) -> tuple[np.ndarray, tuple[int, int, int]]:
    """The deformed input of a mode: (data (rows, cols, coef_stride),
    (coef_stride, interp_kind, image_form))."""
    img = _image(image)
    rows, cols = img.shape
    form = (ctypes.c_int32 * 3)()
    mode = integer(mode, "mode")
    threads = _threads(threads)
    _call("vantrel_host_deformed_input", ptr(img), rows, cols, mode, threads, None, 0, ctypes.addressof(form))
    stride = form[0]
    data = np.empty((rows, cols, stride), dtype=np.float64)
    _call("vantrel_host_deformed_input", ptr(img), rows, cols, mode, threads, ptr(data), data.size,
          ctypes.addressof(form))
    return data, (form[0], form[1], form[2])


def _table(name: str, image, threads) -> np.ndarray:
    img = _image(image)
    rows, cols = img.shape
    out = np.empty((rows, cols, 16), dtype=np.float64)
    _call(name, ptr(img), rows, cols, _threads(threads), ptr(out))
    return out


def library_table(image, threads=None) -> np.ndarray:
    """The library's bicubic table (interpolate_frame_cubic), (rows, cols, 16)."""
    return _table("vantrel_host_library_table", image, threads)


def bspline_table(image, threads=None) -> np.ndarray:
    """The interpolating cubic B-spline table, (rows, cols, 16)."""
    return _table("vantrel_host_bspline_table", image, threads)


def gaussian_prefilter(image, sigma: float, threads=None) -> np.ndarray:
    """The image smoothed with a Gaussian of sigma pixels (0 .. 10; 0 copies)."""
    img = _image(image)
    out = np.empty_like(img)
    _call("vantrel_host_gaussian_prefilter", ptr(img), img.shape[0], img.shape[1], real(sigma, "sigma"),
          _threads(threads), ptr(out))
    return out


def green_lagrange(records) -> np.ndarray:
    """Green-Lagrange strains (n, 3) Exx, Eyy, Exy of point_result records
    (n, 7); NaN for a record holding the invalid marker."""
    recs = array_in(records, "records", np.float64, (None, 7))
    out = np.empty((recs.shape[0], 3), dtype=np.float64)
    _call("vantrel_host_green_lagrange", ptr(recs), recs.shape[0], ptr(out))
    return out


# --- the tracker ---------------------------------------------------------------

VALID, LOST_EDGE, LOST_CORRELATION, LOST_TEXTURE, LOST_OUTLIER, LOST_NO_START, LOST_MASK = range(7)


def run_memory(rows: int, cols: int, settings, num_points: int) -> int:
    """Bytes a tracker over rows x cols images with num_points candidates
    will take (the tool's estimate); MemoryError, saying what to change,
    when that is more than VANTREL_MEMORY_BUDGET or the available memory."""
    c_settings = settings.to_c() if isinstance(settings, Settings) else record(settings, "settings", HostSettings)
    aim = settings.memory_aim() if isinstance(settings, Settings) else -1
    needed = ctypes.c_int64(0)
    _call("vantrel_host_run_memory_aimed", integer(rows, "rows"), integer(cols, "cols"), ctypes.byref(c_settings),
          aim, integer(num_points, "num_points", 0, limits().max_count), ctypes.addressof(needed))
    return needed.value


@dataclass(frozen=True)
class FrameResult:
    """One tracked frame: records (n, 7) (the invalid marker for a lost
    point), status (n,) uint8 codes (VALID, LOST_*), uncertainty (n,) the
    predicted random error in px (NaN when lost), and the frame's report:
    points per status (status_count, indexed by code), the estimated noise,
    whether the first stage ran, the reference it was measured against and
    the timings. engine_output: the engine's diagnostic lines of the call
    (taken off standard output), engine_lines their count."""

    records: np.ndarray
    status: np.ndarray
    uncertainty: np.ndarray
    status_count: tuple
    noise: float
    first_stage: bool
    reference_frame: int
    prepare_seconds: float
    start_seconds: float
    track_seconds: float
    engine_lines: int = 0
    engine_output: str = ""

    @property
    def valid(self) -> np.ndarray:
        return self.status == VALID

    @property
    def valid_count(self) -> int:
        return int(self.status_count[VALID])

    @property
    def left_image(self) -> int:
        return int(self.status_count[LOST_EDGE])


def _destroy(handle: int) -> None:
    _fn("vantrel_host_tracker_destroy")(handle)


def _c_settings(settings):
    """(the C settings, the memory aim) of a vantrel.Settings or a records.HostSettings."""
    if isinstance(settings, Settings):
        return settings.to_c(), settings.memory_aim()
    return record(settings, "settings", HostSettings), -1


class Tracker:
    """A fixed set of points carried from a reference image through a
    sequence (vantrel_host_tracker_*), exactly as ``vantrel track`` tracks
    them: first stage, seed-and-grow, checks. The state is the prior of the
    next frame, each point's last good record. Candidates whose reference
    subset lies too near the edges to be tracked even without motion are
    dropped at creation.

    settings: a vantrel.Settings (its memory aim included) or a
    records.HostSettings (the default aim). mask (rows, cols), optional:
    subsets use only its non-zero pixels.
    """

    def __init__(self, reference, candidates, settings, mask=None):
        c_settings, aim = _c_settings(settings)
        ref = _image(reference, "reference")
        cand = _points(candidates, "candidates")
        mask_arr = None
        if mask is not None:
            if not isinstance(mask, np.ndarray):
                raise TypeError(f"mask: expected a numpy array, got {type(mask).__name__}")
            if mask.shape != ref.shape:
                raise ValueError(f"mask: expected shape {ref.shape}, got {mask.shape}")
            mask_arr = np.ascontiguousarray(mask != 0, dtype=np.uint8)
        handle = ctypes.c_void_p()
        _call("vantrel_host_tracker_create_aimed", ptr(ref), ref.shape[0], ref.shape[1], ptr(cand), cand.shape[0],
              ctypes.byref(c_settings), None if mask_arr is None else ptr(mask_arr), aim, ctypes.addressof(handle))
        self._adopt(handle.value, ref.shape, cand.shape[0])

    @classmethod
    def from_file(cls, path, candidates, settings) -> "Tracker":
        """The tracker from the reference file's samples, as the tool holds
        it (8-bit gray: one byte a pixel, smoothed a block of rows at a time
        where it is read); frames then come as files (track_file)."""
        c_settings, aim = _c_settings(settings)
        cand = _points(candidates, "candidates")
        handle = ctypes.c_void_p()
        _call("vantrel_host_tracker_create_from_file", _path(path, "path"), ptr(cand), cand.shape[0],
              ctypes.byref(c_settings), aim, ctypes.addressof(handle))
        self = cls.__new__(cls)
        self._adopt(handle.value, image_info(path)[:2], cand.shape[0])
        return self

    def _adopt(self, handle, shape, num_candidates) -> None:
        self._handle = handle
        self._finalizer = weakref.finalize(self, _destroy, self._handle)
        self._runner = None
        self._runner_error = None
        self.shape = tuple(shape)
        n = int(_fn("vantrel_host_tracker_num_points")(self._handle))
        self.points = np.empty((n, 2), dtype=np.int32)
        kept = np.empty(num_candidates, dtype=np.uint8)
        _call("vantrel_host_tracker_points", self._handle, ptr(self.points),
              ptr(kept))
        self.kept = kept.astype(bool)
        self.dropped = int(num_candidates - n)
        self.points.flags.writeable = False
        self.kept.flags.writeable = False

    def close(self) -> None:
        """Frees the library's tracker now (also done when collected)."""
        self._finalizer()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _live(self) -> int:
        if not self._finalizer.alive:
            raise ValueError("tracker: already closed")
        return self._handle

    def __len__(self) -> int:
        return self.points.shape[0]

    def get_state(self) -> np.ndarray:
        """The prior of the next frame: each point's last good record (n, 7),
        the invalid marker where none is known."""
        out = np.empty((len(self), 7), dtype=np.float64)
        _call("vantrel_host_tracker_get_state", self._live(), ptr(out))
        return out

    def set_state(self, records) -> None:
        """Sets the prior of the next frame (n, 7): ux, uy each point's
        expected displacement (its gradients and correlation as well, when
        known); a record holding the invalid marker is no prior."""
        recs = array_in(records, "records", np.float64, (len(self), 7))
        _call("vantrel_host_tracker_set_state", self._live(), ptr(recs))

    def track(self, frame) -> FrameResult:
        """Tracks the points into the next image (float64, the reference's size).

        The engine's diagnostic lines do not reach standard output: they come
        back in the result (engine_lines, engine_output). Standard output is
        process-wide, so track calls of all trackers take turns while it is
        redirected; what other threads print meanwhile is passed on when the
        call ends."""
        img = _image(frame, "frame")
        if img.shape != self.shape:
            raise ValueError(
                f"frame: image is {img.shape[0]} x {img.shape[1]}, the reference is {self.shape[0]} x {self.shape[1]}"
            )
        return self._frame("vantrel_host_tracker_track_frame", ptr(img), img.shape[0], img.shape[1])

    def track_file(self, path) -> FrameResult:
        """track with the frame read from a PNG or TIFF file (held as its
        samples, as the tool holds it)."""
        return self._frame("vantrel_host_tracker_track_file", _path(path, "path"))

    def _frame(self, name, *image) -> FrameResult:
        n = len(self)
        records = np.empty((n, 7), dtype=np.float64)
        status = np.empty(n, dtype=np.uint8)
        uncertainty = np.empty(n, dtype=np.float64)
        report = FrameReport()
        self._runner_error = None
        try:
            _call(name, self._live(), *image, ptr(records), ptr(status), ptr(uncertainty), ctypes.byref(report))
        except (ValueError, OSError):
            if self._runner_error is not None:
                raise self._runner_error
            raise
        return FrameResult(records, status, uncertainty, tuple(int(c) for c in report.status_count[:len(STATUS_NAMES)]),
                           float(report.noise), bool(report.first_stage), int(report.reference_frame),
                           float(report.prepare_seconds), float(report.start_seconds), float(report.track_seconds),
                           int(report.engine_lines), self._engine_output())

    def run_waves_with(self, runner) -> None:
        """Hands the engine calls of each wave of a frame seen as it is to
        runner(which, starts, records, off_image): which (m,) int32 point
        indices and starts (m, 2), to fill records (m, 7) and off_image (m,)
        uint8 as BandEngine.track gives them (the arrays are the library's
        own, valid during the call). The first stage, resampled frames and
        the checks stay here. An exception of the runner fails the track
        call with it. None: the tracker runs its waves itself again. The
        B-spline table, no mask and the fixed reference only (ValueError)."""
        if runner is None:
            _call("vantrel_host_tracker_run_waves_with", self._live(), None, None)
            self._runner = None
            return

        def bridge(_user, which, starts, count, records, off_image):
            try:
                m = int(count)
                if m > 0:
                    runner(np.ctypeslib.as_array(which, (m,)), np.ctypeslib.as_array(starts, (m, 2)),
                           np.ctypeslib.as_array(records, (m, 7)), np.ctypeslib.as_array(off_image, (m,)))
                return 0
            except BaseException as e:  # noqa: BLE001 (an exception must not cross the C frames)
                self._runner_error = e
                return 1

        callback = WAVE_RUNNER(bridge)
        _call("vantrel_host_tracker_run_waves_with", self._live(), ctypes.cast(callback, ctypes.c_void_p), None)
        self._runner = callback  # kept alive while the library holds it

    def wave_serial(self) -> int:
        """From a wave runner: how many frame inputs the tracker has made; a
        serial not seen before means band engines need set_frame with
        wave_checkpoints()."""
        serial, count = ctypes.c_int64(0), ctypes.c_int64(0)
        _call("vantrel_host_tracker_wave_input", self._live(), ctypes.addressof(serial), None, 0,
              ctypes.addressof(count))
        return serial.value

    def wave_checkpoints(self) -> np.ndarray:
        """From a wave runner: the checkpoints of the frame input the wave reads."""
        count = ctypes.c_int64(0)
        _call("vantrel_host_tracker_wave_input", self._live(), None, None, 0, ctypes.addressof(count))
        out = np.empty(count.value, dtype=np.float64)
        _call("vantrel_host_tracker_wave_input", self._live(), None, ptr(out), out.size, ctypes.addressof(count))
        return out

    def reference_stats(self) -> np.ndarray:
        """Per point its reference subset's deviation norm and mean (n, 2)."""
        out = np.empty((len(self), 2), dtype=np.float64)
        _call("vantrel_host_tracker_reference_stats", self._live(), ptr(out))
        return out

    def _engine_output(self) -> str:
        """The engine's lines of the last track call."""
        length = ctypes.c_int64(0)
        _call("vantrel_host_tracker_engine_output", self._live(), None, 0, ctypes.addressof(length))
        if length.value == 0:
            return ""
        text = ctypes.create_string_buffer(length.value + 1)
        _call("vantrel_host_tracker_engine_output", self._live(), text, length.value + 1, ctypes.addressof(length))
        return text.raw[: length.value].decode("utf-8", "replace")


def _destroy_band_engine(handle: int) -> None:
    _fn("vantrel_host_band_engine_destroy")(handle)


class BandEngine:
    """A worker's share of a split run (vantrel_host_band_engine_*): the
    engine calls of the waves for the points given it, from the reference
    file and the frame file, reading only the rows those points need (TIFF
    strips; other files are read whole). Its records have the bits the
    driver's tracker would compute itself."""

    def __init__(self, reference_path, settings):
        c_settings, aim = _c_settings(settings)
        handle = ctypes.c_void_p()
        _call("vantrel_host_band_engine_create", _path(reference_path, "reference_path"), ctypes.byref(c_settings),
              aim, ctypes.addressof(handle))
        self._handle = handle.value
        self._finalizer = weakref.finalize(self, _destroy_band_engine, self._handle)

    def close(self) -> None:
        self._finalizer()

    def set_frame(self, path, checkpoints) -> None:
        """The frame file the next calls track into, with the checkpoints of
        the driver's Tracker.wave_input()."""
        cp = array_in(checkpoints, "checkpoints", np.float64, (None,))
        _call("vantrel_host_band_engine_set_frame", self._handle, _path(path, "path"), ptr(cp), cp.size)

    def track(self, points, stats, starts) -> tuple[np.ndarray, np.ndarray]:
        """points (m, 2) int32, stats (m, 2) (Tracker.reference_stats rows),
        starts (m, 2): (records (m, 7), off_image (m,) uint8)."""
        pts = _points(points)
        m = pts.shape[0]
        st = array_in(stats, "stats", np.float64, (m, 2))
        sv = array_in(starts, "starts", np.float64, (m, 2))
        records = np.empty((m, 7), dtype=np.float64)
        off = np.empty(m, dtype=np.uint8)
        _call("vantrel_host_band_engine_track", self._handle, ptr(pts), ptr(st), ptr(sv), m, ptr(records), ptr(off))
        return records, off

    def rows_read(self) -> dict:
        """Rows decoded so far from each file: {"reference": (count, first,
        end), "frame": (count, first, end)}."""
        out = np.zeros(6, dtype=np.int64)
        _call("vantrel_host_band_engine_rows_read", self._handle, ptr(out))
        return {"reference": tuple(int(v) for v in out[:3]), "frame": tuple(int(v) for v in out[3:])}
