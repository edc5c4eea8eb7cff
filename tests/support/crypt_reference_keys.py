#!/usr/bin/env python3
"""Independent computation of the expected keys in crypt_key_derivation_test.cpp.

SHA-1 comes from hashlib. Hashing with the in-place flag cleared is standard SHA-1 over the bytes
as they are when hashed; the only difference is that a whole 64-byte block taken straight from the
password buffer is rewritten afterwards with its message schedule W[64..79] (word k little-endian
at bytes 4k..4k+3). This script tracks the bytes already buffered in the context to know which
blocks those are and applies the rewrite itself.

Usage: crypt_reference_keys.py  (prints one C++ table row per case)
"""
import hashlib
import struct

ROUNDS = 0x40000


def rol(x, n):
    return ((x << n) | (x >> (32 - n))) & 0xFFFFFFFF


def schedule_tail(block):
    w = list(struct.unpack(">16I", bytes(block)))
    for t in range(16, 80):
        w.append(rol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1))
    return struct.pack("<16I", *w[64:80])


def derive(password, salt, preserve):
    raw = bytearray(password.encode("utf-16-le"))
    if salt is not None:
        raw += salt
    length = len(raw)
    h = hashlib.sha1()
    buffered = 0  # bytes waiting in the context's partial block
    iv = bytearray(16)
    for i in range(ROUNDS):
        h.update(bytes(raw))
        if not preserve and buffered + length >= 64:
            pos = 64 - buffered
            while pos + 63 < length:
                raw[pos:pos + 64] = schedule_tail(raw[pos:pos + 64])
                pos += 64
        buffered = (buffered + length) % 64
        h.update(bytes([i & 0xFF, (i >> 8) & 0xFF, (i >> 16) & 0xFF]))
        buffered = (buffered + 3) % 64
        if i % (ROUNDS // 16) == 0:
            digest = h.copy().digest()
            iv[i // (ROUNDS // 16)] = digest[19]  # lowest byte of word 4
    digest = h.digest()
    key = bytearray()
    for k in range(4):
        key += digest[4 * k:4 * k + 4][::-1]  # each word least significant byte first
    return bytes(key), bytes(iv)


SALT = bytes([0x5A, 0x01, 0xC3, 0x7E, 0x00, 0x99, 0x42, 0xF0])
CASES = [
    ("secret", None),
    ("secret", SALT),
    ("a" * 28, SALT),
    ("a" * 29, SALT),
    ("b" * 32, None),
    ("b" * 33, None),
    ("The quick brown fox jumps over the lazy dog 0123456789!", SALT),
    ("x" * 127, SALT),
]


def hexlist(b):
    return '"' + b.hex() + '"'


for password, salt in CASES:
    for preserve in (False, True):
        key, iv = derive(password, salt, preserve)
        print('    {"%s", %s, %s, %s, %s},' % (password, "true" if salt else "false",
                                               "true" if preserve else "false", hexlist(key), hexlist(iv)))
