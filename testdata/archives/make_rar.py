#!/usr/bin/env python3
"""Writes the two rar fixtures of the import tests, with stored (uncompressed)
members, as no rar writer is free software: rar4.rar (RAR 4 headers, names in
code page 866 without the Unicode flag, as an archiver on a Russian Windows
writes them) and rar5.rar (RAR 5 headers, names in UTF-8). Run it in this
folder; the files it writes are committed beside it.

The layouts follow the published RAR 4 (technote.txt) and RAR 5 format notes:
RAR 4: marker, main header (0x73), a file header (0x74, method 0x30 "store")
and the data per member, end block (0x7b); each header's CRC is the low
16 bits of the CRC-32 of the header from its type byte on. RAR 5: signature,
main header (type 1), a file header (type 2, compression method 0) and the
data per member, end header (type 5); each header starts with the CRC-32 of
the bytes that follow it, sizes are variable-length integers.
"""
import struct
import zlib

# (name, bytes): the members of both archives.
MEMBERS4 = [
    ("Mod/gamedata/config/ю.ltx", b"[section]\r\nkey = 1\r\n"),
    ("Mod/gamedata/scripts/a.script", b"function main() end\r\n"),
    ("Mod/readme.txt", b"read me\r\n"),
]
MEMBERS5 = [
    ("Мой мод/gamedata/config/weapons/w_ак.ltx", b"[w]\r\nammo = 30\r\n"),
    ("Мой мод/gamedata/textures/t.dds", b"DDS \x00\x01\x02\xff"),
    ("Мой мод/readme.txt", b"read me\r\n"),
]
DOS_TIME = (2024 - 1980) << 25 | 1 << 21 | 1 << 16  # 2024-01-01 00:00


def rar4(members):
    out = bytearray(b"Rar!\x1a\x07\x00")
    main = struct.pack("<BHH", 0x73, 0, 13) + b"\x00" * 6
    out += struct.pack("<H", zlib.crc32(main) & 0xFFFF) + main
    for name, data in members:
        raw = name.replace("/", "\\").encode("cp866")
        fields = struct.pack("<IIBIIBBHI", len(data), len(data), 2,
                             zlib.crc32(data), DOS_TIME, 20, 0x30, len(raw),
                             0x20) + raw
        head = struct.pack("<BHH", 0x74, 0x8000, 7 + len(fields)) + fields
        out += struct.pack("<H", zlib.crc32(head) & 0xFFFF) + head + data
    end = struct.pack("<BHH", 0x7B, 0x4000, 7)
    out += struct.pack("<H", zlib.crc32(end) & 0xFFFF) + end
    return bytes(out)


def vint(n):
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def block5(body):
    # body: type, flags and the rest; the size counts the body.
    sized = vint(len(body)) + body
    return struct.pack("<I", zlib.crc32(sized)) + sized


def rar5(members):
    out = bytearray(b"Rar!\x1a\x07\x01\x00")
    out += block5(vint(1) + vint(0) + vint(0))
    for name, data in members:
        raw = name.encode("utf-8")
        body = (vint(2) + vint(0x0002) + vint(len(data)) +  # data area
                vint(0x0004) + vint(len(data)) + vint(0x20) +  # CRC, size, attr
                struct.pack("<I", zlib.crc32(data)) +
                vint(0) + vint(0) +  # stored, made on Windows
                vint(len(raw)) + raw)
        out += block5(body) + data
    out += block5(vint(5) + vint(0) + vint(0))
    return bytes(out)


if __name__ == "__main__":
    with open("rar4.rar", "wb") as f:
        f.write(rar4(MEMBERS4))
    with open("rar5.rar", "wb") as f:
        f.write(rar5(MEMBERS5))
