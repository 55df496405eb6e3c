#!/usr/bin/env python3
"""Plays one small 4-channel MOD per effect with the engine and the reference player
and compares them tick by tick.

    effects.py [--build DIR] [--keep DIR] [NAME...]

The modules are written here, with one channel playing a looped square wave (or a
decaying one) under a single effect at speed 6 and tempo 125, so that one tick is
exactly 882 frames at 44,100 Hz. For every tick the script measures the pitch (zero
crossings of the mono sum) and the level (RMS) of both renders and lists the ticks
where they differ: more than two crossings, or more than 15 % in level.
"""
import argparse
import math
import os
import shutil
import struct
import sys
import tempfile
import wave

import check

TICK = 882
PERIODS = {"C-1": 856, "E-1": 678, "C-2": 428, "E-2": 339, "G-2": 285, "A-2": 254, "C-3": 214}


def cell(note=None, instrument=0, effect=0, param=0):
    period = PERIODS[note] if note else 0
    return bytes([(instrument & 0xF0) | (period >> 8), period & 0xFF,
                  ((instrument & 15) << 4) | effect, param])


def idle(n):
    return [cell()] * n


def samples():
    square = bytes([0, 0]) + bytes(([100] * 16 + [156] * 16) * 64)[2:]
    decay = bytes((int(100 * math.exp(-i / 800)) if (i // 16) % 2 == 0
                   else 256 - int(100 * math.exp(-i / 800))) & 0xFF for i in range(8000))
    # (data, loop start, loop length, volume); a loop length of 2 means no loop.
    return [(square, 2, len(square) - 2, 64), (decay, 0, 2, 64)]


def write_mod(path, patterns):
    head = b"effect".ljust(20, b"\0")
    data = b""
    table = samples()
    for i in range(31):
        if i < len(table):
            sample, loop, length, volume = table[i]
            head += b"".ljust(22, b"\0") + struct.pack(">HBBHH", len(sample) // 2, 0, volume,
                                                      loop // 2, length // 2)
            data += sample
        else:
            head += b"".ljust(22, b"\0") + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    orders = list(range(len(patterns))) + [0] * (128 - len(patterns))
    head += bytes([len(patterns), 127]) + bytes(orders) + b"M.K."
    body = b""
    for pattern in patterns:
        rows = pattern + idle(64 - len(pattern))
        for row in rows:
            body += row + cell() * 3
    with open(path, "wb") as f:
        f.write(head + body + data)


def tests():
    ef = 0xE
    return {
        "arpeggio": [[cell("C-2", 1, 0, 0x37)] + [cell(None, 0, 0, 0x37)] * 15],
        "portamento": [[cell("C-2", 1, 1, 4)] + [cell(None, 0, 1, 4)] * 7 +
                       [cell("C-2", 1, 2, 4)] + [cell(None, 0, 2, 4)] * 7],
        "toneporta": [[cell("C-1", 1)] + idle(3) + [cell("C-3", 1, 3, 8)] + [cell(None, 0, 3, 0)] * 11],
        "vibrato": [[cell("C-2", 1, 4, 0x48)] + [cell(None, 0, 4, 0)] * 7 +
                    [cell("C-2", 1, 4, 0x2F)] + [cell(None, 0, 4, 0)] * 7],
        "tremolo": [[cell("C-2", 1, 7, 0x48)] + [cell(None, 0, 7, 0)] * 15],
        "volumeslide": [[cell("C-2", 1, 10, 0x04)] + [cell(None, 0, 10, 0x04)] * 7 +
                        [cell(None, 0, 10, 0x20)] * 8],
        "finevolume": [[cell("C-2", 1, 0xC, 0)] + [cell(None, 0, ef, 0xA4)] * 7 +
                       [cell(None, 0, ef, 0xB2)] * 8],
        "retrigger": [[cell("C-2", 2, ef, 0x93)] + [cell(None, 0, ef, 0x93)] * 7],
        "notecut": [[cell("C-2", 1, ef, 0xC2), cell(), cell("C-2", 1, ef, 0xC0), cell()] * 2],
        "notedelay": [[cell("C-2", 1), cell(), cell("E-2", 1, ef, 0xD3), cell(),
                       cell("G-2", 1, ef, 0xD7), cell()] * 2],
        "patterndelay": [[cell("C-2", 1, 0xC, 8), cell(None, 0, ef, 0xE2), cell(None, 0, ef, 0xA4)] +
                         [cell(None, 0, ef, 0xA2)] * 4 + [cell("C-2", 1, ef, 0xE1)] + idle(8)],
        "patternloop": [[cell("C-2", 1), cell(None, 0, ef, 0x60), cell("E-2", 1),
                         cell("G-2", 1, ef, 0x62), cell("C-3", 1), cell(None, 0, 0xD, 0)]],
        "sampleoffset": [[cell("C-2", 2, 9, 0x08), cell(), cell("C-2", 2, 9, 0x10), cell(),
                          cell("C-2", 2, 9, 0), cell(), cell("C-2", 2, 9, 0x80), cell(None, 0, 0xD, 0)]],
        "speedtempo": [[cell("C-2", 1, 0xF, 3)] + [cell("E-2", 1)] * 7 + [cell("C-2", 1, 0xF, 0x60)] +
                       [cell("G-2", 1)] * 7 + [cell("C-2", 1, 0xF, 0x20)] + [cell("E-2", 1)] * 3 +
                       [cell("C-2", 1, 0xD, 0)]],
        "fineporta": [[cell("C-2", 1, ef, 0x14)] + [cell(None, 0, ef, 0x14)] * 7 +
                      [cell(None, 0, ef, 0x23)] * 8],
        "waveforms": [[cell(None, 0, ef, 0x41), cell("C-2", 1, 4, 0x4C)] + [cell(None, 0, 4, 0)] * 6 +
                      [cell(None, 0, ef, 0x42), cell("C-2", 1, 4, 0x4C)] + [cell(None, 0, 4, 0)] * 6 +
                      [cell(None, 0, ef, 0x74), cell("C-2", 1, 7, 0x4C)] + [cell(None, 0, 7, 0)] * 6],
        "instrument": [[cell("C-2", 1, 0xC, 16), cell(), cell(None, 1), cell(None, 0, 0xC, 8),
                        cell("E-2", 1, 3, 4), cell(None, 0, 0xC, 8), cell(None, 1, 3, 4),
                        cell(None, 0, 0xD, 0)]],
        "finetune": [[cell("C-2", 1, ef, 0x57), cell(), cell("C-2", 1, ef, 0x58), cell(),
                      cell("C-2", 1), cell(None, 0, 0xD, 0)]],
    }


def per_tick(path):
    with wave.open(path, "rb") as w:
        out = []
        while True:
            data = w.readframes(TICK)
            if len(data) < TICK * 4:
                return out
            values = struct.unpack("<%dh" % (TICK * 2), data)
            mono = [values[2 * k] + values[2 * k + 1] for k in range(TICK)]
            crossings = sum(1 for k in range(1, TICK) if (mono[k - 1] < 0) != (mono[k] < 0))
            out.append((crossings, math.sqrt(sum(x * x for x in mono) / TICK)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(check.ROOT, "build", "rel"))
    parser.add_argument("--keep", help="keep the modules and WAV files in this directory")
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    driver = check.build_driver(args.build)
    work = args.keep or tempfile.mkdtemp(prefix="playback_effects_")
    os.makedirs(work, exist_ok=True)
    failed = False
    chosen = {k: v for k, v in tests().items() if not args.names or k in args.names}
    for name, patterns in chosen.items():
        module = os.path.join(work, name + ".mod")
        write_mod(module, patterns)
        rendered = check.render_both(driver, module, work)
        if rendered is None:
            failed = True
            continue
        ours_wav, ref_wav = rendered
        ours, ref = per_tick(ours_wav), per_tick(ref_wav)
        differing = []
        for tick, (a, b) in enumerate(zip(ours, ref)):
            if abs(a[0] - b[0]) > 2 or abs(a[1] - b[1]) > 0.15 * max(a[1], b[1], 1.0):
                differing.append("r%d.%d" % (tick // 6, tick % 6))
        print("%-13s ticks %4d/%-4d differing %3d  %s" % (name, len(ours), len(ref), len(differing),
                                                        " ".join(differing[:8])))
    if not args.keep:
        shutil.rmtree(work)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
