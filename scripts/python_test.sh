#!/usr/bin/env bash
# Tests of the Python package against the installed package: makes the venv
# build/venv (Debian's python3 with its system packages: numpy, pytest,
# tqdm, ...), installs ./python into it offline and runs python/tests there.
# Needs the libraries built first (cmake --build build); VANTREL_BUILD_DIR
# points elsewhere.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VANTREL_BUILD_DIR:-build}
export VANTREL_BUILD_DIR=$(cd "$build" && pwd)
venv=$VANTREL_BUILD_DIR/venv
[ -x "$venv/bin/python" ] || /usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/python" -m pip install --quiet --no-build-isolation --no-deps --force-reinstall ./python
# Outside the source tree, so the tests import the installed package.
rm -rf python/build python/vantrel.egg-info
cd "$VANTREL_BUILD_DIR"
"$venv/bin/python" -c 'import vantrel, sys; print("testing", vantrel.__file__, file=sys.stderr)'
exec "$venv/bin/python" -m pytest "$OLDPWD/python/tests" -q -p no:cacheprovider "$@"
