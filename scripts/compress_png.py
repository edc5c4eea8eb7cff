#!/usr/bin/env python3
"""Recompresses PNG files in place: the test driver writes stored blocks, zlib makes them small.

    compress_png.py FILE.png...
"""
import struct
import sys
import zlib


def chunks(data):
    pos = 8
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))


def main():
    for name in sys.argv[1:]:
        data = open(name, 'rb').read()
        parts = list(chunks(data))
        pixels = zlib.decompress(b''.join(body for kind, body in parts if kind == b'IDAT'))
        header = next(body for kind, body in parts if kind == b'IHDR')
        out = data[:8] + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(pixels, 9))
        open(name, 'wb').write(out + chunk(b'IEND', b''))


if __name__ == '__main__':
    main()
