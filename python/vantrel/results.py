"""The result of one tracked frame, as numpy arrays per point."""
from __future__ import annotations

from dataclasses import dataclass, field

import numpy as np

from . import host
from .records import STATUS_NAMES
from .settings import Settings

_RECORD_FIELDS = ("ux", "uy", "dux_dx", "duy_dx", "dux_dy", "duy_dy", "correlation")


@dataclass(frozen=True, eq=False)
class TrackResult:
    """Points (x = row, y = column) and what one frame found for them.

    records (n, 7), status (n,) (codes: 0 valid, else lost with a reason,
    see ``status_names``) and uncertainty (n,) (the predicted random error
    in px, NaN when lost) are the tracker's own output (a lost point holds
    the invalid marker -1e12); valid is status == 0; the named arrays x, y,
    ux, uy, dux_dx, duy_dx, dux_dy, duy_dy, correlation, exx, eyy, exy are
    views of them with NaN for lost points. ``frame`` is the frame's index
    in a sequence (None for a single pair); ``report`` holds the frame's
    points per status, estimated noise, whether the first stage ran and its
    timings. ``engine_lines`` counts the diagnostic lines the engine printed for
    the frame (a sample that left the margin, ...) and ``engine_output``
    holds them: they are kept here instead of appearing on standard output.
    """

    points: np.ndarray
    records: np.ndarray
    status: np.ndarray
    uncertainty: np.ndarray
    settings: Settings
    report: dict = field(default_factory=dict)
    frame: int | None = None
    engine_lines: int = 0
    engine_output: str = field(default="", repr=False)
    _derived: dict = field(default_factory=dict, repr=False)

    def __post_init__(self):
        valid = self.status == 0
        self._derived["valid"] = valid
        rec = np.where(valid[:, None], self.records, np.nan)
        d = {name: rec[:, k] for k, name in enumerate(_RECORD_FIELDS)}
        strains = host.green_lagrange(self.records) if len(self.points) else np.empty((0, 3))
        strains[~valid] = np.nan
        d.update(exx=strains[:, 0], eyy=strains[:, 1], exy=strains[:, 2])
        for a in (self.points, self.records, self.status, self.uncertainty, valid, *d.values()):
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
    def x(self) -> np.ndarray:
        return self.points[:, 0]

    @property
    def y(self) -> np.ndarray:
        return self.points[:, 1]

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

    def to_csv(self, path) -> None:
        """The frame's table exactly as ``vantrel track`` writes it
        (x,y,ux,uy,dux_dx,duy_dx,dux_dy,duy_dy,corr,status,uncertainty)."""
        host.write_frame_table(path, self.points, self.records, self.status, self.uncertainty)

    def to_npz(self, path) -> None:
        """Every array (and the settings as fields settings_*) in one .npz."""
        arrays = {name: getattr(self, name)
                  for name in ("x", "y", *_RECORD_FIELDS, "valid", "status", "uncertainty", "exx", "eyy", "exy")}
        arrays["records"] = self.records
        for k, v in self.settings.as_dict().items():
            arrays[f"settings_{k}"] = np.asarray(v)
        np.savez(path, **arrays)
