"""The result of one tracked frame, as numpy arrays per point."""
from __future__ import annotations

from dataclasses import dataclass, field

import numpy as np

from . import host
from .records import FIELD_NAMES, STATUS_NAMES
from .settings import Settings


@dataclass(frozen=True, eq=False)
class TrackResult:
    """What one frame found for its points, in image axes: X the column
    index (to the right), Y the row index (down), u along X, v along Y.

    Named arrays (NaN where a point has none), in the settings' unit
    (``units``) for lengths: X, Y, u, v; du_dX, du_dY, dv_dX, dv_dY (the
    gradient from the strain window); exx, eyy, exy (the settings' strain
    measure), e1, e2 (principal), angle (of e1 from X, rad), von_mises;
    correlation; uncertainty (the predicted random error). ``status`` (n,)
    holds each point's code (0 valid, else lost with a reason; see
    ``status_names``), ``valid`` is status == 0.

    The tracker's own output is kept as it came: ``points`` (n, 2) as
    (row, column) pixels, ``records`` (n, 7) the engine's records in
    (row, column) axes and pixels (ux, uy, dux_dx, duy_dx, dux_dy, duy_dy,
    c; the invalid marker -1e12 for a lost point), ``uncertainty_px``.
    ``frame`` is the frame's index in a sequence (None for a single pair);
    ``report`` holds the frame's points per reason, estimated noise, the
    reference it was measured against, whether the first stage ran and its
    timings. ``engine_lines`` counts the diagnostic lines the engine
    printed for the frame and ``engine_output`` holds them: they are kept
    here instead of appearing on standard output.
    """

    points: np.ndarray
    records: np.ndarray
    status: np.ndarray
    uncertainty_px: np.ndarray
    settings: Settings
    report: dict = field(default_factory=dict)
    frame: int | None = None
    engine_lines: int = 0
    engine_output: str = field(default="", repr=False)
    _derived: dict = field(default_factory=dict, repr=False)

    def __post_init__(self):
        valid = self.status == 0
        fields = host.frame_fields(self.points, self.records, self.status, self.uncertainty_px, self.settings)
        d = {name: fields[:, k] for k, name in enumerate(FIELD_NAMES)}
        d["valid"] = valid
        for a in (self.points, self.records, self.status, self.uncertainty_px, *d.values()):
            a.flags.writeable = False
        self._derived.update(d)

    @classmethod
    def from_frame(cls, points, frame: host.FrameResult, settings: Settings, index=None) -> "TrackResult":
        report = {
            "valid": frame.valid_count,
            "lost": len(points) - frame.valid_count,
            "lost_by_reason": {STATUS_NAMES[k][5:]: frame.status_count[k] for k in range(1, len(STATUS_NAMES))},
            "noise": frame.noise,
            "first_stage": frame.first_stage,
            "reference": frame.reference_frame,
            "prepare_seconds": frame.prepare_seconds,
            "start_seconds": frame.start_seconds,
            "track_seconds": frame.track_seconds,
        }
        return cls(points, frame.records, frame.status, frame.uncertainty, settings, report, index,
                   frame.engine_lines, frame.engine_output)

    def __getattr__(self, name):
        d = self.__dict__.get("_derived")
        if d is not None and name in d:
            return d[name]
        raise AttributeError(name)

    @property
    def units(self) -> dict:
        """How to read the numbers: the length unit and how many of it make
        a pixel, the strain measure and window."""
        return {"length": self.settings.unit, "per_pixel": self.settings.scale, "strain": self.settings.strain,
                "strain_window_px": self.settings.strain_window}

    @property
    def valid_count(self) -> int:
        return int(self.valid.sum())

    @property
    def status_names(self) -> np.ndarray:
        """The status of every point as text ("valid", "lost:edge", ...)."""
        return np.array(STATUS_NAMES, dtype=object)[self.status]

    @property
    def left_image(self) -> int:
        return int(np.count_nonzero(self.status == 1))

    @property
    def reference(self) -> int:
        """The frame this one was measured against (0: the reference image)."""
        return int(self.report.get("reference", 0))

    @property
    def prepare_seconds(self) -> float:
        return float(self.report.get("prepare_seconds", 0.0))

    @property
    def track_seconds(self) -> float:
        return float(self.report.get("track_seconds", 0.0))

    def __len__(self) -> int:
        return len(self.points)

    def __repr__(self) -> str:
        return (f"TrackResult({len(self)} points, {self.valid_count} valid"
                + ("" if self.frame is None else f", frame {self.frame}") + ")")

    def _number(self) -> int:
        return 1 if self.frame is None else self.frame + 1

    def to_csv(self, path) -> None:
        """The frame's table exactly as ``vantrel track`` writes it (frame,
        X, Y, u, v, gradients, strains, correlation, status, uncertainty,
        reference; README, "What --out DIR holds")."""
        host.write_frame_table(path, self._number(), self.points, self.records, self.status, self.uncertainty_px,
                               self.reference, self.settings)

    def to_vtk(self, stem) -> str:
        """The frame's VTK file as ``vantrel track`` writes it: stem + ".vts"
        (points on a grid) or ".vtp"; returns its path. ParaView opens it."""
        return host.write_frame_vtk(stem, self.points, self.records, self.status, self.uncertainty_px,
                                    self.reference, self.settings)

    def to_npz(self, path) -> None:
        """Every array (and the settings as fields settings_*) in one .npz."""
        arrays = {name: getattr(self, name) for name in (*FIELD_NAMES, "valid", "status")}
        arrays.update(points=self.points, records=self.records, uncertainty_px=self.uncertainty_px)
        for k, v in self.settings.as_dict().items():
            arrays[f"settings_{k}"] = np.asarray(v)
        np.savez(path, **arrays)
