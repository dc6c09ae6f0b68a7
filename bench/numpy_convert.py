#!/usr/bin/python3
# numpy_convert.py: the conversion done the obvious way with numpy, for the
# conversion benchmarks (bench/conversion_speed, bench/scale_speed): read
# each frame of a BSL frame memory, swap its bytes into the host's order,
# optionally work on it, and write a header block of 8192 bytes and the
# array per frame into one file.
#
# usage: numpy_convert.py [--op OP] MEMORY-FILE DIM_1 DIM_2 FRAMES OUTPUT
#   OP: plain  the frame as it is (default)
#       int    np.floor(x + 0.5).clip(...).astype(int32), as -type SignedInteger
#       shift  the frame shifted by half a pixel in both coordinates, each
#              pixel the weighted sum 0.25 x (its four neighbours), as
#              -shft 0.5 0.5 gives it (edge pixels the sum of the two inside,
#              the corner without enough of the frame under it 0)
#       bin    x.reshape(D2 / 2, 2, D1 / 2, 2).mean(axis=(1, 3)), as -obin 2 2
#              (the output block averages its bins)
# SPDX-License-Identifier: MIT
import sys

import numpy as np

HEADER_BYTES = 8192


def shifted(frame):
    """-shft 0.5 0.5: output pixel (i, j) covers frame pixels i - 1, i and
    j - 1, j by halves; a pixel with less than half of its area on the
    frame keeps the output's fill, 0."""
    out = np.zeros_like(frame)
    out[1:, 1:] = 0.25 * (frame[:-1, :-1] + frame[:-1, 1:] + frame[1:, :-1] + frame[1:, 1:])
    out[0, 1:] = 0.25 * (frame[0, :-1] + frame[0, 1:])
    out[1:, 0] = 0.25 * (frame[:-1, 0] + frame[1:, 0])
    return out


def operate(op, frame, dim_1, dim_2):
    if op == "plain":
        return frame, "FloatValue"
    if op == "int":
        return np.floor(frame + 0.5).clip(-2147483648, 2147483647).astype("<i4"), \
            "SignedInteger"
    image = frame.reshape(dim_2, dim_1)
    if op == "shift":
        return shifted(image), "FloatValue"
    if op == "bin":
        return image.reshape(dim_2 // 2, 2, dim_1 // 2, 2).mean(axis=(1, 3)), "FloatValue"
    sys.exit("numpy_convert.py: unknown operation " + op)


def main():
    args = sys.argv[1:]
    op = "plain"
    if len(args) >= 2 and args[0] == "--op":
        op = args[1]
        args = args[2:]
    if len(args) != 5:
        sys.exit("usage: numpy_convert.py [--op plain|int|shift|bin] "
                 "MEMORY-FILE DIM_1 DIM_2 FRAMES OUTPUT")
    name, dim_1, dim_2, frames, output = args
    dim_1, dim_2, frames = int(dim_1), int(dim_2), int(frames)
    count = dim_1 * dim_2
    with open(name, "rb") as inp, open(output, "wb") as out:
        for f in range(1, frames + 1):
            frame = np.fromfile(inp, dtype=">f4", count=count)
            if frame.size != count:
                sys.exit("numpy_convert.py: short read of " + name)
            frame = frame.astype("<f4")
            result, datatype = operate(op, frame, dim_1, dim_2)
            rows, columns = (dim_2, dim_1) if result.ndim == 1 else result.shape
            text = "{\r\nFrame = %d ;\r\nDim_1 = %d ;\r\nDim_2 = %d ;\r\n" \
                   "DataType = %s ;\r\n" % (f, columns, rows, datatype)
            header = text.encode().ljust(HEADER_BYTES - 3, b" ") + b"}\r\n"
            out.write(header)
            result.tofile(out)


if __name__ == "__main__":
    main()
