"""vantrel: 2-D digital image correlation on the vantrel libraries.

track(reference, deformed, ...)        one image pair, as ``vantrel track``
track_sequence(reference, frames, ...) a sequence (optionally keyframed)
Settings, TrackResult, read_image

Submodules: lowlevel (the library exports on numpy arrays), host (the
preparation steps and the tracker), settings, images, tracking, schedule,
records, limits (the ranges every wrapper checks, from the library).
"""
from . import host, images, limits, lowlevel, records, schedule, settings, tracking
from .images import as_image, read_image
from .results import TrackResult
from .settings import Settings
from .tracking import track, track_sequence

__version__ = "0.1.0"

__all__ = [
    "track",
    "track_sequence",
    "TrackResult",
    "Settings",
    "read_image",
    "as_image",
    "host",
    "images",
    "limits",
    "lowlevel",
    "records",
    "schedule",
    "settings",
    "tracking",
]
