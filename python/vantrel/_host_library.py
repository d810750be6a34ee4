"""libvantrel_host bound with ctypes: each export's signature, and its status turned into an exception."""
from __future__ import annotations

import ctypes
import re

from . import _native
from .records import FrameInfo, FrameReport, HostLimits, HostSettings, OutputOptions

INVALID_ARGUMENT, IO_ERROR, OUT_OF_MEMORY = 1, 2, 3

_P = ctypes.c_void_p
_I = ctypes.c_int32
_L = ctypes.c_int64
_D = ctypes.c_double
_S = ctypes.POINTER(HostSettings)
_SIGNATURES = {
    "vantrel_host_last_error": ([], ctypes.c_char_p),
    "vantrel_host_default_settings": ([_S], None),
    "vantrel_host_get_limits": ([ctypes.POINTER(HostLimits)], None),
    "vantrel_host_validate_settings": ([_S, _I, _I], _I),
    "vantrel_host_mode_name": ([_I], ctypes.c_char_p),
    "vantrel_host_parse_mode": ([ctypes.c_char_p], _I),
    "vantrel_host_image_info": ([ctypes.c_char_p, _P, _P, _P], _I),
    "vantrel_host_read_image": ([ctypes.c_char_p, _P, _L, _P, _P], _I),
    "vantrel_host_grid": ([_I, _I, _I, _P, _P, _P, _L, _P], _I),
    "vantrel_host_subset_offsets": ([_I, _I, _P, _L, _P], _I),
    "vantrel_host_search_offsets": ([_I, _P, _L, _P], _I),
    "vantrel_host_reference_stats": ([_P, _I, _I, _P, _L, _P, _L, _P], _I),
    "vantrel_host_deformed_input": ([_P, _I, _I, _I, _I, _P, _L, _P], _I),
    "vantrel_host_library_table": ([_P, _I, _I, _I, _P], _I),
    "vantrel_host_bspline_table": ([_P, _I, _I, _I, _P], _I),
    "vantrel_host_gaussian_prefilter": ([_P, _I, _I, _D, _I, _P], _I),
    "vantrel_host_green_lagrange": ([_P, _L, _P], _I),
    "vantrel_host_default_output_options": ([ctypes.POINTER(OutputOptions)], None),
    "vantrel_host_frame_fields": ([_P, _L, _P, _P, _P, ctypes.POINTER(OutputOptions), _P], _I),
    "vantrel_host_write_frame_table": ([ctypes.c_char_p, _L, _P, _L, _P, _P, _P, _I, ctypes.POINTER(OutputOptions)],
                                       _I),
    "vantrel_host_write_frame_vtk": ([ctypes.c_char_p, _P, _L, _P, _P, _P, _I, ctypes.POINTER(OutputOptions), _P],
                                     _I),
    "vantrel_host_write_series_pvd": ([ctypes.c_char_p, _L, _P, _P], _I),
    "vantrel_host_status_name": ([_I], ctypes.c_char_p),
    "vantrel_host_parse_size": ([ctypes.c_char_p, _P], _I),
    "vantrel_host_run_memory": ([_I, _I, _S, _L, _P], _I),
    "vantrel_host_run_memory_aimed": ([_I, _I, _S, _L, _L, _P], _I),
    "vantrel_host_tracker_create": ([_P, _I, _I, _P, _L, _S, _P], _I),
    "vantrel_host_tracker_create_masked": ([_P, _I, _I, _P, _L, _S, _P, _P], _I),
    "vantrel_host_tracker_create_aimed": ([_P, _I, _I, _P, _L, _S, _P, _L, _P], _I),
    "vantrel_host_tracker_destroy": ([_P], None),
    "vantrel_host_tracker_num_points": ([_P], _L),
    "vantrel_host_tracker_points": ([_P, _P, _P], _I),
    "vantrel_host_tracker_get_state": ([_P, _P], _I),
    "vantrel_host_tracker_set_state": ([_P, _P], _I),
    "vantrel_host_tracker_track": ([_P, _P, _I, _I, _P, _P, ctypes.POINTER(FrameInfo)], _I),
    "vantrel_host_tracker_track_frame": ([_P, _P, _I, _I, _P, _P, _P, ctypes.POINTER(FrameReport)], _I),
    "vantrel_host_tracker_engine_output": ([_P, _P, _L, _P], _I),
    "vantrel_host_tracker_create_from_file": ([ctypes.c_char_p, _P, _L, _S, _L, _P], _I),
    "vantrel_host_tracker_track_file": ([_P, ctypes.c_char_p, _P, _P, _P, ctypes.POINTER(FrameReport)], _I),
    "vantrel_host_tracker_run_waves_with": ([_P, _P, _P], _I),
    "vantrel_host_tracker_wave_input": ([_P, _P, _P, _L, _P], _I),
    "vantrel_host_tracker_reference_stats": ([_P, _P], _I),
    "vantrel_host_band_engine_create": ([ctypes.c_char_p, _S, _L, _P], _I),
    "vantrel_host_band_engine_destroy": ([_P], None),
    "vantrel_host_band_engine_set_frame": ([_P, ctypes.c_char_p, _P, _L], _I),
    "vantrel_host_band_engine_track": ([_P, _P, _P, _P, _L, _P, _P], _I),
    "vantrel_host_band_engine_rows_read": ([_P, _P], _I),
}

# A wave runner (vantrel_host_wave_runner): user, which, starts, count, records, off_image.
WAVE_RUNNER = ctypes.CFUNCTYPE(_I, _P, ctypes.POINTER(_I), ctypes.POINTER(_D), _L, ctypes.POINTER(_D),
                               ctypes.POINTER(ctypes.c_uint8))
_bound: dict[str, object] = {}


def function(name: str):
    """The export `name`, its signature set on first use."""
    f = _bound.get(name)
    if f is None:
        f = getattr(_native.library("vantrel_host"), name)
        f.argtypes, f.restype = _SIGNATURES[name]
        _bound[name] = f
    return f


def last_error() -> str:
    msg = function("vantrel_host_last_error")()
    return msg.decode("utf-8", "replace") if msg else ""


def python_names(message: str) -> str:
    """A message of the library with the tool's options as the Python
    arguments: --memory 3.0G as memory='3.0G', --mode M as interp='M',
    --min-corr as min_corr."""
    message = re.sub(r"--memory (\S+)", r"memory='\1'", message)
    message = re.sub(r"--mode ([a-z-]+)", r"interp='\1'", message)
    return re.sub(r"--([a-z][a-z-]*)", lambda m: {"mode": "interp"}.get(m.group(1), m.group(1).replace("-", "_")),
                  message)


def call(name: str, *args) -> None:
    """Calls the export `name`; a non-zero status raises ValueError (invalid
    argument), OSError (file) or MemoryError, with the library's message."""
    status = function(name)(*args)
    if status == 0:
        return
    message = last_error() or f"{name} failed (status {status})"
    if status == IO_ERROR:
        raise OSError(message)
    if status == OUT_OF_MEMORY:
        raise MemoryError(python_names(message))
    raise ValueError(message)
