"""Where the libraries are looked for, and the message when one is missing."""
import pytest

from vantrel import _native


def test_missing_library_message_lists_every_place(monkeypatch, tmp_path):
    monkeypatch.setenv("VANTREL_LIB_DIR", str(tmp_path))
    dirs = _native.search_dirs()
    assert dirs[0] == tmp_path and dirs[1].parts[-2:] == ("vantrel", "_lib") and dirs[2].name == "build"
    with pytest.raises(_native.LibraryNotFoundError) as info:
        _native._load("vantrel_missing")
    message = str(info.value)
    assert message.startswith("libvantrel_missing.so not found; looked in")
    for d in dirs:
        assert str(d) in message
    assert "system loader path" in message and "VANTREL_LIB_DIR" in message
