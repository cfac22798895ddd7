#!/usr/bin/env python3
"""Writes curve_points.txt: 32-byte strings and whether each is the canonical encoding
of a point of edwards25519, decided by the decoding procedure of RFC 8032, section
5.1.3, written out below with Python integers. It is the oracle for the C++ check and is
run by hand only when the table changes:  python3 curve_points.py > curve_points.txt
signature_cases.py reuses its decoder."""
import hashlib

p = 2**255 - 19
d = -121665 * pow(121666, p - 2, p) % p
sqrt_m1 = pow(2, (p - 1) // 4, p)


def decode(encoding):
    """The point (x, y), or None when the bytes do not decode."""
    value = int.from_bytes(encoding, "little")
    sign = value >> 255
    y = value & ((1 << 255) - 1)
    if y >= p:
        return None
    u = (y * y - 1) % p
    v = (d * y * y + 1) % p
    x = u * pow(v, 3, p) * pow(u * pow(v, 7, p), (p - 5) // 8, p) % p
    if v * x * x % p == u:
        pass
    elif v * x * x % p == (-u) % p:
        x = x * sqrt_m1 % p
    else:
        return None
    if x == 0 and sign == 1:
        return None
    if x & 1 != sign:
        x = p - x
    return (x, y)


def encode_y(y, sign=0):
    return (y | (sign << 255)).to_bytes(32, "little")


def add(a, b):
    (x1, y1), (x2, y2) = a, b
    t = d * x1 * x2 * y1 * y2 % p
    return ((x1 * y2 + x2 * y1) * pow(1 + t, p - 2, p) % p,
            (y1 * y2 + x1 * x2) * pow(1 - t, p - 2, p) % p)


def order_divides_8(point):
    q = point
    for _ in range(3):
        q = add(q, q)
    return q == (0, 1)


def main():
    cases = []

    def case(encoding, comment):
        cases.append((encoding, decode(encoding) is not None, comment))


    case(encode_y(1), "y = 1, the neutral element")
    case(encode_y(1, 1), "y = 1 with the sign bit: x = 0 cannot be negative")
    case(encode_y(p - 1), "y = -1, the point of order 2")
    case(encode_y(p - 1, 1), "y = -1 with the sign bit")
    case(encode_y(0), "y = 0, a point of order 4")
    case(encode_y(0, 1), "y = 0 with the sign bit, the other point of order 4")
    case(encode_y(p), "y = p, not canonical")
    case(encode_y(p, 1), "y = p with the sign bit")
    case(encode_y(p + 1), "y = p + 1, a non-canonical encoding of y = 1")
    case(encode_y(p + 18), "y = 2^255 - 1, all bits set but the sign")
    case(b"\xff" * 32, "all bytes 0xff")
    case(encode_y(p - 2), "y = p - 2")
    case(encode_y(2), "y = 2")
    case(encode_y(3), "y = 3")
    base_y = 4 * pow(5, p - 2, p) % p
    case(encode_y(base_y), "the base point")
    case(encode_y(base_y, 1), "the base point negated")

    # The points of order 8: both points with each of the two y values.
    for encoding in ("26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
                     "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
                     "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
                     "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa"):
        point = decode(bytes.fromhex(encoding))
        assert point is not None and order_divides_8(point) and point[1] not in (0, 1, p - 1)
        case(bytes.fromhex(encoding), "a point of order 8")

    # Values of y at the edges of the 51-bit limbs of the C++ field arithmetic.
    for bits in (51, 102, 153, 204, 254):
        case(encode_y((1 << bits) - 1), f"y = 2^{bits} - 1")
        case(encode_y(1 << bits), f"y = 2^{bits}")

    # Pseudo-random strings, about half of which decode; both square-root branches occur.
    for i in range(48):
        case(hashlib.sha256(b"curve point %d" % i).digest(), f"sha256 of 'curve point {i}'")

    for encoding, valid, comment in cases:
        print(encoding.hex(), "valid" if valid else "invalid", "#", comment)


if __name__ == "__main__":
    main()
