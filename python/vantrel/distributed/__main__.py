"""python3 -m vantrel.distributed: runs the Dask runner's command line (cli.py)."""
import sys

try:
    from .cli import main
except KeyboardInterrupt:  # Ctrl-C while Dask is still being imported
    sys.stderr.write("vantrel.distributed: interrupted\n")
    sys.exit(130)

sys.exit(main())
