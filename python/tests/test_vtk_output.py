"""The VTK files open with VTK's own reader (as ParaView's) and hold the
table's numbers: the demo pair, a 20-frame sequence through its .pvd, and
Python's to_vtk."""
import xml.etree.ElementTree as ET

import numpy as np
import pytest

import vantrel
from conftest import parse_csv, run_tool
from speckle_frames import speckle_frames

vtk = pytest.importorskip("vtk", reason="VTK's Python reader (Debian's python3-vtk9) is not installed")
pytestmark = pytest.mark.usefixtures("libraries")

COLUMNS = {"u_px": "u_px", "v_px": "v_px", "exx": "exx", "e1": "e1", "von_mises": "von_mises", "corr": "corr"}


def read_vts(path):
    reader = vtk.vtkXMLStructuredGridReader()
    reader.SetFileName(str(path))
    reader.Update()
    grid = reader.GetOutput()
    data = grid.GetPointData()
    arrays = {data.GetArrayName(k): np.array([data.GetArray(k).GetTuple(i) for i in range(grid.GetNumberOfPoints())])
              for k in range(data.GetNumberOfArrays())}
    points = np.array([grid.GetPoint(i) for i in range(grid.GetNumberOfPoints())])
    return points, arrays


def assert_same_as_table(vts, csv):
    points, arrays = read_vts(vts)
    rows = parse_csv(csv)
    at = {(p[0], p[1]): i for i, p in enumerate(points)}
    assert len(rows) <= len(points)
    for row in rows:
        i = at[(row["X_px"], row["Y_px"])]
        assert arrays["status"][i][0] == vantrel.host.STATUS_NAMES.index(row["status"])
        for column, name in COLUMNS.items():
            value = arrays[name][i][0]
            assert (np.isnan(value) and np.isnan(row[column])) or value == row[column], (column, row)
        # The table gives the predicted error to three digits, the file in full.
        if not np.isnan(row["uncertainty_px"]):
            assert float("%.3g" % arrays["uncertainty_px"][i][0]) == row["uncertainty_px"]
        assert arrays["displacement_px"][i][0] == arrays["u_px"][i][0] or np.isnan(row["u_px"])


def test_demo_pair_in_vtk_equals_its_table(tool, demo_pair, tmp_path):
    run_tool(tool, "track", *demo_pair, "--out", tmp_path, "--no-maps", "--quiet")
    assert_same_as_table(tmp_path / "frame_0001.vts", tmp_path / "frame_0001.csv")


def test_sequence_series_lists_every_frame(tool, tmp_path):
    reference, frames = speckle_frames(str(tmp_path / "images"), 128, 20)
    out = tmp_path / "out"
    run_tool(tool, "track", reference, *frames, "--out", out, "--no-maps", "--quiet", "--step", "16", "--subset", "15")
    series = ET.parse(out / "series.pvd").getroot()
    entries = [(float(d.get("timestep")), d.get("file")) for d in series.iter("DataSet")]
    assert entries == [(float(k), "frame_%04d.vts" % k) for k in range(1, 21)]
    for k in (1, 20):
        assert_same_as_table(out / ("frame_%04d.vts" % k), out / ("frame_%04d.csv" % k))


def test_python_to_vtk_is_the_tools(tool, demo_pair, tmp_path):
    result = vantrel.track(*demo_pair)
    path = result.to_vtk(tmp_path / "py")
    run_tool(tool, "track", *demo_pair, "--out", tmp_path / "tool", "--no-maps", "--quiet")
    assert open(path, "rb").read() == (tmp_path / "tool" / "frame_0001.vts").read_bytes()
