#!/usr/bin/env python3
"""Writes the fuzz targets' seed files: a few tiny inputs of each kind the
detection knows, made here (no real module is copied)."""
import os
import sys
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def mod(signature, channels, patterns=1, sample_words=8, loop=(0, 0)):
    head = bytearray(b"seed song".ljust(20, b"\0"))
    for s in range(31):
        words = sample_words if s < 2 else 0
        head += b"s%d" % s + bytes(22 - len(b"s%d" % s))
        head += struct.pack(">HBBHH", words, s & 15, 48, loop[0], loop[1])
    head += bytes([patterns, 0]) + bytes(range(patterns)) + bytes(128 - patterns)
    head += signature
    body = bytearray()
    for p in range(patterns):
        for row in range(64):
            for c in range(channels):
                period = (428, 856, 214, 0)[(row + c) % 4]
                instrument = 1 + (row % 2)
                effect, param = ((0, 0), (15, 6), (12, 32), (14, 0x93))[(row + p) % 4]
                body += bytes([(instrument & 0x10) | (period >> 8), period & 0xFF,
                               ((instrument & 15) << 4) | effect, param])
    samples = bytes((i * 37) & 0xFF for i in range(4 * sample_words))
    return bytes(head + body + samples)


def at(offset, text, size=64):
    data = bytearray(size)
    data[offset:offset + len(text)] = text
    return bytes(data)


def write(target, name, data):
    folder = os.path.join(HERE, "seeds", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


write("fuzz_load_module", "mk.mod", mod(b"M.K.", 4))
write("fuzz_load_module", "cd81.mod", mod(b"CD81", 8, patterns=2, loop=(1, 3)))
write("fuzz_load_module", "6chn.mod", mod(b"6CHN", 6, sample_words=3, loop=(0, 1)))
write("fuzz_load_module", "12ch.mod", mod(b"12CH", 12))
for name, offset, text in [("mtm", 0, b"MTM\x10"), ("far", 0, b"FAR\xfe"), ("it", 0, b"IMPM"),
                           ("am", 8, b"AMFF"), ("s3m", 44, b"SCRM"), ("ptm", 44, b"PTMF"),
                           ("ult", 0, b"MAS_UTrack_V004"), ("xm", 0, b"Extended Module: "),
                           ("669", 0, b"if"), ("stm", 20, b"!Scream!")]:
    write("fuzz_load_module", "head." + name, at(offset, text))

riff = b"RIFF" + struct.pack("<I", 44) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 1, 8000, 8000, 1, 8)
riff += b"data" + struct.pack("<I", 8) + bytes(range(0, 128, 16))
write("fuzz_load_sample", "tiny.wav", riff)
write("fuzz_load_sample", "head.as", at(8, b"ASFF", 96))
write("fuzz_load_sample", "head.snd", at(0, b".snd", 96))
write("fuzz_load_sample", "head.s3i", at(76, b"SCRS", 96))

# A sound bank holding the tiny WAV file as its one sound.
bank = b"CSNX" + struct.pack("<6i", 60, 1, 0, 0, 0, 0) + bytes(32)
bank += struct.pack("<i", 192) + b"seed".ljust(128, b"\0") + struct.pack("<7i", len(riff), 0, 0, 0, 0, 0, 0)
bank += bytes(32) + riff
write("fuzz_sounded", "tiny.wav", riff)
write("fuzz_sounded", "tiny.qsx", bank)


# A mesh of two triangles as the DXF text dxf2mesh reads.
def group(code, value):
    return b"%3d\r\n" % code + value + b"\r\n"


dxf = group(0, b"SECTION") + group(2, b"ENTITIES") + group(0, b"POLYLINE") + group(8, b"0")
dxf += group(66, b"1") + group(70, b"64")
for number, corners in [(1, [(b"0.0", b"0.0", b"0.0"), (b"1.0", b"0.0", b"0.0"), (b"0.0", b"1.0", b"0.0")]),
                        (2, [(b"1.0", b"0.0", b"0.0"), (b"1.0", b"1.0", b"-0.5"), (b"0.0", b"1.0", b"0.0")])]:
    label = b"FACE%02d" % number
    dxf += group(0, b"VERTEX") + group(8, label)
    for x, y, z in corners:
        dxf += group(0, b"VERTEX") + group(8, label) + group(10, x) + group(20, y) + group(30, z)
        dxf += group(70, b"192")
    dxf += group(0, b"VERTEX") + group(8, label) + group(70, b"128")
    dxf += group(71, b"1") + group(72, b"2") + group(73, b"3")
dxf += group(0, b"SEQEND") + group(0, b"ENDSEC") + group(0, b"EOF")
write("fuzz_mesh", "two-faces.dxf", dxf)


# Songs of the XM, IT and S3M commands the tracker profile keeps (retrigger,
# tremor, extra-fine slides, envelope position, panning slides, panbrello,
# surround), with parameters at and beyond their ranges.
sys.path.insert(0, os.path.join(HERE, "..", "bench", "playback_check"))
import tracker_songs as ts  # noqa: E402

c = ts.cell
xm_rows = [[c(61, 1, None, command, param), c(1 + param % 96, 1, 64, command, param)]
           for command, param in [(27, 0x00), (27, 0xFF), (29, 0x00), (29, 0xFF), (33, 0x1F), (33, 0x2F),
                                  (33, 0x10), (33, 0xFF), (21, 0xFF), (21, 0x00), (25, 0xFF), (25, 0x00)]]
it_rows = [[c(60, 1, None, command, param), c(119, 1, 64, command, param)]
           for command, param in [("Q", 0xF0), ("Q", 0x00), ("I", 0xFF), ("I", 0x00), ("Y", 0xFF),
                                  ("S", 0x53), ("Y", 0x00), ("S", 0x91), ("S", 0x9F), ("P", 0xFF),
                                  ("P", 0xF0), ("P", 0x00), ("T", 0x00), ("E", 0xEF), ("F", 0xEF)]]
s3m_rows = [[c(0x50, 1, None, command, param), c(0x9B, 1, 64, command, param)]
            for command, param in [("Q", 0xF0), ("D", 0x0F), ("Q", 0x00), ("I", 0xFF), ("I", 0x00),
                                   ("E", 0xEF), ("F", 0xE0), ("S", 0x90)]]
folder = os.path.join(HERE, "seeds", "fuzz_load_module")
ts.write_xm(os.path.join(folder, "commands.xm"), [xm_rows], envelope=[(0, 64), (8, 0)], sustain=1)
ts.write_it(os.path.join(folder, "commands.it"), [it_rows])
ts.write_s3m(os.path.join(folder, "commands.s3m"), [s3m_rows])
