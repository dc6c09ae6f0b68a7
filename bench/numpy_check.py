#!/usr/bin/python3
# numpy_check.py: compares the arrays of two files of header blocks and
# binary sections (an OXA file of hm2vorn and the output of
# numpy_convert.py), block by block, for bench/scale_speed: bit for bit, or
# value for value within a tolerance.
#
# usage: numpy_check.py [--tolerance T] FILE-A FILE-B
# Prints what it found; exit status 0 when every block has the same
# dimensions and type and every value is the same (bit for bit, or within
# T of the other when T is given), 1 otherwise.
# SPDX-License-Identifier: MIT
import sys

import numpy as np

TYPES = {"FloatValue": "<f4", "SignedInteger": "<i4", "UnsignedShort": "<u2",
         "SignedShort": "<i2"}


def blocks(name):
    """The arrays of a file, one per header block with dimensions."""
    with open(name, "rb") as f:
        pos = 0
        while True:
            f.seek(pos)
            head = f.read(65536)
            if not head:
                return
            start = head.find(b"{")
            end = head.find(b"}", start)
            if start < 0 or end < 0:
                return
            keys = {}
            for line in head[start + 1:end].split(b";"):
                if b"=" in line:
                    k, v = line.split(b"=", 1)
                    keys[k.strip().decode()] = v.strip().decode()
            # the header ends with "}", an optional CR and a LF
            binary = pos + end + 1
            if head[binary - pos:binary - pos + 1] == b"\r":
                binary += 1
            if head[binary - pos:binary - pos + 1] == b"\n":
                binary += 1
            if "Dim_1" not in keys:
                pos = binary + int(keys.get("OXA_BinarySize", "0"))
                continue
            dtype = np.dtype(TYPES[keys.get("DataType", "FloatValue")])
            count = int(keys["Dim_1"]) * int(keys["Dim_2"])
            f.seek(binary)
            data = np.frombuffer(f.read(count * dtype.itemsize), dtype=dtype)
            yield (int(keys["Dim_1"]), int(keys["Dim_2"]), keys.get("DataType")), data
            pos = binary + int(keys.get("OXA_BinarySize", str(count * dtype.itemsize)))


def main():
    args = sys.argv[1:]
    tolerance = None
    if len(args) >= 2 and args[0] == "--tolerance":
        tolerance = float(args[1])
        args = args[2:]
    if len(args) != 2:
        sys.exit("usage: numpy_check.py [--tolerance T] FILE-A FILE-B")
    n = differ = 0
    largest = 0.0
    for (shape_a, a), (shape_b, b) in zip(blocks(args[0]), blocks(args[1])):
        n += 1
        if shape_a != shape_b:
            print("block %d: %s against %s" % (n, shape_a, shape_b))
            return 1
        same = a.view(np.uint8).reshape(a.size, -1) == b.view(np.uint8).reshape(b.size, -1)
        bad = ~same.all(axis=1)
        differ += int(bad.sum())
        if bad.any():
            d = np.abs(a[bad].astype(np.float64) - b[bad].astype(np.float64))
            largest = max(largest, float(np.nanmax(d)) if d.size else 0.0)
    if n == 0:
        print("no blocks")
        return 1
    if differ == 0:
        print("%d blocks, every value bit for bit" % n)
        return 0
    print("%d blocks, %d values differ, by at most %g" % (n, differ, largest))
    return 0 if tolerance is not None and largest <= tolerance else 1


if __name__ == "__main__":
    sys.exit(main())
