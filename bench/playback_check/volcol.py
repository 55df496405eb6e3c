#!/usr/bin/env python3
"""Plays small one-channel XM and IT songs whose cells hold volume-column commands
beside effects, with the engine and the reference player, and prints per tick the
level, the pitch and the pan of both.

    volcol.py [--build DIR] [--keep DIR] [NAME...]

Every song plays a looped square wave of 8 values at speed 6 and tempo 125 (882
frames a tick at 44,100 Hz). Printed per tick, ours / reference: the RMS of the mono
sum as a fraction of the render's loudest tick, the zero crossings, and the right
channel's share of the level.
"""
import argparse
import os
import shutil
import struct
import sys
import tempfile

import check
import effects
import envelopes

SQUARE = [50] * 4 + [-50] * 4


def xm_instrument():
    values = SQUARE * 256
    deltas, last = [], 0
    for value in values:
        deltas.append((value - last) & 0xFF)
        last = value
    head = struct.pack("<I", 263) + b"".ljust(22, b"\0") + bytes([0]) + struct.pack("<HI", 1, 40)
    head += bytes(96) + bytes(48) + bytes(48) + bytes(14) + struct.pack("<HH", 0, 0) + bytes(20)
    sample = struct.pack("<III", len(values), 0, len(values)) + bytes([64, 0, 1, 128, 0, 0])
    sample += b"".ljust(22, b"\0")
    return head + sample + bytes(deltas)


def write_xm(path, patterns, orders=None):
    """patterns: lists of 64 rows at most, each row a cell (note, instrument,
    volume column, effect, parameter) of channel 0 or None."""
    orders = orders or list(range(len(patterns)))
    header = b"Extended Module: " + b"volcol".ljust(20, b"\0") + b"\x1a" + b"".ljust(20, b"\0")
    header += struct.pack("<HI", 0x0104, 276)
    header += struct.pack("<HHHHHHHH", len(orders), 0, 1, len(patterns), 1, 1, 6, 125)
    header += bytes(orders).ljust(256, b"\0")
    body = b""
    for rows in patterns:
        cells = b""
        for row in rows:
            cells += bytes(row) if row else b"\x80"
        body += struct.pack("<IBHH", 9, 0, len(rows), len(cells)) + cells
    with open(path, "wb") as f:
        f.write(header + body + xm_instrument())


def write_it(path, patterns, orders=None):
    """patterns: lists of rows, each row a cell (note, sample, volume column,
    command, parameter) of channel 0 or None; note 0 for none."""
    orders = (orders or list(range(len(patterns)))) + [255]
    data = bytes(v & 0xFF for v in SQUARE * 256)
    header = bytearray(192)
    header[0:4] = b"IMPM"
    header[4:10] = b"volcol"
    struct.pack_into("<HHHHHHHH", header, 32, len(orders), 0, 1, len(patterns), 0x0214, 0x0214,
                     0x09, 0)  # stereo, linear slides, sample mode
    header[48:52] = bytes([128, 48, 6, 125])
    header[52] = 128  # pan separation
    header[64:128] = bytes([32] + [32 | 128] * 63)
    header[128:192] = bytes([64] * 64)
    offsets_at = 192 + len(orders)
    sample_at = offsets_at + 4 + 4 * len(patterns)
    out = bytearray(header) + bytes(orders) + bytes(4 + 4 * len(patterns))
    sample = bytearray(80)
    sample[0:4] = b"IMPS"
    sample[17], sample[18], sample[19] = 64, 0x11, 64  # global volume, looped, volume
    sample[46] = 1  # signed
    sample[47] = 32  # default pan, off
    struct.pack_into("<IIIII", sample, 48, len(data), 0, len(data), 16726, 0)
    struct.pack_into("<I", sample, 72, sample_at + 80)
    struct.pack_into("<I", out, offsets_at, sample_at)
    out += sample + data
    for k, rows in enumerate(patterns):
        packed = b""
        for row in rows:
            if row:
                note, smp, volume, command, param = row
                mask = (1 if note else 0) | (2 if smp else 0) | (4 if volume is not None else 0) | \
                       (8 if command else 0)
                packed += bytes([0x81, mask])
                packed += bytes([note] if note else b"") + bytes([smp] if smp else b"")
                packed += bytes([volume] if volume is not None else b"")
                packed += bytes([command, param]) if command else b""
            packed += b"\0"
        struct.pack_into("<I", out, offsets_at + 4 + 4 * k, len(out))
        out += struct.pack("<HHI", len(packed), len(rows), 0) + packed
    with open(path, "wb") as f:
        f.write(out)


def pad(rows, n=8):
    return rows + [None] * (n - len(rows))


C5, E5 = 61, 65  # XM notes C-5 and E-5; IT notes are these less one


def tests():
    A, E = 0xA, 0xE
    return {
        "xm_slides": ("xm", [pad([(C5, 1, 0x50, 0, 0), (0, 0, 0x64, 1, 0x04), (0, 0, 0x72, A, 0x01),
                                  (0, 0, 0x60, A, 0x00)])]),
        "xm_fine": ("xm", [pad([(C5, 1, 0x40, 0, 0), (0, 0, 0x88, 4, 0x44), (0, 0, 0x94, A, 0x20),
                                (0, 0, 0x80, 0, 0), (0, 0, 0x85, E, 0xB0)])]),
        "xm_vibrato": ("xm", [pad([(C5, 1, 0x40, 4, 0x28), (0, 0, 0xA8, A, 0x01), (0, 0, 0, 4, 0),
                                   (0, 0, 0xB4, A, 0x10), (0, 0, 0xB0, 0, 0)])]),
        "xm_pan": ("xm", [pad([(C5, 1, 0xC0, 0, 0), (0, 0, 0xEC, A, 0x01), (0, 0, 0xE4, 0, 0),
                               (0, 0, 0xD8, 0, 0), (0, 0, 0xCF, A, 0x02)])]),
        # P40, the column's slide right by 1, then P00: P's memory stays 4.
        "xm_pan_memory": ("xm", [pad([(C5, 1, 0xC0, 0, 0), (0, 0, 0, 0x19, 0x40), (0, 0, 0xE1, 0, 0),
                                      (0, 0, 0, 0x19, 0), (0, 0, 0xD1, 0, 0)])]),
        "xm_porta": ("xm", [pad([(C5, 1, 0x40, 0, 0), (E5, 0, 0xF2, A, 0x02), (0, 0, 0xF0, 0, 0),
                                 (C5, 0, 0x30, 3, 0), (E5, 0, 0xF0, 4, 0x46)])]),
        # A02 played first; the loop plays A00 again after A01: the running memory
        # slides by 1 there, the file's order by 2.
        "xm_memory": ("xm", [[(0, 0, 0, E, 0x60), (0, 0, 0, A, 0x00), (0, 0, 0, A, 0x01),
                              (0, 0, 0, E, 0x61), None, None],
                             [(C5, 1, 0x40, A, 0x02)]], [1, 0]),
        "it_volume": ("it", [pad([(C5 - 1, 1, 48, 0, 0), (0, 0, 68, 4, 0x01), (0, 0, 90, 0, 0),
                                  (0, 0, 95, 4, 0x01), (0, 0, 85, 0, 0), (0, 0, 75, 0, 0),
                                  (0, 0, 65, 0, 0)])]),
        "it_pitch": ("it", [pad([(C5 - 1, 1, 64, 0, 0), (0, 0, 108, 6, 0x02), (0, 0, 105, 0, 0),
                                 (0, 0, 120, 0, 0), (0, 0, 115, 0, 0)])]),
        "it_porta": ("it", [pad([(C5 - 1, 1, 64, 0, 0), (E5 - 1, 0, 196, 4, 0x02), (0, 0, 193, 0, 0),
                                 (C5 - 1, 0, None, 7, 0), (E5 - 1, 0, 198, 0, 0)])]),
        "it_vibrato": ("it", [pad([(C5 - 1, 1, 64, 8, 0x44), (0, 0, 208, 4, 0x01), (0, 0, 203, 0, 0),
                                   (0, 0, 212, 0, 0)])]),
        "it_pan": ("it", [pad([(C5 - 1, 1, 128, 0, 0), (0, 0, 192, 4, 0x01), (0, 0, 160, 0, 0)])]),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(check.ROOT, "build", "rel"))
    parser.add_argument("--keep", help="keep the modules and WAV files in this directory")
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    driver = check.build_driver(args.build)
    work = args.keep or tempfile.mkdtemp(prefix="playback_volcol_")
    os.makedirs(work, exist_ok=True)
    failed = False
    for name, (kind, patterns, *orders) in tests().items():
        if args.names and name not in args.names:
            continue
        orders = orders[0] if orders else None
        module = os.path.join(work, name + "." + kind)
        (write_xm if kind == "xm" else write_it)(module, patterns, orders)
        rendered = check.render_both(driver, module, work)
        if rendered is None:
            failed = True
            continue
        ticks = [[(c, l) for c, l, *_ in effects.per_tick(path)] for path in rendered]
        pans = [envelopes.balance(path) for path in rendered]
        tops = [max(level for _, level in t) or 1.0 for t in ticks]
        print(name + " (level, crossings, right share; ours / reference)")
        count = min(len(ticks[0]), len(ticks[1]), 6 * sum(len(p) for p in patterns))
        for t in range(count):
            (c0, l0), (c1, l1) = ticks[0][t], ticks[1][t]
            mark = " <" if abs(l0 / tops[0] - l1 / tops[1]) > 0.05 or abs(c0 - c1) > 2 or \
                abs(pans[0][t] - pans[1][t]) > 0.05 else ""
            print("  %3d  %.2f/%.2f  %3d/%3d  %.2f/%.2f%s" % (t, l0 / tops[0], l1 / tops[1], c0, c1,
                                                            pans[0][t], pans[1][t], mark))
    if not args.keep:
        shutil.rmtree(work)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
