#!/usr/bin/python3
"""Encodes a file with the PPMd variant H library of Debian's python3-ppmd (made for another
archive format, with an LZMA-style range coder), used as a black box.

Usage: ppmd_oracle.py ORDER MEMORY_BYTES INPUT OUTPUT
Exit code 3 when the module is missing, so that the calling test can skip.
"""
import io
import sys

try:
    import ppmd
except ImportError:
    sys.exit(3)

order, memory = int(sys.argv[1]), int(sys.argv[2])
with open(sys.argv[3], "rb") as f:
    data = f.read()
out = io.BytesIO()
encoder = ppmd.Ppmd7Encoder(out, order, memory)
encoder.encode(data)
encoder.flush()
with open(sys.argv[4], "wb") as f:
    f.write(out.getvalue())
