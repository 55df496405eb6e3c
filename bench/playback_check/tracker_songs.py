"""Small one-sample XM, IT and S3M songs written here for effects.py: two channels,
one looped square wave, speed 6 and tempo 125. A row is a list of cells, one per
channel; a cell is (note, instrument, volume, command, parameter), note and volume
None when absent, command a letter ('' none) or, for XM, a number."""
import struct

import math

SQUARE = bytes(([40] * 16 + [216] * 16) * 64)  # signed 8-bit, 2,048 values, looped
# A square wave dying away over 8,000 values, not looped: each retrigger is heard.
DECAY = bytes(int(100 * math.exp(-i / 800)) if (i // 16) % 2 == 0 else
              (256 - int(100 * math.exp(-i / 800))) & 0xFF for i in range(8000))


def _sample(decay):
    """The sample's signed values and whether they loop."""
    return (DECAY, False) if decay else (SQUARE, True)
CHANNELS = 2


def cell(note=None, instrument=0, volume=None, command="", param=0):
    return (note, instrument, volume, command, param)


def _rows(pattern, rows):
    blank = [cell()] * CHANNELS
    out = [list(r) + [cell()] * (CHANNELS - len(r)) for r in pattern]
    return out + [blank] * (rows - len(out))


def _xm_command(command):
    if isinstance(command, int):
        return command
    return 0 if command == "" else int(command, 36)


def write_xm(path, patterns, linear=True, decay=False, envelope=None, sustain=None):
    """envelope: the volume envelope's (tick, value) points; sustain: its sustain point."""
    data_values, looped = _sample(decay)
    head = b"Extended Module: " + b"effect".ljust(20, b"\0") + b"\x1a" + b"tessel".ljust(20, b"\0")
    head += struct.pack("<H", 0x0104)
    orders = list(range(len(patterns)))
    head += struct.pack("<IHHHHHHHH", 276, len(orders), 0, CHANNELS, len(patterns), 1,
                        1 if linear else 0, 6, 125)
    head += bytes(orders).ljust(256, b"\0")
    for pattern in patterns:
        data = b""
        for row in _rows(pattern, 64):
            for note, instrument, volume, command, param in row:
                # XM notes: 1 = C-0, 49 = C-4; the writer takes note numbers as they are.
                data += bytes([note or 0, instrument, 0 if volume is None else 0x10 + volume,
                               _xm_command(command), param])
        head += struct.pack("<IBHH", 9, 0, 64, len(data)) + data
    # Instrument: the 263-byte header, one sample header, the delta-coded data.
    instrument = struct.pack("<I", 263) + b"square".ljust(22, b"\0") + b"\0" + struct.pack("<HI", 1, 40)
    points = envelope or []
    volume_points = b"".join(struct.pack("<HH", t, v) for t, v in points).ljust(48, b"\0")
    # A pan envelope swinging from left to right over the same ticks shows where it stands.
    pan_points = b"".join(struct.pack("<HH", t, 64 * k // max(1, len(points) - 1))
                          for k, (t, v) in enumerate(points)).ljust(48, b"\0")
    kinds = (1 | (2 if sustain is not None else 0)) if points else 0
    instrument += bytes(96) + volume_points + pan_points
    instrument += bytes([len(points), len(points), sustain or 0, 0, 0, 0, 0, 0, kinds, 1 if points else 0,
                         0, 0, 0, 0]) + struct.pack("<H", 0) + bytes(22)
    delta, last = bytearray(), 0
    for v in data_values:
        delta.append((v - last) & 0xFF)
        last = v
    sample = struct.pack("<IIIBbBBbB", len(data_values), 0, len(data_values) if looped else 0, 64, 0,
                         1 if looped else 0, 128, 0, 0)
    sample += b"".ljust(22, b"\0")
    with open(path, "wb") as f:
        f.write(head + instrument + sample + bytes(delta))


def _it_pack(pattern):
    data = b""
    for row in _rows(pattern, 64):
        for c, (note, instrument, volume, command, param) in enumerate(row):
            mask, body = 0, b""
            if note is not None:
                mask |= 1
                body += bytes([note])
            if instrument:
                mask |= 2
                body += bytes([instrument])
            if volume is not None:
                mask |= 4
                body += bytes([volume])
            if command:
                mask |= 8
                body += bytes([ord(command) - 64, param])
            if mask:
                data += bytes([(c + 1) | 0x80, mask]) + body
        data += b"\0"
    return data


def _it_instrument(envelope, sustain, action, fadeout):
    """One instrument over sample 1: its volume envelope's (tick, value) points, the
    sustain point, the new-note action and the fadeout."""
    out = b"IMPI" + bytes(13) + bytes([action, 0, 0]) + struct.pack("<H", fadeout)
    out += bytes([0, 60, 128, 32 | 0x80, 0, 0]) + bytes(4) + b"square".ljust(26, b"\0")
    out += bytes([0, 0, 0, 0]) + bytes(2)
    out += b"".join(bytes([n, 1]) for n in range(120))
    flags = (1 | (4 if sustain is not None else 0)) if envelope else 0
    nodes = b"".join(struct.pack("<bH", v, t) for t, v in envelope)
    out += bytes([flags, len(envelope), 0, 0, sustain or 0, sustain or 0]) + nodes.ljust(75, b"\0") + b"\0"
    out += bytes(82) * 2
    return out.ljust(554, b"\0")


def write_it(path, patterns, linear=True, decay=False, flags=0, data=None, envelope=None, sustain=None,
             action=0, fadeout=0):
    """flags: header flags beside stereo and linear slides (0x10 old effects);
    data: the sample's signed values, played unlooped, in place of the square wave;
    envelope: when given, the song plays in instrument mode through one
    instrument with this volume envelope (see _it_instrument)."""
    data_values, looped = (data, False) if data is not None else _sample(decay)
    orders = list(range(len(patterns))) + [255]
    instruments = [] if envelope is None else [_it_instrument(envelope, sustain, action, fadeout)]
    header = b"IMPM" + b"effect".ljust(26, b"\0") + struct.pack("<H", 0x1004)
    header += struct.pack("<HHHHHHHH", len(orders), len(instruments), 1, len(patterns), 0x0214, 0x0214,
                          1 | (8 if linear else 0) | (4 if instruments else 0) | flags, 0)
    header += bytes([128, 48, 6, 125, 128, 0]) + struct.pack("<HII", 0, 0, 0)
    header += bytes([32] * 64) + bytes([64] * 64)
    table_end = len(header) + len(orders) + 4 * len(instruments) + 4 + 4 * len(patterns)
    instrument_at = table_end
    sample_at = instrument_at + 554 * len(instruments)
    data_at = sample_at + 80
    pattern_at = data_at + len(data_values)
    packed = [_it_pack(p) for p in patterns]
    offsets, at = [], pattern_at
    for p in packed:
        offsets.append(at)
        at += 8 + len(p)
    out = header + bytes(orders)
    out += b"".join(struct.pack("<I", instrument_at + 554 * k) for k in range(len(instruments)))
    out += struct.pack("<I", sample_at)
    out += b"".join(struct.pack("<I", o) for o in offsets) + b"".join(instruments)
    out += b"IMPS" + bytes(12) + bytes([0, 64, 0x11 if looped else 0x01, 64]) + b"square".ljust(26, b"\0")
    out += bytes([1, 32]) + struct.pack("<IIIIIII", len(data_values), 0, len(data_values), 8363, 0, 0,
                                        data_at)
    out += bytes(4) + data_values
    for p in packed:
        out += struct.pack("<HH", len(p), 64) + bytes(4) + p
    with open(path, "wb") as f:
        f.write(out)


def _s3m_pack(pattern):
    data = b""
    for row in _rows(pattern, 64):
        for c, (note, instrument, volume, command, param) in enumerate(row):
            flag, body = c, b""
            if note is not None or instrument:
                flag |= 0x20
                body += bytes([255 if note is None else note, instrument])
            if volume is not None:
                flag |= 0x40
                body += bytes([volume])
            if command:
                flag |= 0x80
                body += bytes([ord(command) - 64, param])
            if flag & 0xE0:
                data += bytes([flag]) + body
        data += b"\0"
    return struct.pack("<H", len(data) + 2) + data


def write_s3m(path, patterns, decay=False):
    data_values, looped = _sample(decay)
    orders = list(range(len(patterns))) + [255]
    if len(orders) % 2:
        orders.append(255)
    header = b"effect".ljust(28, b"\0") + bytes([0x1A, 16, 0, 0])
    header += struct.pack("<HHHHHH", len(orders), 1, len(patterns), 0, 0x1320, 2) + b"SCRM"
    header += bytes([64, 6, 125, 0x80 | 48, 0, 0]) + bytes(8) + struct.pack("<H", 0)
    header += bytes([0, 8] + [255] * 30)

    def para(n):
        return (n + 15) // 16

    at = len(header) + len(orders) + 2 + 2 * len(patterns)
    instrument_at = para(at)
    data_at = instrument_at + para(80)
    packed = [_s3m_pack(p) for p in patterns]
    pattern_at, at = [], (data_at + para(len(data_values))) * 16
    for p in packed:
        pattern_at.append(at // 16)
        at += para(len(p)) * 16
    out = header + bytes(orders) + struct.pack("<H", instrument_at)
    out += b"".join(struct.pack("<H", p) for p in pattern_at)
    out = out.ljust(instrument_at * 16, b"\0")
    unsigned = bytes((v + 128) & 0xFF for v in data_values)
    out += bytes([1]) + bytes(12) + bytes([0]) + struct.pack("<HIII", data_at, len(data_values), 0,
                                                             len(data_values))
    out += bytes([64, 0, 0, 1 if looped else 0]) + struct.pack("<I", 8363) + bytes(12) + b"square".ljust(28, b"\0")
    out += b"SCRS"
    out = out.ljust(data_at * 16, b"\0") + unsigned
    for start, p in zip(pattern_at, packed):
        out = out.ljust(start * 16, b"\0") + p
    with open(path, "wb") as f:
        f.write(out)
