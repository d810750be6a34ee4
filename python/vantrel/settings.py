"""Settings of a run, with the tool's defaults.

The defaults are not written here: every field left out takes its value from
vantrel_host_default_settings, the same source the ``vantrel`` tool uses.
The ranges are checked by vantrel_host_validate_settings; its messages name
the tool's options, translated here to the Python argument names.
"""
from __future__ import annotations

import dataclasses
from dataclasses import dataclass

from . import _library_settings as library
from ._host_library import python_names
from ._checks import INT32_MAX, INT32_MIN, integer, real
from .records import STRAIN_MEASURES, STRAIN_WINDOW_AUTO, HostSettings, OutputOptions

_DEFAULT = None  # a field left at None takes the library's default

SHAPES = ("square", "circle")
REFERENCES = ("fixed", "incremental", "auto")
# The tool's short --interp names.
MODE_ALIASES = {"bspline": "bspline-table", "bicubic": "bicubic-table", "bilinear": "bilinear-pixel"}
# Python argument of each field of the C record.
_C_FIELDS = {
    "subset": "subset_size",
    "step": "step",
    "search": "search_radius",
    "threads": "threads",
    "max_iter": "max_iter",
    "chunk_size": "chunk_size",
    "prefilter": "prefilter",
    "min_corr": "min_corr",
    "tol": "tol",
}
_INT_FIELDS = ("subset", "step", "search", "threads", "max_iter", "chunk_size")
_REAL_FIELDS = ("prefilter", "min_corr", "tol")


def mode_names() -> tuple[str, ...]:
    names = []
    k = 0
    while (name := library.mode_name(k)) is not None:
        names.append(name)
        k += 1
    return tuple(names)




@dataclass(frozen=True)
class Settings:
    """Everything that shapes a run. Fields left at None get the tool's
    defaults (subset 21, square, step 10, search 2, bspline-table,
    prefilter 0.8, all cores, min_corr 0.8, max_iter 10, tol 5e-4, chunk 16,
    reference "fixed", as the library reports them).

    subset: odd subset size in pixels; shape: "square" or "circle"; step:
    grid spacing; search: search radius (offsets -search .. search); interp:
    interpolation mode name ("bspline-table", "bicubic-table",
    "bicubic-pixel", "bilinear-pixel", "bilinear-table", or the tool's
    short "bspline", "bicubic", "bilinear"); prefilter: Gaussian sigma in
    pixels (0: off); threads: worker threads (0: all cores); min_corr:
    correlation below which a point is lost; max_iter, tol: refinement cap
    and tolerance; chunk_size: points per scheduling chunk; reference:
    "fixed", "incremental" or "auto", which image a frame of a sequence is
    measured against (displacements are always from the reference image).

    memory: the memory a run aims to stay within, as the tool's --memory:
    bytes or a size such as "512M" or "2G" (kept as bytes), 0 for the whole
    deformed input table; None: 1 GiB. The results do not depend on it.

    What the results show (not how points are tracked): strain_window:
    pixels across the window of the plane fitted to the displacements for
    each point's gradient (0: each subset's own gradient; "auto": each
    point's own window, the largest of 1 to 6 steps from it that the
    field's curvature allows; default 81);
    strain: "green-lagrange", "engineering" or "logarithmic"; scale, unit:
    positions and displacements in `unit`, `scale` of them per pixel
    (default 1 "px"; a scale without a unit means "mm").
    """

    subset: int | None = _DEFAULT
    shape: str | None = _DEFAULT
    step: int | None = _DEFAULT
    search: int | None = _DEFAULT
    interp: str | None = _DEFAULT
    prefilter: float | None = _DEFAULT
    threads: int | None = _DEFAULT
    min_corr: float | None = _DEFAULT
    max_iter: int | None = _DEFAULT
    tol: float | None = _DEFAULT
    chunk_size: int | None = _DEFAULT
    reference: str | None = _DEFAULT
    strain_window: int | str | None = _DEFAULT
    strain: str | None = _DEFAULT
    scale: float | None = _DEFAULT
    unit: str | None = _DEFAULT
    memory: int | str | None = _DEFAULT

    def __post_init__(self):
        defaults = library.default_settings()
        out = library.default_output_options()
        values = {}
        for name in _INT_FIELDS:
            v = getattr(self, name)
            if v is None:
                v = getattr(defaults, _C_FIELDS[name])
            v = integer(v, name, INT32_MIN, INT32_MAX)
            values[name] = v
        for name in _REAL_FIELDS:
            v = getattr(self, name)
            values[name] = float(getattr(defaults, _C_FIELDS[name])) if v is None else real(v, name)
        shape = self.shape if self.shape is not None else SHAPES[defaults.shape]
        if not isinstance(shape, str):
            raise TypeError(f"shape: expected 'square' or 'circle', got {shape!r}")
        if shape not in SHAPES:
            raise ValueError(f"shape: {shape!r} is not square or circle")
        values["shape"] = shape
        interp = self.interp if self.interp is not None else library.mode_name(defaults.mode)
        if not isinstance(interp, str):
            raise TypeError(f"interp: expected a mode name, got {interp!r}")
        interp = MODE_ALIASES.get(interp, interp)
        if library.parse_mode(interp) < 0:
            raise ValueError(
                f"interp: {interp!r} is not " + ", ".join(mode_names()) + " (or bspline, bicubic, bilinear)"
            )
        values["interp"] = interp
        reference = self.reference if self.reference is not None else REFERENCES[defaults.reference]
        if not isinstance(reference, str) or reference not in REFERENCES:
            raise ValueError(f"reference: {reference!r} is not fixed, incremental or auto")
        values["reference"] = reference
        window = self.strain_window if self.strain_window is not None else out.strain_window
        if isinstance(window, str):
            if window != "auto":
                raise ValueError(f"strain_window: {window!r} is not a size in pixels or 'auto'")
        else:
            window = integer(window, "strain_window", INT32_MIN, INT32_MAX)
        values["strain_window"] = "auto" if window == STRAIN_WINDOW_AUTO else window
        strain = self.strain if self.strain is not None else STRAIN_MEASURES[out.strain]
        if not isinstance(strain, str) or strain not in STRAIN_MEASURES:
            raise ValueError(f"strain: {strain!r} is not green-lagrange, engineering or logarithmic")
        values["strain"] = strain
        values["scale"] = float(out.scale) if self.scale is None else real(self.scale, "scale")
        unit = self.unit if self.unit is not None else ("mm" if self.scale is not None else out.unit.decode())
        if not isinstance(unit, str):
            raise TypeError(f"unit: expected a name, got {unit!r}")
        values["unit"] = unit
        memory = self.memory
        if isinstance(memory, str):
            try:
                memory = library.parse_size(memory)
            except ValueError:
                raise ValueError(f"memory: {memory!r} is not a size such as 512M or 2G") from None
        elif memory is not None:
            memory = integer(memory, "memory", 0, 2**63 - 1)
        values["memory"] = memory
        for name, v in values.items():
            object.__setattr__(self, name, v)
        self.validate()

    def replace(self, **changes) -> "Settings":
        """A copy with some fields changed (None: back to the default)."""
        return dataclasses.replace(self, **changes)

    def memory_aim(self) -> int:
        """The aim as the library takes it (-1: its default)."""
        return -1 if self.memory is None else self.memory

    def to_c(self) -> HostSettings:
        """The vantrel_host_settings record."""
        c = HostSettings()
        for name, field in _C_FIELDS.items():
            setattr(c, field, getattr(self, name))
        c.shape = SHAPES.index(self.shape)
        c.mode = library.parse_mode(self.interp)
        c.reference = REFERENCES.index(self.reference)
        return c

    def output_options(self) -> OutputOptions:
        """The vantrel_host_output_options record."""
        o = OutputOptions()
        o.strain_window = STRAIN_WINDOW_AUTO if self.strain_window == "auto" else self.strain_window
        o.strain = STRAIN_MEASURES.index(self.strain)
        o.scale = self.scale
        unit = self.unit.encode("utf-8", "replace")
        o.unit = unit[:15] if len(unit) <= 15 else unit[:16]  # a name too long is refused by the library
        return o

    @classmethod
    def from_c(cls, c: HostSettings) -> "Settings":
        kwargs = {name: getattr(c, field) for name, field in _C_FIELDS.items()}
        return cls(shape=SHAPES[c.shape], interp=library.mode_name(c.mode), reference=REFERENCES[c.reference],
                   **kwargs)

    def validate(self, rows: int = 0, cols: int = 0) -> None:
        """Range checks of every field and, given an image size, that the
        subset plus the search area fits it. ValueError naming the argument."""
        try:
            library.validate_settings(self.to_c(), rows, cols)
            library.validate_output_options(self.output_options())
        except ValueError as e:
            raise ValueError(python_names(str(e))) from None

    def as_dict(self) -> dict:
        return dataclasses.asdict(self)


def resolve(settings: Settings | None = None, **overrides) -> Settings:
    """settings (default: Settings()) with the overrides that are not None."""
    base = settings if settings is not None else Settings()
    if not isinstance(base, Settings):
        raise TypeError(f"settings: expected a vantrel.Settings, got {type(base).__name__}")
    changes = {k: v for k, v in overrides.items() if v is not None}
    if "scale" in changes and "unit" not in changes:
        changes["unit"] = "mm"  # a scale without a unit: millimetres, as the tool's --scale
    return base.replace(**changes) if changes else base
