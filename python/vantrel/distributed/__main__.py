"""python3 -m vantrel.distributed: runs the Dask runner's command line (cli.py)."""
import sys

from .cli import main

sys.exit(main())
