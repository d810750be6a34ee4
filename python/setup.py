"""Build step of the vantrel package: the three shared libraries are copied
into the package (vantrel/_lib) from $VANTREL_BUILD_DIR, or ../build next
to this file. The wheel is platform-specific since it carries them."""
import os
import shutil
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = Path(__file__).resolve().parent
LIBRARIES = ("libvantrel.so", "libsorvel.so", "libvantrel_host.so")


def build_dir() -> Path:
    env = os.environ.get("VANTREL_BUILD_DIR")
    return Path(env).resolve() if env else HERE.parent / "build"


class BuildWithLibraries(build_py):
    def run(self):
        super().run()
        src = build_dir()
        missing = [name for name in LIBRARIES if not (src / name).is_file()]
        if missing:
            raise SystemExit(
                f"vantrel: {', '.join(missing)} not found in {src}. Build the libraries first "
                "(cmake -S . -B build && cmake --build build) or set VANTREL_BUILD_DIR to the build folder."
            )
        dest = Path(self.build_lib) / "vantrel" / "_lib"
        dest.mkdir(parents=True, exist_ok=True)
        for name in LIBRARIES:
            shutil.copy2(src / name, dest / name)


class BinaryDistribution(Distribution):
    def has_ext_modules(self):
        return True


setup(cmdclass={"build_py": BuildWithLibraries}, distclass=BinaryDistribution)
