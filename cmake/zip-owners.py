#!/usr/bin/env python3
"""Makes root (uid and gid 0) the owner of every entry of the zips named.

CPack's ZIP generator writes the uid and gid of whoever packs into each
entry's Unix owner field ("ux"), in the local header and in the central
directory. With 0 there instead, the zip comes out the same whoever packs
it. The field keeps its size, so nothing else in the zip moves.
"""

import struct
import sys

UNIX_OWNER = 0x7875  # version 1, uid size, uid, gid size, gid
END_OF_CENTRAL_DIRECTORY = b"PK\x05\x06"
CENTRAL_HEADER = b"PK\x01\x02"
LOCAL_HEADER = b"PK\x03\x04"


class BadZip(Exception):
    pass


def zero_owner(data, start, end):
    """Writes 0 over the uid and gid of the owner field in data[start:end]."""
    while start + 4 <= end:
        field, size = struct.unpack_from("<HH", data, start)
        body, start = start + 4, start + 4 + size
        if field != UNIX_OWNER or size == 0:
            continue
        uid_end = body + 2 + data[body + 1]
        gid_end = uid_end + 1 + data[uid_end]
        if gid_end > start:
            raise BadZip("an owner field longer than its size")
        data[body + 2:uid_end] = bytes(uid_end - body - 2)
        data[uid_end + 1:gid_end] = bytes(gid_end - uid_end - 1)


def zero_owners(data):
    end = data.rfind(END_OF_CENTRAL_DIRECTORY)
    if end < 0:
        raise BadZip("no end of central directory")
    count, _, entry = struct.unpack_from("<HII", data, end + 10)
    for _ in range(count):
        if data[entry:entry + 4] != CENTRAL_HEADER:
            raise BadZip(f"no central directory entry at {entry}")
        name, extra, comment = struct.unpack_from("<HHH", data, entry + 28)
        (local,) = struct.unpack_from("<I", data, entry + 42)
        extra_start = entry + 46 + name
        zero_owner(data, extra_start, extra_start + extra)
        entry = extra_start + extra + comment

        if data[local:local + 4] != LOCAL_HEADER:
            raise BadZip(f"no local header at {local}")
        name, extra = struct.unpack_from("<HH", data, local + 26)
        zero_owner(data, local + 30 + name, local + 30 + name + extra)


def main(zips):
    for path in zips:
        with open(path, "rb") as file:
            data = bytearray(file.read())
        try:
            zero_owners(data)
        except (BadZip, struct.error) as error:
            sys.exit(f"{path}: not a zip as CPack writes it: {error}")
        with open(path, "wb") as file:
            file.write(data)


if __name__ == "__main__":
    main(sys.argv[1:])
