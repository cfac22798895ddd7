#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target here: a few valid records laid out by hand
(or taken from the record test vectors) and a few hostile ones (cut short, an overlong
varint, a count far beyond the input). Run it from this folder."""
import json
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../shared/format/tests/fixtures"))
from compact import text, varint  # noqa: E402
VECTORS = json.load(open(os.path.join(HERE, "../../shared/format/tests/fixtures/records_vectors.json")))


def vector(name, field="message"):
    return bytes.fromhex(VECTORS[name][field])




H = bytes(range(32))
SIG = bytes([0x5A] * 64)
HOSTILE = {
    "empty": b"",
    "overlong-varint": b"\xff" * 11,
    "huge-count": b"\x01" + b"\xff\xff\xff\xff\x0f",
}

seal = varint(3) + varint(500) + H + varint(12) + H + H + SIG
seeds = {
    "objeto": {"empty-object": b"\x00\x00", "xyz": vector("objeto_xyz")},
    "superbloque": {
        "bare": b"oskelsb1" + b"\x00" * 5 + b"\x00\x00" + b"\x00",
        "full": b"oskelsb1" + varint(1) + varint(2) + varint(3) + b"\x01" + H + b"\x00" +
                varint(4) + varint(5) + b"\x01" + seal,
    },
    "manifiesto": {
        "empty": b"\x07\x00\x00\x00\x00",
        "one-app": b"\x07\x01" + text("agenda") + H + b"\x01\x02\x03\x04\x05\x06" + b"\x00" +
                   varint(0x101) + b"\x01" + H + b"\x00\x01" + H + b"\x00",
        "version-6": b"\x06\x00\x00\x00\x00",
    },
    "manifiesto_firmado": {"head": H + H + SIG},
    "canal": {"demo": vector("canal_demo"), "long-name": b"\x01\x41" + b"n" * 65 + H + b"\x00"},
    "configuracion": {"zero": b"\x01\x00" + bytes(20), "max": b"\x01\xff\xff\x03" + bytes(20)},
    "concesion_capacidad": {"300": vector("capacidad_300", "stored")},
    "cuaderno_firmado": {"record": H + H + SIG},
    "overlay_revocacion": {
        "empty": b"\x01\x00",
        "one": b"\x01\x01" + H + b"\xff" + varint(1234) + b"\x01" + varint(9) + b"\x01" + H + SIG,
    },
    "conflicto": {
        "three-absent": b"\x01\x02\x00\x00\x01\x00",
        "sides": b"\x01\x02\x01\x00" + H + b"\x01\x04" + H + b"\x01\x01\x02" + H,
    },
    "arbol": {"empty": b"\x01\x00", "two": b"\x01\x02" + text("a") + b"\x00" + H + text("b") + b"\x03" + H},
    "celdas": {
        "none": b"\x00",
        "two": b"\x02" + varint(1) + H + b"\x00" + b"\x01\x01" + b"\x01" +
               varint(7) + H + b"\x01" + H + b"\x00" + b"\x00",
    },
    "concesion_agente": {"red": vector("agente_red", "stored")},
    "concesion_unidad": {"unidad-7": vector("unidad_7", "stored")},
    "concesion_tejido": {"body": vector("cuerpo_tejido") + SIG},
    "mensaje_asistente": {
        "consulta": vector("asistente_consulta"),
        "propuesta": vector("asistente_propuesta"),
        "error": b"\x02" + varint(5) + text("sin red"),
    },
    "recado": {"body": vector("cuerpo_recado") + SIG},
    "puente_lectores": {
        "request": vector("solicitud"),
        "response": vector("respuesta"),
    },
}


def step(buffer_size, fragment):
    return struct.pack(">HH", buffer_size, len(fragment)) + fragment


def pr(kind, ident, index, total, payload):
    return b"PR" + struct.pack(">HQHH", kind, ident, index, total) + payload


seeds["puente_armador"] = {
    "in-order": step(100, pr(1, 7, 0, 2, b"abc")) + step(100, pr(1, 7, 1, 2, b"def")),
    "overflow": step(4, pr(2, 7, 0, 2, b"abc")) + step(4, pr(2, 7, 1, 2, b"def")),
    "restart": step(50, pr(3, 1, 0, 3, b"x")) + step(50, pr(3, 2, 0, 1, b"y")),
    "shrinking-buffer": step(100, pr(1, 7, 0, 2, b"abcdef")) + step(3, pr(1, 7, 1, 2, b"g")),
}

for target, files in seeds.items():
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in {**files, **HOSTILE}.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
