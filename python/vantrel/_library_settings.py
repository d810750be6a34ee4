"""The library's side of the settings: its defaults, its range checks and the interpolation modes' names."""
from __future__ import annotations

import ctypes

from ._checks import integer, record
from ._host_library import call, function
from .records import HostSettings, OutputOptions


def default_settings() -> HostSettings:
    s = HostSettings()
    function("vantrel_host_default_settings")(ctypes.byref(s))
    return s


def default_output_options() -> OutputOptions:
    o = OutputOptions()
    function("vantrel_host_default_output_options")(ctypes.byref(o))
    return o


def validate_output_options(options: OutputOptions) -> None:
    """ValueError with the library's message (naming the tool's option), by
    asking for the fields of one point with these options."""
    record(options, "options", OutputOptions)
    point = (ctypes.c_int32 * 2)(0, 0)
    rec = (ctypes.c_double * 7)(0, 0, 0, 0, 0, 0, 1)
    status = (ctypes.c_uint8 * 1)(0)
    fields = (ctypes.c_double * 17)()
    call("vantrel_host_frame_fields", point, 1, rec, status, None, ctypes.byref(options), fields)


def validate_settings(settings: HostSettings, rows: int = 0, cols: int = 0) -> None:
    """ValueError with the library's message (naming the tool's option)."""
    record(settings, "settings", HostSettings)
    call("vantrel_host_validate_settings", ctypes.byref(settings), integer(rows, "rows"), integer(cols, "cols"))


def mode_name(mode: int) -> str | None:
    name = function("vantrel_host_mode_name")(integer(mode, "mode"))
    return name.decode() if name else None


def parse_mode(name: str) -> int:
    """The mode number of a name, -1 for an unknown name."""
    if not isinstance(name, str):
        raise TypeError(f"name: expected a string, got {type(name).__name__}")
    return int(function("vantrel_host_parse_mode")(name.encode("utf-8", "replace")))


def parse_size(text: str) -> int:
    """Bytes of a size as the tool's --memory reads it (512M, 1.5G, 1000000);
    ValueError for anything else."""
    if not isinstance(text, str):
        raise TypeError(f"text: expected a string, got {type(text).__name__}")
    size = ctypes.c_int64(0)
    call("vantrel_host_parse_size", text.encode("utf-8", "replace"), ctypes.addressof(size))
    return size.value
