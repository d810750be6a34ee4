"""A translating speckle sequence written as 8-bit TIFF files, for the
distributed tests and the scaling benchmark.

The pattern is low-pass filtered white noise; frame k is the pattern moved by
k * (dx, dy) pixels (a phase ramp in the Fourier domain, so sub-pixel moves
are exact for the periodic pattern), scaled to 20 .. 235 and rounded.
"""

import os

import numpy as np
import tifffile


def speckle_frames(folder, size, num_frames, move=(0.35, -0.2), speckle_px=3.0, seed=7, strip_rows=None):
    """Writes reference.tif and frame_01.tif ... into folder (strips of
    strip_rows rows; None: tifffile's choice); returns (reference path,
    list of frame paths)."""
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(seed)
    noise = rng.standard_normal((size, size))
    fx = np.fft.fftfreq(size)[:, None]
    fy = np.fft.fftfreq(size)[None, :]
    spectrum = np.fft.fft2(noise) * np.exp(-(fx ** 2 + fy ** 2) * (np.pi * speckle_px) ** 2 / 2)
    lo = hi = None
    paths = []
    for k in range(num_frames + 1):
        ramp = np.exp(-2j * np.pi * (fx * move[0] * k + fy * move[1] * k))
        image = np.fft.ifft2(spectrum * ramp).real
        if lo is None:
            lo, hi = image.min(), image.max()
        pixels = np.clip(np.rint(20 + 215 * (image - lo) / (hi - lo)), 0, 255).astype(np.uint8)
        name = "reference.tif" if k == 0 else "frame_%02d.tif" % k
        path = os.path.join(folder, name)
        tifffile.imwrite(path, pixels, rowsperstrip=strip_rows)
        paths.append(path)
    return paths[0], paths[1:]
