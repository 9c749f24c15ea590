"""Runs a command as process 1 of a new PID namespace with its own /proc, so
that whatever it starts (a screen reader that ends others of its kind, say)
sees and touches nothing outside. Where that is not allowed (not root), says
so and exits with 77, which ctest counts as skipped."""

import os
import subprocess
import sys

SKIPPED = 77
UNSHARE = ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child"]


def main(command):
    probe = subprocess.run(UNSHARE + ["true"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if probe.returncode != 0:
        print("skipped: cannot make a private PID namespace (unshare --pid needs root here): %s"
              % probe.stderr.strip(), file=sys.stderr)
        return SKIPPED
    os.execvp(UNSHARE[0], UNSHARE + command)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
