#!/usr/bin/env python3
"""Known answers for the firmware update package, worked out apart from the
C++ code: the program's DES variant written again here from its description
(the DES tables unchanged; bit k of a block is bit (k-1) mod 8, counted from
the least significant end, of byte (k-1) div 8; each S-box value is written
lowest bit first; no exchange of the halves after round 16), the link keys
(s = sum of id bytes 0-7 mod 256, 0x6B when 0; K1[i] = (id[i]+1)*s; K2 = K1's
encryption of id bytes 0-7) and the package layout (K1, u32 LE n, u32 LE sum,
image byte i + K2[i mod 8]; bytes 0-15 enciphered under K2).

Run it to print the table used by firmware_package_test.cpp."""

IP = [58,50,42,34,26,18,10,2,60,52,44,36,28,20,12,4,62,54,46,38,30,22,14,6,
      64,56,48,40,32,24,16,8,57,49,41,33,25,17,9,1,59,51,43,35,27,19,11,3,
      61,53,45,37,29,21,13,5,63,55,47,39,31,23,15,7]
FP = [40,8,48,16,56,24,64,32,39,7,47,15,55,23,63,31,38,6,46,14,54,22,62,30,
      37,5,45,13,53,21,61,29,36,4,44,12,52,20,60,28,35,3,43,11,51,19,59,27,
      34,2,42,10,50,18,58,26,33,1,41,9,49,17,57,25]
E = [32,1,2,3,4,5,4,5,6,7,8,9,8,9,10,11,12,13,12,13,14,15,16,17,
     16,17,18,19,20,21,20,21,22,23,24,25,24,25,26,27,28,29,28,29,30,31,32,1]
P = [16,7,20,21,29,12,28,17,1,15,23,26,5,18,31,10,
     2,8,24,14,32,27,3,9,19,13,30,6,22,11,4,25]
PC1 = [57,49,41,33,25,17,9,1,58,50,42,34,26,18,10,2,59,51,43,35,27,19,11,3,
       60,52,44,36,63,55,47,39,31,23,15,7,62,54,46,38,30,22,14,6,61,53,45,37,
       29,21,13,5,28,20,12,4]
PC2 = [14,17,11,24,1,5,3,28,15,6,21,10,23,19,12,4,26,8,16,7,27,20,13,2,
       41,52,31,37,47,55,30,40,51,45,33,48,44,49,39,56,34,53,46,42,50,36,29,32]
SHIFTS = [1,1,2,2,2,2,2,2,1,2,2,2,2,2,2,1]
S = [
 [14,4,13,1,2,15,11,8,3,10,6,12,5,9,0,7, 0,15,7,4,14,2,13,1,10,6,12,11,9,5,3,8,
  4,1,14,8,13,6,2,11,15,12,9,7,3,10,5,0, 15,12,8,2,4,9,1,7,5,11,3,14,10,0,6,13],
 [15,1,8,14,6,11,3,4,9,7,2,13,12,0,5,10, 3,13,4,7,15,2,8,14,12,0,1,10,6,9,11,5,
  0,14,7,11,10,4,13,1,5,8,12,6,9,3,2,15, 13,8,10,1,3,15,4,2,11,6,7,12,0,5,14,9],
 [10,0,9,14,6,3,15,5,1,13,12,7,11,4,2,8, 13,7,0,9,3,4,6,10,2,8,5,14,12,11,15,1,
  13,6,4,9,8,15,3,0,11,1,2,12,5,10,14,7, 1,10,13,0,6,9,8,7,4,15,14,3,11,5,2,12],
 [7,13,14,3,0,6,9,10,1,2,8,5,11,12,4,15, 13,8,11,5,6,15,0,3,4,7,2,12,1,10,14,9,
  10,6,9,0,12,11,7,13,15,1,3,14,5,2,8,4, 3,15,0,6,10,1,13,8,9,4,5,11,12,7,2,14],
 [2,12,4,1,7,10,11,6,8,5,3,15,13,0,14,9, 14,11,2,12,4,7,13,1,5,0,15,10,3,9,8,6,
  4,2,1,11,10,13,7,8,15,9,12,5,6,3,0,14, 11,8,12,7,1,14,2,13,6,15,0,9,10,4,5,3],
 [12,1,10,15,9,2,6,8,0,13,3,4,14,7,5,11, 10,15,4,2,7,12,9,5,6,1,13,14,0,11,3,8,
  9,14,15,5,2,8,12,3,7,0,4,10,1,13,11,6, 4,3,2,12,9,5,15,10,11,14,1,7,6,0,8,13],
 [4,11,2,14,15,0,8,13,3,12,9,7,5,10,6,1, 13,0,11,7,4,9,1,10,14,3,5,12,2,15,8,6,
  1,4,11,13,12,3,7,14,10,15,6,8,0,5,9,2, 6,11,13,8,1,4,10,7,9,5,0,15,14,2,3,12],
 [13,2,8,4,6,15,11,1,10,9,3,14,5,0,12,7, 1,15,13,8,10,3,7,4,12,5,6,11,0,14,9,2,
  7,11,4,1,9,12,14,2,0,6,10,13,15,3,5,8, 2,1,14,7,4,10,8,13,15,12,9,0,3,5,6,11],
]


# STANDARD switches the three conventions back to those of DES, so that the
# tables and rounds can be checked against a published DES answer below.
STANDARD = False


def bits(data):
    """DES bit k (1-based) is list index k-1: bit (k-1) % 8 of byte (k-1) // 8."""
    if STANDARD:
        return [(data[k // 8] >> (7 - k % 8)) & 1 for k in range(8 * len(data))]
    return [(data[k // 8] >> (k % 8)) & 1 for k in range(8 * len(data))]


def unbits(b):
    out = bytearray(len(b) // 8)
    for k, v in enumerate(b):
        out[k // 8] |= v << (7 - k % 8 if STANDARD else k % 8)
    return bytes(out)


def subkeys(key):
    key = (bytes(key[:8]) + bytes(8))[:8]
    cd = [bits(key)[i - 1] for i in PC1]
    c, d = cd[:28], cd[28:]
    keys = []
    for n in SHIFTS:
        c, d = c[n:] + c[:n], d[n:] + d[:n]
        keys.append([(c + d)[i - 1] for i in PC2])
    return keys


def f(r, k):
    x = [r[i - 1] ^ kk for i, kk in zip(E, k)]
    out = []
    for g in range(8):
        b = x[6 * g:6 * g + 6]
        row = 2 * b[0] + b[5]
        col = 8 * b[1] + 4 * b[2] + 2 * b[3] + b[4]
        v = S[g][16 * row + col]
        order = (3, 2, 1, 0) if STANDARD else (0, 1, 2, 3)  # lowest bit first
        out += [(v >> n) & 1 for n in order]
    return [out[i - 1] for i in P]


def encrypt_block(key, block):
    ks = subkeys(key)
    b = [bits(block)[i - 1] for i in IP]
    l, r = b[:32], b[32:]
    for k in ks:
        l, r = r, [a ^ c for a, c in zip(l, f(r, k))]
    lr = r + l if STANDARD else l + r  # no exchange of the halves
    return unbits([lr[i - 1] for i in FP])


def link_keys(ident):
    s = sum(ident[:8]) % 256 or 0x6B
    k1 = bytes(((ident[i] + 1) * s) % 256 for i in range(8))
    return k1, encrypt_block(k1, ident[:8])


def package(ident, image):
    k1, k2 = link_keys(ident)
    n = len(image)
    header = k1 + n.to_bytes(4, "little") + (sum(image) & 0xFFFFFFFF).to_bytes(4, "little")
    sealed = encrypt_block(k2, header[:8]) + encrypt_block(k2, header[8:16])
    return sealed + bytes((image[i] + k2[i % 8]) % 256 for i in range(n))


CASES = [
    ("21 counting bytes",
     bytes([0x30, 0xFF, 0x12, 0x05, 0x47, 0x38, 0x33, 0x31, 0x11, 0x22, 0x33, 0x44]),
     bytes(range(21))),
    ("id sum 0 (fallback multiplier), image FF x 9",
     bytes([0x80, 0x80, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4]), bytes([0xFF] * 9)),
    ("simulator id 1, empty image", bytes([0x53, 0x49, 0x4D] + [0] * 8 + [1]), b""),
]

def check_tables():
    """The classic DES answer: key 133457799BBCDFF1, 0123456789ABCDEF."""
    global STANDARD
    STANDARD = True
    try:
        out = encrypt_block(bytes.fromhex("133457799BBCDFF1"), bytes.fromhex("0123456789ABCDEF"))
        assert out.hex().upper() == "85E813540F0AB405", out.hex()
    finally:
        STANDARD = False


if __name__ == "__main__":
    check_tables()
    for name, ident, image in CASES:
        print(name)
        print("  id   ", ident.hex().upper())
        print("  image", image.hex().upper())
        print("  pkg  ", package(ident, image).hex().upper())
