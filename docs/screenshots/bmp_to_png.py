# Converts a 24-bit bottom-up BMP to a PNG with the standard library only:  bmp_to_png.py IN.bmp OUT.png
import struct, zlib, sys
def conv(src, dst):
    d = open(src,'rb').read()
    off = struct.unpack_from('<I', d, 10)[0]
    w, h = struct.unpack_from('<ii', d, 18)
    stride = (w*3+3)&~3
    rows = []
    for y in range(h-1, -1, -1):
        row = d[off+y*stride: off+y*stride+w*3]
        rgb = bytearray(w*3); rgb[0::3]=row[2::3]; rgb[1::3]=row[1::3]; rgb[2::3]=row[0::3]
        rows.append(b'\0'+bytes(rgb))
    def chunk(t, b): return struct.pack('>I', len(b)) + t + b + struct.pack('>I', zlib.crc32(t+b) & 0xffffffff)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk(b'IEND', b'')
    open(dst,'wb').write(png)
conv(sys.argv[1], sys.argv[2])
