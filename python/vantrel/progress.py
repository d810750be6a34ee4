"""The progress bar of a sequence run, when tqdm is installed."""
from __future__ import annotations


def frame_bar(total: int, enabled: bool):
    """A tqdm bar counting `total` frames when enabled and tqdm is installed, else None."""
    if enabled:
        try:
            from tqdm import tqdm  # noqa: PLC0415

            return tqdm(total=total, unit="frame", desc="vantrel")
        except ImportError:
            pass
    return None
