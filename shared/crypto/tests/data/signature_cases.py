#!/usr/bin/env python3
"""Writes signature_cases.txt: hand-made Ed25519 signatures around keys and R values of small
order and non-canonical encodings, each with two verdicts:

  full    the verification of RFC 8032, section 5.1.7, without the cofactor: the key and R
          must decode (section 5.1.3), S must be below L, and [S]B = R + [k]A exactly;
          "bad-key" when the key does not decode;
  strict  the stricter rule of libsodium: the same, and also no key or R of small order.

It is the oracle for the table of ed25519_test.cc and is run by hand only when the table
changes:  python3 signature_cases.py > signature_cases.txt"""
import hashlib

from curve_points import add, decode, encode_y, p

L = 2**252 + 27742317777372353535851937790883648493
NEUTRAL = (0, 1)
BASE = decode(encode_y(4 * pow(5, p - 2, p) % p))


def multiply(scalar, point):
    result, addend = NEUTRAL, point
    while scalar:
        if scalar & 1:
            result = add(result, addend)
        addend = add(addend, addend)
        scalar >>= 1
    return result


def encode(point):
    x, y = point
    return encode_y(y, x & 1)


def small_order(point):
    return multiply(8, point) == NEUTRAL


def challenge(r_bytes, key_bytes, message):
    return int.from_bytes(hashlib.sha512(r_bytes + key_bytes + message).digest(), "little") % L


def verdicts(key_bytes, message, signature):
    key = decode(key_bytes)
    if key is None:
        return "bad-key", "refuses"
    r = decode(signature[:32])
    s = int.from_bytes(signature[32:], "little")
    if r is None or s >= L:
        return "invalid", "refuses"
    k = challenge(signature[:32], key_bytes, message)
    if multiply(s, BASE) != add(r, multiply(k, key)):
        return "invalid", "refuses"
    return "valid", "refuses" if small_order(key) or small_order(r) else "accepts"


cases = []


def case(name, key_bytes, message, signature):
    full, strict = verdicts(key_bytes, message, signature)
    cases.append((name, key_bytes, message, signature, full, strict))


def zero_scalar_signature(r_bytes):
    return r_bytes + bytes(32)


SMALL_ORDER_KEYS = {
    "order 1": encode_y(1),
    "order 2": encode_y(p - 1),
    "order 4": encode_y(0),
    "order 8": bytes.fromhex("26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05"),
    "order 8, the other y": bytes.fromhex(
        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a"),
}

# A key of small order with R = the neutral element and S = 0: [k]A must be the neutral
# element, which holds when the order of A divides k. For each key, the first message
# that passes and the first that fails.
for name, key_bytes in SMALL_ORDER_KEYS.items():
    signature = zero_scalar_signature(encode_y(1))
    found = {}
    for i in range(64):
        message = b"m%d" % i
        full, _ = verdicts(key_bytes, message, signature)
        found.setdefault(full, message)
        if len(found) == 2:
            break
    for full, message in sorted(found.items()):
        case(f"key of {name}, R neutral, S = 0, {full}", key_bytes, message, signature)

# An honest key A = [a]B with R = the neutral element: S = k a satisfies the equation.
a = int.from_bytes(hashlib.sha256(b"honest scalar").digest(), "little") % L
honest = encode(multiply(a, BASE))
r_neutral = encode_y(1)
k = challenge(r_neutral, honest, b"m")
case("honest key, R neutral, S = k a", honest, b"m",
     r_neutral + (k * a % L).to_bytes(32, "little"))
case("honest key, R neutral, S = k a + L", honest, b"m",
     r_neutral + (k * a % L + L).to_bytes(32, "little"))
case("honest key, R neutral, S = k a + 1", honest, b"m",
     r_neutral + ((k * a + 1) % L).to_bytes(32, "little"))

# R written as y = p + 1, a non-canonical encoding of the neutral element.
r_non_canonical = encode_y(p + 1)
k = challenge(r_non_canonical, honest, b"m")
case("honest key, R neutral written non-canonically, S = k a", honest, b"m",
     r_non_canonical + (k * a % L).to_bytes(32, "little"))
case("key of order 1, R neutral written non-canonically, S = 0", encode_y(1), b"m",
     zero_scalar_signature(r_non_canonical))
case("key of order 1, R neutral with the sign bit, S = 0", encode_y(1), b"m",
     zero_scalar_signature(encode_y(1, 1)))

# Keys that do not decode: non-canonical encodings of points of small order.
case("key y = p + 1, the neutral element written non-canonically", encode_y(p + 1), b"m",
     zero_scalar_signature(encode_y(1)))
case("key y = p, the point of order 4 written non-canonically", encode_y(p), b"m",
     zero_scalar_signature(encode_y(1)))
case("key of order 1 with the sign bit", encode_y(1, 1), b"m", zero_scalar_signature(encode_y(1)))

# A key of mixed order, A = [a]B + T with T of order 8, and an ordinary signature
# R = [r]B, S = r + k a: [S]B = R + [k]A - [k]T, so it passes when 8 divides k.
torsion = decode(SMALL_ORDER_KEYS["order 8"])
mixed = encode(add(multiply(a, BASE), torsion))
r = int.from_bytes(hashlib.sha256(b"nonce").digest(), "little") % L
r_bytes = encode(multiply(r, BASE))
found = {}
for i in range(256):
    message = b"m%d" % i
    k = challenge(r_bytes, mixed, message)
    signature = r_bytes + ((r + k * a) % L).to_bytes(32, "little")
    full, _ = verdicts(mixed, message, signature)
    if full not in found:
        found[full] = (message, signature)
    if len(found) == 2:
        break
for full, (message, signature) in sorted(found.items()):
    case(f"key of mixed order, ordinary signature, {full}", mixed, message, signature)

# An ordinary signature under an honest key, as the reference.
r_bytes = encode(multiply(r, BASE))
k = challenge(r_bytes, honest, b"m")
case("honest key, ordinary signature", honest, b"m",
     r_bytes + ((r + k * a) % L).to_bytes(32, "little"))

for name, key_bytes, message, signature, full, strict in cases:
    print(key_bytes.hex(), message.hex(), signature.hex(), full, strict, "#", name)
