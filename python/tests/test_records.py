"""The ctypes records have the C headers' layouts."""
import ctypes

import pytest

from vantrel.records import CorrelationSettings, FrameInfo, FrameReport, HostSettings, PixelOffset, ProblemDims


@pytest.mark.parametrize(
    "record, size, offsets",
    [
        (PixelOffset, 8, {"dx": 0, "dy": 4}),
        (ProblemDims, 20, {"rows": 0, "cols": 4, "num_points": 8, "num_search_offsets": 12,
                           "num_subset_pixels": 16}),
        (CorrelationSettings, 48, {"max_iterations": 0, "num_threads": 4, "chunk_size": 8, "verbose": 12,
                                   "coef_stride": 16, "interp_kind": 20, "image_form": 24, "tolerance": 32,
                                   "min_correlation": 40}),
        (HostSettings, 64, {"subset_size": 0, "shape": 4, "step": 8, "search_radius": 12, "mode": 16,
                            "threads": 20, "max_iter": 24, "chunk_size": 28, "reference": 32, "prefilter": 40,
                            "min_corr": 48, "tol": 56}),
        (FrameInfo, 40, {"valid_count": 0, "left_image": 8, "prepare_seconds": 16, "track_seconds": 24,
                         "engine_lines": 32}),
        (FrameReport, 120, {"valid_count": 0, "status_count": 8, "noise": 72, "prepare_seconds": 80,
                            "start_seconds": 88, "track_seconds": 96, "reference_frame": 104, "first_stage": 108,
                            "engine_lines": 112}),
    ],
)
def test_record_layout(record, size, offsets):
    assert ctypes.sizeof(record) == size
    assert [name for name, _ in record._fields_] == list(offsets)
    assert {name: getattr(record, name).offset for name in offsets} == offsets
