#!/usr/bin/env python3
"""Writes the benchmark's archives, the same bytes on every run:
  classes.jar    thousands of small class-like files (a large mod)
  resources.jar  a few large files (textures, sounds, a library)
Usage: zip_make_jar.py <folder>"""
import os
import random
import sys
import zipfile

WORDS = [b"java/lang/Object", b"net/minecraft/", b"<init>", b"()V", b"Code", b"LineNumberTable",
         b"LocalVariableTable", b"\xca\xfe\xba\xbe\x00\x00\x00\x34", b"Ljava/lang/String;", b"this"]
FIXED = (2020, 3, 6, 14, 30, 14)


def class_like(rng, size):
    out = bytearray()
    while len(out) < size:
        if rng.random() < 0.7:
            out += rng.choice(WORDS)
        else:
            out += rng.randbytes(rng.randint(1, 12))
    return bytes(out[:size])


def add(z, name, data, method=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, FIXED)
    info.compress_type = method
    z.writestr(info, data)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(1)
    path = os.path.join(folder, "classes.jar")
    if not os.path.exists(path):
        with zipfile.ZipFile(path + ".tmp", "w") as z:
            add(z, "META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n")
            for i in range(6000):
                add(z, "net/example/mod/p%d/C%d.class" % (i % 60, i), class_like(rng, rng.randint(1000, 12000)))
        os.replace(path + ".tmp", path)
    path = os.path.join(folder, "resources.jar")
    if not os.path.exists(path):
        with zipfile.ZipFile(path + ".tmp", "w") as z:
            for i in range(6):
                add(z, "assets/sounds/s%d.ogg" % i, rng.randbytes(8 << 20), zipfile.ZIP_STORED)
            for i in range(4):
                add(z, "assets/data/d%d.bin" % i, class_like(rng, 8 << 20))
        os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main(sys.argv[1])
