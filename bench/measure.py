#!/usr/bin/python3
"""measure.py DIR COMMAND...

Runs COMMAND in DIR with its output thrown away and prints its wall time in
seconds and its peak resident memory in KB. The clock runs from just before
the fork to the moment the process is reaped, so no shell is counted with
the program; the peak comes from GNU time, which runs the program from a
process of its own size (the peak of a process forked from this one would
start at this interpreter's).
"""
import os
import subprocess
import sys
import tempfile
import time

directory, command = sys.argv[1], sys.argv[2:]
with tempfile.NamedTemporaryFile("r") as peak:
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + command, cwd=directory,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    # The peak comes behind a "Command exited with non-zero status" line.
    print("%.4f %s" % (seconds, peak.read().split()[-1]))
