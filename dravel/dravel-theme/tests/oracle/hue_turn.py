#!/usr/bin/env python3
"""Computes the expected hue turns and sunken backgrounds for theme_test.cc.

Follows the palette's recolouring steps with every intermediate value a numpy float32, so
that the tests compare the library against an implementation that shares nothing with it.
Not run by CI; run it by hand (with Debian's python3-numpy) after changing the cases, and
paste its output into the tables of the test.
"""
import numpy as np

f = np.float32


def decode(c):
    if c <= f(0.04045):
        return c / f(12.92)
    return np.power((c + f(0.055)) / f(1.055), f(2.4), dtype=np.float32)


def luminance(r, g, b):
    return f(0.2126) * decode(r) + f(0.7152) * decode(g) + f(0.0722) * decode(b)


def candidate(i, k, s, v):
    c = s * v
    x = k * c
    r, g, b = [(c, x, f(0)), (x, c, f(0)), (f(0), c, x), (f(0), x, c), (x, f(0), c),
               (c, f(0), x)][i]
    m = v - c
    return r + m, g + m, b + m


def turn(rgba, degrees):
    r, g, b, a = [f(v) for v in rgba]
    degrees = f(degrees)
    big = max(r, g, b)
    small = min(r, g, b)
    chroma = big - small
    if chroma > 0:
        if big == r:
            h = np.fmod((g - b) / chroma, f(6))
        elif big == g:
            h = (b - r) / chroma + f(2)
        else:
            h = (r - g) / chroma + f(4)
        hue = f(60) * h
        if hue < 0:
            hue = hue + f(360)
    else:
        hue = f(0)
    if big <= 0 or chroma / big < f(0.02):
        return (r, g, b, a)
    sat = chroma / big
    target = luminance(r, g, b)
    h2 = np.fmod(degrees + hue, f(360))
    if h2 < 0:
        h2 = h2 + f(360)
    t = h2 / f(60)
    i = min(int(t), 5)
    k = f(1) - abs(np.fmod(t, f(2)) - f(1))
    lum = lambda s, v: luminance(*candidate(i, k, s, v))
    s = sat
    if target > lum(sat, f(1)):
        lo, hi = f(0), sat
        for _ in range(20):
            mid = (lo + hi) / f(2)
            if lum(mid, f(1)) < target:
                hi = mid
            else:
                lo = mid
        s = lo
    lo, hi = f(0), f(1)
    for _ in range(20):
        mid = (lo + hi) / f(2)
        if lum(s, mid) < target:
            lo = mid
        else:
            hi = mid
    v = (lo + hi) / f(2)
    out = candidate(i, k, s, v)
    return (out[0], out[1], out[2], a)


def sunken(rgba):
    r, g, b, a = [f(v) for v in rgba]
    luma = f(0.2126) * r + f(0.7152) * g + f(0.0722) * b
    factor = f(0.5) if luma < f(0.5) else f(0.93)
    out = []
    for c in (r * factor, g * factor, b * factor, a):
        q = np.clip(c * f(255) + f(0.5), f(0), f(255))
        out.append(f(int(q)) * (f(1) / f(255)))
    return out


def hexcolour(text, alpha=255):
    return tuple(f(int(text[i:i + 2], 16)) / f(255) for i in (1, 3, 5)) + (f(alpha) / f(255),)


def show(values):
    return "{" + ", ".join(f"{np.float32(v).item():.9g}f" for v in values) + "}"


TURNS = [("#6e8cdc", 180), ("#ffff80", 180), ("#6e8cdc", 0), ("#6e8cdc", 360),
         ("#dc6e6e", 90), ("#3a4e80", -45), ("#50c8c8", 720.5), ("#e88c46", 300),
         ("#1d5dcc", 200, 128)]
for case in TURNS:
    colour = hexcolour(case[0], case[2] if len(case) > 2 else 255)
    print(f'{{"{case[0]}", {case[1]}f, {show(colour)}, {show(turn(colour, case[1]))}}},')
for name in ("#0e1016", "#f4f6fa", "#808080"):
    print(f'{{"{name}", {show(sunken(hexcolour(name)))}}},')
