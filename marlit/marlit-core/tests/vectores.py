#!/usr/bin/env python3
"""Builds the registry's known answers from first principles, independently of the C++
code: byte strings are assembled by hand, hashed with the b3sum tool and signed with the
openssl tool. Run from this folder to rewrite vectores.json."""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "../../../shared/format/tests/fixtures"))
from compact import text, varint  # noqa: E402


def b3(data: bytes) -> bytes:
    out = subprocess.run(["b3sum", "--no-names", "--raw"], input=data, capture_output=True, check=True)
    return out.stdout


def ed25519(seed: bytes):
    """(public key, sign function) of the RFC 8032 key whose secret is `seed`."""
    der = bytes.fromhex("302e020100300506032b657004220420") + seed
    tmp = tempfile.mkdtemp()
    key = os.path.join(tmp, "k.der")
    with open(key, "wb") as f:
        f.write(der)
    pub = subprocess.run(["openssl", "pkey", "-inform", "DER", "-in", key, "-pubout", "-outform", "DER"],
                         capture_output=True, check=True).stdout[-32:]

    def sign(message: bytes) -> bytes:
        msg = os.path.join(tmp, "m")
        with open(msg, "wb") as f:
            f.write(message)
        return subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", key, "-keyform", "DER",
                               "-in", msg], capture_output=True, check=True).stdout
    return pub, sign




def le64(v: int) -> bytes:
    return v.to_bytes(8, "little")


def leaf(h: bytes) -> bytes:
    return b3(b"\x00" + h)


def node(l: bytes, r: bytes) -> bytes:
    return b3(b"\x01" + l + r)


def levels(hashes):
    level = [leaf(h) for h in hashes]
    out = [level]
    while len(level) > 1:
        level = [node(level[i], level[i + 1] if i + 1 < len(level) else level[i]) for i in range(0, len(level), 2)]
        out.append(level)
    return out


def proof(hashes, p):
    steps = []
    i = p
    for level in levels(hashes)[:-1]:
        if i % 2 == 1:
            steps.append([level[i - 1].hex(), False])
        else:
            steps.append([level[i + 1 if i + 1 < len(level) else i].hex(), True])
        i //= 2
    return steps


entradas = [b3(f"entrada {i}".encode()) for i in range(8)]
merkle = []
for n in [1, 2, 3, 5, 8]:
    hs = entradas[:n]
    merkle.append({"n": n, "raiz": levels(hs)[-1][0].hex(), "pruebas": [proof(hs, p) for p in range(n)]})

contenido = b3(b"contenido")
referencia = b3(b"asamblea")
acto = text("asamblea") + text("acta-asamblea") + contenido + varint(1700000000) + varint(1) + referencia + b"\x00" + b"\x00"
acto_diferido = text("desk") + text("x") + contenido + varint(5) + varint(0) + b"\x01" + referencia + b"\x01" + varint(300)

funcionario = b3(b"funcionario")
delegacion = funcionario + b"asamblea" + b"\xff" + le64(100) + le64(200)
delegacion_vacia = funcionario + b"\xff" + le64(0) + le64(2**64 - 1)

g1, g2, k = b3(b"guardian 1"), b3(b"guardian 2"), b3(b"llave")
gestion = le64(1) + le64(2) + le64(1234) + g1 + g2 + b"\x01" + k
gestion_uno = le64(0) + le64(1) + le64(0) + g1 + b"\x00"

raiz, log = b3(b"raiz"), b3(b"log")
cabeza = b"asamblea" + b"\xff" + le64(3) + raiz + log + le64(1700000000) + k

semilla = bytes(range(1, 33))
pub, sign = ed25519(b3(semilla))
vacia = b"asamblea" + b"\xff" + le64(0) + bytes(32) + bytes(32) + le64(1700000000) + pub
firma_vacia = sign(b3(vacia))
cabeza_vacia = text("asamblea") + varint(0) + bytes(32) + bytes(32) + varint(1700000000) + pub + firma_vacia

out = {
    "entradas": [h.hex() for h in entradas],
    "merkle": merkle,
    "acto": {"codificacion": acto.hex(), "canonico": b3(acto).hex(),
             "contenido": contenido.hex(), "referencia": referencia.hex()},
    "acto_diferido": {"codificacion": acto_diferido.hex(), "canonico": b3(acto_diferido).hex()},
    "delegacion": {"funcionario": funcionario.hex(), "bytes": len(delegacion), "canonico": b3(delegacion).hex()},
    "delegacion_vacia": {"bytes": len(delegacion_vacia), "canonico": b3(delegacion_vacia).hex()},
    "gestion": {"g1": g1.hex(), "g2": g2.hex(), "llave": k.hex(), "bytes": len(gestion), "canonico": b3(gestion).hex()},
    "gestion_uno": {"bytes": len(gestion_uno), "canonico": b3(gestion_uno).hex()},
    "cabeza": {"raiz": raiz.hex(), "log": log.hex(), "bytes": len(cabeza), "canonico": b3(cabeza).hex()},
    "libro_vacio": {"semilla": semilla.hex(), "llave": pub.hex(), "firma": firma_vacia.hex(),
                    "codificacion": cabeza_vacia.hex()},
}
with open("vectores.json", "w") as f:
    json.dump(out, f, indent=1)
    f.write("\n")
