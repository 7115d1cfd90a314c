"""numpy and PIL come from Debian (python3-numpy, python3-pil). A python3 first on
PATH without them (pyenv, a virtual environment) hands the running script over to
/usr/bin/python3 with the same arguments and the same process id, so whoever
started it (and watches or signals it) sees no difference."""

import os
import sys

DEBIAN = "/usr/bin/python3"


def require_numpy_and_pil():
    try:
        import numpy  # noqa: F401
        import PIL  # noqa: F401
    except ImportError:
        if os.path.exists(DEBIAN) and os.path.realpath(sys.executable) != os.path.realpath(DEBIAN):
            os.execv(DEBIAN, [DEBIAN] + sys.argv)
        raise
