#!/usr/bin/python3
"""Runs a command in a pseudo-terminal of a given size and replays all it
printed on a pyte screen; prints JSON: the exit status, the final lines
(scrollback, then screen, trailing blanks dropped) and snapshots of the
screen taken while it ran, each with the width it had then.

pty_screen.py --cols N [--rows R] [--cwd DIR] [--resize-at SECONDS --resize-to COLS] -- COMMAND...

With --resize-at, the terminal gets the new width then and the command a
SIGWINCH. Exits 3 when pyte is missing, saying so on stderr."""

import argparse
import fcntl
import json
import os
import select
import signal
import struct
import subprocess
import sys
import termios
import time

try:
    import pyte
except ImportError:
    sys.stderr.write("python3-pyte is not installed\n")
    sys.exit(3)


def set_size(fd, rows, cols):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


def text_of(line, columns):
    last = max(line.keys(), default=-1)
    return "".join(line[x].data for x in range(max(columns, last + 1))).rstrip()


def lines_of(screen):
    lines = [text_of(line, screen.columns) for line in screen.history.top]
    lines += [line.rstrip() for line in screen.display]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cols", type=int, required=True)
    parser.add_argument("--rows", type=int, default=24)
    parser.add_argument("--cwd")
    parser.add_argument("--resize-at", type=float)
    parser.add_argument("--resize-to", type=int)
    parser.add_argument("--limit", type=float, default=120)
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    screen = pyte.HistoryScreen(args.cols, args.rows, history=100000)
    screen.set_mode(pyte.modes.LNM)  # LF as the terminal's line discipline makes it: CR LF
    stream = pyte.ByteStream(screen)
    master, slave = os.openpty()
    set_size(slave, args.rows, args.cols)
    child = subprocess.Popen(args.command, stdin=slave, stdout=slave, stderr=slave, cwd=args.cwd,
                             start_new_session=True)
    os.close(slave)
    start = time.monotonic()
    snapshots = []
    last_snapshot = 0.0
    resized = args.resize_at is None
    raw = 0
    while True:
        now = time.monotonic() - start
        if now > args.limit:
            child.kill()
        if not resized and now >= args.resize_at:
            set_size(master, args.rows, args.resize_to)
            screen.resize(args.rows, args.resize_to)
            os.kill(child.pid, signal.SIGWINCH)
            resized = True
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            try:
                data = os.read(master, 65536)
            except OSError:  # EIO: every writer has gone
                data = b""
            if not data:
                break
            raw += len(data)
            stream.feed(data)
        # Only between writes: a redraw is one write, never seen half done.
        elif now - last_snapshot >= 0.2:
            last_snapshot = now
            snapshots.append({"time": round(now, 2), "columns": screen.columns, "lines": lines_of(screen)})
    status = child.wait()
    json.dump({"status": status, "columns": screen.columns, "bytes": raw, "lines": lines_of(screen),
               "snapshots": snapshots}, sys.stdout)


if __name__ == "__main__":
    main()
