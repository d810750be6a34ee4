"""Per-frame result files of a distributed run, written so that a crash at any
moment leaves either the whole file or none of it.

Frame k (1-based, as the tool's frame stems) is ``frame_000k.npz`` (the kept
points, the frame's point_result records, the valid flags, the counts and
timings) and ``frame_000k.csv`` (the tool's frame table). A frame is complete
when both files exist; the npz is renamed into place before the CSV, so a
complete frame always has its state.

Every file is created with the process's umask, like the CSVs (others on a
shared folder read them as they read the CSVs), and a failed write names
the file and the system's reason ("frame_0003.npz: cannot write: No space
left on device") and leaves no temporary file.
"""

import io
import json
import os
import re
import secrets

import numpy as np


def frame_stem(k):
    """The stem of frame k (1-based): frame_0001, ..., frame_12345."""
    return "frame_%04d" % k


def frame_paths(out_dir, k):
    stem = os.path.join(out_dir, frame_stem(k))
    return stem + ".npz", stem + ".csv"


def is_complete(out_dir, k):
    return all(os.path.exists(p) for p in frame_paths(out_dir, k))


def _fsync_dir(path):
    try:
        fd = os.open(path, os.O_RDONLY)
    except OSError:
        return
    try:
        os.fsync(fd)
    except OSError:
        pass
    finally:
        os.close(fd)


def _temp_name(final_path):
    """A fresh temporary file in the folder of final_path (unique per writer,
    so a retried task never collides with a stale writer of the same frame),
    created with mode 0666 less the umask."""
    folder, base = os.path.split(final_path)
    while True:
        tmp = os.path.join(folder or ".", ".%s.%s.tmp%s" % (base, secrets.token_hex(6), os.path.splitext(base)[1]))
        try:
            fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
        except FileExistsError:
            continue
        os.close(fd)
        return tmp


def remove_temporaries(folder):
    """Removes the temporary files of writers that died before renaming (the
    library's VTK writer names them <file>.part<pid>)."""
    for name in os.listdir(folder):
        if (name.startswith((".frame_", ".summary.json.", ".run.json.")) and ".tmp" in name) or re.fullmatch(
                r"(frame_[0-9]{4,}\.vt[sp]|series\.pvd)\.part[0-9]+", name):
            try:
                os.remove(os.path.join(folder, name))
            except OSError:
                pass


def _commit(tmp, final_path):
    with open(tmp, "rb+") as f:
        os.fsync(f.fileno())
    os.replace(tmp, final_path)
    _fsync_dir(os.path.dirname(final_path) or ".")


def write_atomic(final_path, write):
    """Calls write(temp_path) and renames the fsynced result to final_path."""
    tmp = None
    try:
        tmp = _temp_name(final_path)
        write(tmp)
        _commit(tmp, final_path)
    except BaseException as e:
        if tmp is not None:
            try:
                os.remove(tmp)
            except OSError:
                pass
        if isinstance(e, OSError):
            # The library's own message names the temporary file: keep its reason.
            reason = e.strerror or str(e).rpartition(": cannot write: ")[2]
            raise OSError("%s: cannot write: %s" % (final_path, reason)) from None
        raise


def write_text_atomic(final_path, text):
    def write(tmp):
        with open(tmp, "w", encoding="utf-8", newline="") as f:
            f.write(text)
    write_atomic(final_path, write)


def write_json_atomic(final_path, value):
    write_text_atomic(final_path, json.dumps(value, indent=2) + "\n")


def write_frame(out_dir, k, arrays, report, write_csv):
    """Writes frame k: the npz (the arrays, among them "records", "valid" and
    "points", and the report as JSON text) then the CSV through
    write_csv(temp_path)."""
    npz_path, csv_path = frame_paths(out_dir, k)
    text = np.frombuffer(json.dumps(report).encode("utf-8"), dtype=np.uint8)

    def write_npz(tmp):
        # Built in memory, then written in one go: a full disk is one failed
        # write, not a zip archive failing half way through its own seeks.
        buffer = io.BytesIO()
        np.savez(buffer, report=text, **arrays)
        with open(tmp, "wb") as f:
            f.write(buffer.getbuffer())

    write_atomic(npz_path, write_npz)
    write_atomic(csv_path, write_csv)


def read_frame(out_dir, k):
    """The arrays of a stored frame (a dict) and its report."""
    npz_path, _ = frame_paths(out_dir, k)
    with np.load(npz_path) as z:
        arrays = {name: z[name] for name in z.files if name != "report"}
        report = json.loads(bytes(z["report"]).decode("utf-8"))
    return arrays, report


def read_report(out_dir, k):
    return read_frame(out_dir, k)[1]


def read_state(out_dir, k):
    """The point_result records that frame k left: the start of frame k + 1."""
    npz_path, _ = frame_paths(out_dir, k)
    with np.load(npz_path) as z:
        return np.ascontiguousarray(z["records"], dtype=np.float64)
