"""The ranges the wrappers check counts against, read from the host library
(vantrel_host_get_limits), so the package, the tool and the C interface
cannot disagree."""
from __future__ import annotations

import ctypes
import functools

from ._host_library import function
from .records import HostLimits


@functools.cache
def limits() -> HostLimits:
    """The library's limits: max_threads (0 means all cores), subset sizes,
    max_step, max_search_radius, max_iter, max_count, max_image_pixels,
    max_prefilter."""
    out = HostLimits()
    function("vantrel_host_get_limits")(ctypes.byref(out))
    return out
