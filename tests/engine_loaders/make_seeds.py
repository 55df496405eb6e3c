#!/usr/bin/env python3
"""Writes tiny S3M, XM and IT modules for the module fuzz target into a folder
(default: the module fuzz target's seed folder). Each one reaches the loader's deeper paths:
samples, instruments, envelopes, packed patterns, IT's compressed samples, new-note
actions, past-note commands, instrument pans and random variations, every kind of
volume-column command beside an effect (values beyond the commands too), the fine
vibrato, fine pattern delays, high offsets and finetunes at their extremes, envelopes of
all their points with loops and sustain loops, sample sustain loops and auto-vibrato.

  make_seeds.py [FOLDER] [--tesselplay PATH]

With a tesselplay, the seeds that hold the tracker profile's fields are also saved as
AM files by it, so that the AM reader's side chunks have seeds of their own."""
import os
import struct
import subprocess
import sys


def pad(data, unit):
    return data + bytes(-len(data) % unit)


def s3m(command=lambda r: (4 + r % 20, r)):
    head = bytearray(96)
    head[0:9] = b"s3m seed\0"
    head[28], head[29] = 0x1A, 16
    struct.pack_into("<HHHHHH", head, 32, 3, 2, 1, 0x10, 0x1320, 2)
    head[44:48] = b"SCRM"
    head[48:54] = bytes([64, 6, 125, 0xB0, 0, 0xFC])
    head[64:96] = bytes([0, 8, 1, 9] + [255] * 28)
    orders = bytes([0, 254, 0])
    body = bytearray(head + orders + bytes(2 * 3) + bytes([0x20 | c for c in range(4)] + [0] * 28))
    pointers = 96 + len(orders)
    rows = bytearray()
    for r in range(64):
        if r % 4 == 0:
            rows += bytes([0xE0 | (r // 4 % 4), 0x40 + r % 12, 1 + r % 2, 40, *command(r)])
        rows += b"\0"
    for i in range(2):
        body = pad(body, 16)
        struct.pack_into("<H", body, pointers + 2 * i, len(body) // 16)
        header = bytearray(80)
        header[0] = 1
        struct.pack_into("<IIIBxxB", header, 16, 32, 4, 30, 48, 1 | (4 if i else 0))
        struct.pack_into("<I", header, 32, 8363)
        header[76:80] = b"SCRS"
        at = len(body)
        body += header
        body = pad(body, 16)
        struct.pack_into("<H", body, at + 14, len(body) // 16)
        body += bytes((k * 9) & 0xFF for k in range(32 * (2 if i else 1)))
    body = pad(body, 16)
    struct.pack_into("<H", body, pointers + 4, len(body) // 16)
    body += struct.pack("<H", len(rows) + 2) + rows
    return bytes(body)


def xm(volume=lambda r: 0x10 + r * 3, points=6, vibrato=(0, 0, 0, 0)):
    head = bytearray(336)
    head[0:17] = b"Extended Module: "
    head[17:25] = b"xm seed\0"
    head[37] = 0x1A
    struct.pack_into("<HIHHHHHHHH", head, 58, 0x0104, 276, 2, 0, 4, 1, 1, 1, 6, 125)
    head[80:82] = bytes([0, 0])
    packed = bytearray()
    for r in range(16):
        packed += bytes([0x9F, 1 + r * 5 % 96, 1, volume(r), r % 16, r * 7 & 0xFF])
        packed += bytes([0x80, 0x80, 0x83, 97, 1])
    pattern = struct.pack("<IBHH", 9, 0, 16, len(packed)) + packed
    inst = bytearray(263)
    struct.pack_into("<I", inst, 0, 263)
    inst[4:8] = b"inst"
    struct.pack_into("<HI", inst, 27, 2, 40)
    inst[33:129] = bytes(k % 2 for k in range(96))
    for k in range(points):
        struct.pack_into("<HH", inst, 129 + 4 * k, 8 * k, (64 - 10 * k) if points == 6 else (64 - 5 * k) * (k % 3 != 1))
        struct.pack_into("<HH", inst, 177 + 4 * k, 8 * k, 32 if points == 6 else (k * 11) % 65)
    if points == 6:
        inst[225:235] = bytes([6, 6, 2, 1, 4, 2, 0, 5, 7, 3])
    else:
        # Loops over the last points; the pan's loop ends before it starts.
        inst[225:235] = bytes([points, points, points - 3, 4, points - 1, 7, points - 2, 3, 7, 7])
    # Auto-vibrato: waveform, sweep, depth, rate.
    inst[235:239] = bytes(vibrato)
    struct.pack_into("<H", inst, 239, 256)
    samples = b""
    data = b""
    for s, kind in enumerate((0x01, 0x12)):
        length = 64
        samples += struct.pack("<IIIBbBBbB", length, 8, 32, 48, -16 * s, kind, 128, 12 * s, 0)
        samples += b"sample".ljust(22, b"\0")
        data += bytes((3 + s) & 0xFF for _ in range(length))
    return bytes(head) + pattern + bytes(inst) + samples + data


def bits(fields):
    out, acc, n = bytearray(), 0, 0
    for value, count in fields:
        acc |= (value & ((1 << count) - 1)) << n
        n += count
        while n >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            n -= 8
    if n:
        out.append(acc)
    return bytes(out)


IT_COLUMN = [64, 68, 77, 90, 100, 108, 118, 125, 160, 196, 193, 207, 212, 213, 255, 0]


# U, S6x, SAx, O and H with the values at their ends.
IT_COMMANDS = ((21, 0x4F), (19, 0x6F), (19, 0xAF), (15, 0xFF), (8, 0x8F), (19, 0x60), (21, 0), (19, 0xA0))


def it_envelope(inst, base, values, flags, count, loops):
    """An IT envelope of `count` points (the file holds 25) at `base`."""
    inst[base:base + 6] = bytes([flags, count] + list(loops))
    for k in range(25):
        struct.pack_into("<BH", inst, base + 6 + 3 * k, values(k) & 0xFF, 3 * k + (k % 4 == 3))


def it(instrument_mode, actions=False, column=lambda r: 32 + r, filters=False, old_effects=False, envelopes=False):
    samples = 3
    instruments = 2 if instrument_mode else 0
    head = bytearray(192)
    head[0:4] = b"IMPM"
    head[4:11] = b"it seed"
    struct.pack_into("<HHHHHHH", head, 32, 3, instruments, samples, 1, 0x0214, 0x0214,
                     (0x0D if instrument_mode else 0x09) | (0x10 if old_effects else 0))
    # Mixing volume 0 (played at the default) in the filter seed.
    head[48:52] = bytes([128, 0 if filters else 48, 6, 125])
    head[64:96] = bytes([32, 0, 64, 100] + [32] * 28)
    if envelopes:
        # Channel volumes: the first below full, so that the song keeps them.
        head[128:192] = bytes([40] + [64] * 63)
    body = bytearray(head + bytes([0, 254, 255]))
    tables = len(body)
    body += bytes(4 * (instruments + samples + 1))
    for i in range(instruments):
        struct.pack_into("<I", body, tables + 4 * i, len(body))
        inst = bytearray(554)
        inst[0:4] = b"IMPI"
        struct.pack_into("<H", inst, 20, 32)
        if actions:
            # New-note action, duplicate check and action; the second
            # instrument's are past the values the format defines.
            inst[17:20] = bytes([1, 2, 2] if i == 0 else [4, 7, 9])
            # Pitch-pan separation and centre, pan, random volume and pan.
            inst[22:24] = bytes([0xF8, 60] if i == 0 else [0x7F, 200])
            inst[25:28] = bytes([20, 30, 10] if i == 0 else [0x50, 200, 99])
        for n in range(120):
            inst[64 + 2 * n] = n
            inst[65 + 2 * n] = 1 + (n // 40 + i) % samples
        if filters:
            # Initial cutoff and resonance (the second instrument's without
            # bit 7), and the pitch envelope as a filter envelope.
            inst[58:60] = bytes([0x80 | 40, 0x80 | 127] if i == 0 else [127, 5])
            inst[468:474] = bytes([0x83, 4, 0, 3, 0, 0])
            for k in range(4):
                struct.pack_into("<bH", inst, 474 + 3 * k, (-32, 32, 0, -8)[k], 5 * k)
        if envelopes:
            # All 25 points with loops and sustain loops (carried by the first
            # instrument); the second's counts and indexes are past the table,
            # its pitch envelope a filter one.
            struct.pack_into("<H", inst, 20, 200)
            inst[24] = 128 if i == 0 else 90  # the instrument's global volume
            first = i == 0
            it_envelope(inst, 304, lambda k: 64 - 2 * k if k % 5 else 0, 0x0F if first else 0x07,
                        25 if first else 30, (20, 24, 3, 6) if first else (26, 2, 9, 40))
            it_envelope(inst, 386, lambda k: k * 5 - 32, 0x07, 25 if first else 2,
                        (0, 24, 12, 12) if first else (1, 0, 1, 3))
            it_envelope(inst, 468, lambda k: (k * 7) % 64 - 32, 0x07 if first else 0x87, 25 if first else 12,
                        (10, 20, 5, 8) if first else (0, 11, 11, 11))
        else:
            for env, base in ((0, 304), (1, 386)):
                inst[base:base + 6] = bytes([0x07, 5, 1, 3, 2, 2])
                for k in range(5):
                    value = (64 - 12 * k) if env == 0 else (k * 8 - 16) & 0xFF
                    struct.pack_into("<BH", inst, base + 6 + 3 * k, value, 6 * k)
        body += inst
    headers = []
    for s in range(samples):
        struct.pack_into("<I", body, tables + 4 * (instruments + s), len(body))
        headers.append(len(body))
        header = bytearray(80)
        header[0:4] = b"IMPS"
        flags = (0x01, 0x09, 0x0B)[s] | (0x10 if s != 1 else 0x50)
        header[18], header[19] = flags, 64
        header[46], header[47] = 0x05 if s == 2 else 0x01, 0x80 | 32
        struct.pack_into("<IIII", header, 48, 32, 4, 28, 8363)
        if envelopes:
            # Sustain loops (the last ping-pong, one past the values), global
            # volume and auto-vibrato: speed, depth, rate, waveform.
            header[17] = (64, 30, 99)[s]
            header[18] |= (0x20, 0xA0, 0xA0)[s]
            struct.pack_into("<II", header, 64, *((2, 12), (8, 30), (20, 90))[s])
            header[76:80] = bytes(((8, 12, 40, 0), (64, 90, 0, 1), (255, 40, 200, 7))[s])
        body += header
    plain = bytes((k * 8) & 0xFF for k in range(32))
    eight = bits([(5, 9), (0x106, 9)] + [(k % 5, 7) for k in range(31)])
    wide = bits([(1000, 17), (0x10004, 17)] + [(k % 7, 5) for k in range(31)])
    for header, data in zip(headers, (plain, struct.pack("<H", len(eight)) + eight,
                                      struct.pack("<H", len(wide)) + wide)):
        struct.pack_into("<I", body, header + 72, len(body))
        body += data
    struct.pack_into("<I", body, tables + 4 * (instruments + samples), len(body))
    packed = bytearray()
    for r in range(32):
        if envelopes:
            # Notes of both instruments, each held a while, then released: a
            # note-off, a fade, a cut; filter macros and past-note commands
            # between, and volume-column commands beside.
            note = (48 + r, 255, 246, 60 - r, 254, 72, 255, 30)[r % 8]
            command = ((19, 0x71 + r % 12), (26, 0x10 + 8 * r), (26, 0x80 + r % 16), (19, 0xF0))[r % 4]
            packed += bytes([0x81, 0x0F, note, 1 + r // 8 % 2, IT_COLUMN[r % 16]]) + bytes(command)
            packed += bytes([0x82, 0x07, 50 + r % 5, 2 - r // 4 % 2, 64 - r])
        elif filters:
            # Cutoffs, resonances, empty macros and macro choices (Z, S Fx).
            packed += bytes([0x81, 0x0B, 40 + r, 1 + r % 2, 26, (0x00, 0x7F, 0x8F, 0x80, 0x9A, 0xFF, 0x40, 0x85)[r % 8]])
            packed += bytes([0x82, 0x08, 19, 0xF0 + r % 3])
        elif actions:
            # A note on every row of both channels, past-note commands between.
            packed += bytes([0x81, 0x0B, 40 + r, 1 + r % 2, 19, 0x70 + r % 16])
            packed += bytes([0x82, 0x03, 50 + r % 3, 2 - r % 2])
        elif old_effects:
            packed += bytes([0x81, 0x0B, 48 + r % 12, 1 + r % 2, *IT_COMMANDS[r % len(IT_COMMANDS)]])
        elif r % 2 == 0:
            packed += bytes([0x81, 0x0F, 48 + r, 1 + r % 2, column(r), 4 + r % 20, r])
            packed += bytes([0x82, 0xF0 if r else 0x0F] + ([] if r else [60, 1, 40, 8, 0x44]))
        packed += b"\0"
    body += struct.pack("<HHI", len(packed), 32, 0) + packed
    return bytes(body)


def main():
    args = sys.argv[1:]
    player = None
    if "--tesselplay" in args:
        at = args.index("--tesselplay")
        player = args[at + 1]
        del args[at:at + 2]
    folder = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fuzz", "seeds", "fuzz_load_module")
    os.makedirs(folder, exist_ok=True)
    seeds = (("tiny.s3m", s3m()), ("tiny.xm", xm()), ("instruments.it", it(True)),
             ("samples.it", it(False)), ("actions.it", it(True, actions=True)),
             # Each high nibble once, with a low nibble that moves.
             ("volume_column.xm", xm(lambda r: r * 16 + r * 7 % 16)),
             ("volume_column.it", it(False, column=lambda r: IT_COLUMN[r // 2])),
             ("filters.it", it(True, filters=True)),
             ("old_effects.it", it(False, old_effects=True)),
             ("finetune.s3m", s3m(lambda r: (19, 0x20 + r % 16))),
             ("tracker.it", it(True, actions=True, filters=True, envelopes=True)),
             ("envelopes.xm", xm(lambda r: r * 16 + r * 5 % 16, points=12, vibrato=(1, 8, 15, 40))))
    for name, data in seeds:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    if player:
        for name in ("actions.it", "filters.it", "tracker.it", "envelopes.xm"):
            source = os.path.join(folder, name)
            subprocess.run([player, "--quiet", "--profile", "tracker", "--save-am",
                            os.path.splitext(source)[0] + ".am", source], check=True)


if __name__ == "__main__":
    main()
