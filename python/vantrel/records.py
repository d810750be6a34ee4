"""The C records of vantrel.h and vantrel_host.h as ctypes structures, with
the exact layouts of the headers (natural alignment, no packing)."""
from __future__ import annotations

import ctypes

c_int32 = ctypes.c_int32
c_int64 = ctypes.c_int64
c_double = ctypes.c_double


class PixelOffset(ctypes.Structure):
    """pixel_offset: dx along x (rows), dy along y (cols). 8 bytes."""

    _fields_ = [("dx", c_int32), ("dy", c_int32)]


class ProblemDims(ctypes.Structure):
    """problem_dims: the sizes of one vantrel call. 20 bytes."""

    _fields_ = [
        ("rows", c_int32),
        ("cols", c_int32),
        ("num_points", c_int32),
        ("num_search_offsets", c_int32),
        ("num_subset_pixels", c_int32),
    ]


class CorrelationSettings(ctypes.Structure):
    """correlation_settings: seven int32 then two doubles. 48 bytes."""

    _fields_ = [
        ("max_iterations", c_int32),
        ("num_threads", c_int32),
        ("chunk_size", c_int32),
        ("verbose", c_int32),
        ("coef_stride", c_int32),
        ("interp_kind", c_int32),
        ("image_form", c_int32),
        ("tolerance", c_double),
        ("min_correlation", c_double),
    ]


class HostSettings(ctypes.Structure):
    """vantrel_host_settings: nine int32 then three doubles. 64 bytes."""

    _fields_ = [
        ("subset_size", c_int32),
        ("shape", c_int32),
        ("step", c_int32),
        ("search_radius", c_int32),
        ("mode", c_int32),
        ("threads", c_int32),
        ("max_iter", c_int32),
        ("chunk_size", c_int32),
        ("reference", c_int32),
        ("prefilter", c_double),
        ("min_corr", c_double),
        ("tol", c_double),
    ]


class HostLimits(ctypes.Structure):
    """vantrel_host_limits: six int32, two int64, one double. 48 bytes."""

    _fields_ = [
        ("max_threads", c_int32),
        ("min_subset_size", c_int32),
        ("max_subset_size", c_int32),
        ("max_step", c_int32),
        ("max_search_radius", c_int32),
        ("max_iter", c_int32),
        ("max_count", c_int64),
        ("max_image_pixels", c_int64),
        ("max_prefilter", c_double),
    ]


class FrameInfo(ctypes.Structure):
    """vantrel_host_frame_info: two int64, two doubles, one int64. 40 bytes."""

    _fields_ = [
        ("valid_count", c_int64),
        ("left_image", c_int64),
        ("prepare_seconds", c_double),
        ("track_seconds", c_double),
        ("engine_lines", c_int64),
    ]


class FrameReport(ctypes.Structure):
    """vantrel_host_frame_report: int64 valid_count, int64 status_count[8],
    four doubles, two int32, int64 engine_lines. 120 bytes."""

    _fields_ = [
        ("valid_count", c_int64),
        ("status_count", c_int64 * 8),
        ("noise", c_double),
        ("prepare_seconds", c_double),
        ("start_seconds", c_double),
        ("track_seconds", c_double),
        ("reference_frame", c_int32),
        ("first_stage", c_int32),
        ("engine_lines", c_int64),
    ]


class OutputOptions(ctypes.Structure):
    """vantrel_host_output_options: two int32, a double, 16 chars. 32 bytes."""

    _fields_ = [
        ("strain_window", c_int32),
        ("strain", c_int32),
        ("scale", c_double),
        ("unit", ctypes.c_char * 16),
    ]


# The columns of vantrel_host_frame_fields, in order.
FIELD_NAMES = ("X", "Y", "u", "v", "du_dX", "du_dY", "dv_dX", "dv_dY", "exx", "eyy", "exy", "e1", "e2", "angle",
               "von_mises", "correlation", "uncertainty")
STRAIN_MEASURES = ("green-lagrange", "engineering", "logarithmic")
STRAIN_WINDOW_AUTO = -1  # VANTREL_HOST_STRAIN_WINDOW_AUTO: each point's own window


# What became of a point in a frame: the codes of vantrel_host.h, in order.
STATUS_NAMES = ("valid", "lost:edge", "lost:correlation", "lost:texture", "lost:outlier", "lost:no-start",
                "lost:mask")


# interpolate2d takes its sizes and settings as plain int32 arrays.
BatchDims = c_int32 * 3  # rows, cols, num_points
BatchSettings = c_int32 * 2  # num_threads, chunk_size

INVALID_MARKER = -1e12
