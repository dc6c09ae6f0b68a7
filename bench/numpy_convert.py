#!/usr/bin/python3
# numpy_convert.py: the conversion done the obvious way with numpy, for the
# conversion benchmark (bench/conversion_speed): read each frame of a BSL
# frame memory, swap its bytes into the host's order, and write a header
# block of 8192 bytes and the float array per frame into one file.
#
# usage: numpy_convert.py MEMORY-FILE DIM_1 DIM_2 FRAMES OUTPUT
# SPDX-License-Identifier: MIT
import sys

import numpy as np

HEADER_BYTES = 8192


def main():
    if len(sys.argv) != 6:
        sys.exit("usage: numpy_convert.py MEMORY-FILE DIM_1 DIM_2 FRAMES OUTPUT")
    name, dim_1, dim_2, frames, output = sys.argv[1:]
    dim_1, dim_2, frames = int(dim_1), int(dim_2), int(frames)
    count = dim_1 * dim_2
    with open(name, "rb") as inp, open(output, "wb") as out:
        for f in range(1, frames + 1):
            frame = np.fromfile(inp, dtype=">f4", count=count)
            if frame.size != count:
                sys.exit("numpy_convert.py: short read of " + name)
            frame = frame.astype("<f4")
            text = "{\r\nFrame = %d ;\r\nDim_1 = %d ;\r\nDim_2 = %d ;\r\n" \
                   "DataType = FloatValue ;\r\n" % (f, dim_1, dim_2)
            header = text.encode().ljust(HEADER_BYTES - 3, b" ") + b"}\r\n"
            out.write(header)
            frame.tofile(out)


if __name__ == "__main__":
    main()
