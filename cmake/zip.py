#!/usr/bin/env python3
"""zip.py OUTPUT FOLDER TIME FILE...

Writes the zip OUTPUT holding each FILE as FOLDER/<its name>, in name order,
every entry dated TIME (seconds since 1970, UTC) and marked as a plain file
readable by all. Every header field is set here, none read from the file
system: no owner, access or change time, mode, time zone or clock of the
build machine reaches the bytes. (CMake's own zip writer, libarchive, stores
the owner's uid and gid of every file, and no option of `cmake -E tar`,
file(ARCHIVE_CREATE) or CPack removes them.)
"""
import os
import re
import sys
import time
import zipfile

# The span of a zip entry's MS-DOS date.
FIRST_TIME = 315532800  # 1980-01-01 00:00:00 UTC
LAST_TIME = 4354819198  # 2107-12-31 23:59:58 UTC


def main(args):
    if len(args) < 4 or not re.fullmatch(r"[0-9]{1,20}", args[2]):
        sys.exit("usage: zip.py OUTPUT FOLDER TIME FILE...  (TIME: seconds since 1970)")
    output, folder, files = args[0], args[1], args[3:]
    stamp = min(max(int(args[2]), FIRST_TIME), LAST_TIME)
    date_time = time.gmtime(stamp)[:6]

    entries = {}
    for path in files:
        name = f"{folder}/{os.path.basename(path)}"
        if name in entries:
            sys.exit(f"zip.py: two files named {name}")
        entries[name] = path

    # Written beside the output and moved over it only when whole.
    partial = output + ".part"
    with zipfile.ZipFile(partial, "w") as archive:
        for name in sorted(entries):
            info = zipfile.ZipInfo(name, date_time)
            info.create_system = 3  # Unix, so that unzip applies the mode below
            info.external_attr = 0o100644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(entries[name], "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)
    os.replace(partial, output)


if __name__ == "__main__":
    main(sys.argv[1:])
