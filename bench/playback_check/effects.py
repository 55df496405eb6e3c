#!/usr/bin/env python3
"""Plays one small song per effect with the engine and the reference player and
compares them tick by tick.

    effects.py [--build DIR] [--keep DIR] [--skip FRAMES] [NAME...]

The songs are written here: 4-channel MODs, and XM, IT and S3M songs
(tracker_songs.py) for the commands of those formats, each with one channel playing
a looped square wave (or a decaying one) under a single command at speed 6 and tempo
125, so that one tick is exactly 882 frames at 44,100 Hz. For every tick the script
measures the pitch (zero crossings of the mono sum), the level (RMS) and the pan
(the right channel's share of the level, 0..64, for the XM, IT and S3M songs) of
both renders and lists the ticks where they differ: more than two crossings, more
than 15 % in level, or more than 3 in pan. Level and pan leave out each tick's first
64 frames, over which the reference ramps volume and pan, or as many as --skip says:
a tremolo's steps it ramps over most of the tick (--skip 660 measures the last quarter).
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
import tracker_songs as ts

TICK = 882
RAMP = 64  # frames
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


def xm_cell(note=None, instrument=0, command=0, param=0):
    return ts.cell(note, instrument, None, command, param)


def tracker_tests():
    """name: (writer, extension, patterns, options) for the XM, IT and S3M commands."""
    c = ts.cell
    q = [[c(60, 1, None, "Q", 0x04)], [c(None, 0, None, "Q", 0x04)], [c(None, 0, None, "Q", 0xA4)],
         [c(60, 1, None, "Q", 0x04)], [c(None, 0, None, "Q", 0)], [c()]]
    tremor = [[c(60, 1, None, "I", 0x21)], [c(None, 0, None, "I", 0x21)], [c(None, 0, None, "I", 0)],
              [c(60, 1, None, "I", 0x12)], [c(None, 0, None, "I", 0x03)], [c()]]
    s3m = lambda rows: [[c(0x50 if cell[0] == 60 else cell[0], *cell[1:]) for cell in row] for row in rows]
    vibrato = [[c(72, 1, None, "H", 0x48)], [c(None, 0, None, "H", 0)], [c(None, 0, None, "S", 0x32)],
               [c(72, 1, None, "H", 0x8C)], [c(None, 0, None, "H", 0)]]
    # A ramp of 204,800 values: the level heard says where an offset started.
    ramp_length = 3 * 65536 + 8192
    ramp = bytes(((4 + 120 * i // ramp_length) * (1 if (i // 16) % 2 == 0 else -1)) & 0xFF
                 for i in range(ramp_length))
    xm_tremor = lambda command, param: [[xm_cell(61, 1, 29, 0x13)], [xm_cell(None, 0, 29, 0)],
                                        [xm_cell(None, 0, command, param)], [xm_cell(None, 0, 29, 0x31)], [xm_cell()]]
    tremolo = [[c(60, 1, None, "R", 0x48)]] + [[c(None, 0, None, "R", 0)]] * 15
    # Commands between those that recall a parameter: each recalls its own memory.
    volume_memory = [[c(60, 1, 64, "D", 0x02)], [c(None, 0, None, "X", 0x80)], [c(None, 0, None, "D", 0)],
                     [c(None, 0, None, "X", 0x80)], [c(None, 0, None, "K", 0)], [c(None, 0, None, "X", 0x80)],
                     [c(None, 0, None, "L", 0)], [c(None, 0, None, "A", 0)], [c()]]
    pitch_memory = [[c(60, 1, None, "F", 0x08)], [c(None, 0, None, "D", 0x01)], [c(None, 0, None, "F", 0)],
                    [c(None, 0, None, "X", 0x80)], [c(None, 0, None, "E", 0)], [c(72, 1, None, "G", 0)],
                    [c(None, 0, None, "G", 0)], [c()]]
    return {
        "xm-tremolo": (ts.write_xm, "xm", [[xm_cell(61, 1, 7, 0x48)]] + [[xm_cell(None, 0, 7, 0)]] * 15, {}),
        "it-tremolo": (ts.write_it, "it", tremolo, {}),
        "s3m-tremolo": (ts.write_s3m, "s3m", s3m(tremolo), {}),
        "xm-retrigger": (ts.write_xm, "xm", [[xm_cell(61, 1, 27, 0x04)], [xm_cell(None, 0, 27, 0x04)],
                                             [xm_cell(None, 0, 27, 0xA4)], [xm_cell(61, 1, 27, 0x04)],
                                             [xm_cell(None, 0, 27, 0)], [xm_cell()]], {"decay": True}),
        "xm-retrigger-volume": (ts.write_xm, "xm", [[xm_cell(61, 1, 27, 0x52)], [xm_cell(None, 0, 27, 0x02)],
                                                    [xm_cell(None, 0, 27, 0)], [xm_cell(None, 0, 27, 0xD0)]], {}),
        "xm-tremor": (ts.write_xm, "xm", [[xm_cell(61, 1, 29, 0x21)], [xm_cell(None, 0, 29, 0x21)],
                                          [xm_cell(None, 0, 29, 0)], [xm_cell(61, 1, 29, 0x12)],
                                          [xm_cell(None, 0, 29, 0x03)]], {}),
        "xm-extrafine": (ts.write_xm, "xm", [[xm_cell(61, 1, 33, 0x1F)] + [xm_cell(None, 0, 33, 0x10)] * 7 +
                                             [xm_cell(None, 0, 33, 0x2F)] * 4 + [xm_cell(None, 0, 33, 0x20)] * 4],
                         {}),
        "xm-panslide": (ts.write_xm, "xm", [[xm_cell(61, 1, 25, 0x30)] + [xm_cell(None, 0, 25, 0)] * 5 +
                                            [xm_cell(None, 0, 25, 0x01)] * 4 + [xm_cell(None, 0, 25, 0xF0)] * 4],
                        {}),
        "xm-envelopepos": (ts.write_xm, "xm", [[xm_cell(61, 1)], [xm_cell()], [xm_cell(None, 0, 21, 0x08)],
                                               [xm_cell()], [xm_cell(None, 0, 21, 0x30)], [xm_cell()],
                                               [xm_cell(None, 0, 21, 0)], [xm_cell()]],
                           {"envelope": [(0, 64), (32, 16), (64, 64), (100, 0)], "sustain": 3}),
        "it-retrigger": (ts.write_it, "it", q, {"decay": True}),
        "s3m-retrigger": (ts.write_s3m, "s3m", s3m(q), {"decay": True}),
        "it-tremor": (ts.write_it, "it", tremor, {}),
        "s3m-tremor": (ts.write_s3m, "s3m", s3m(tremor), {}),
        "it-panslide": (ts.write_it, "it", [[c(60, 1, None, "P", 0x02)], [c(None, 0, None, "P", 0)],
                                            [c(None, 0, None, "P", 0xF4)], [c(None, 0, None, "P", 0x4F)],
                                            [c(None, 0, None, "P", 0)], [c()]], {}),
        "it-panbrello": (ts.write_it, "it", [[c(60, 1, None, "Y", 0x48)] + [c(None, 0, None, "Y", 0)] * 11 +
                                             [c(None, 0, None, "S", 0x51), c()] + [c(None, 0, None, "Y", 0x8F)] * 4],
                         {}),
        "it-surround": (ts.write_it, "it", [[c(60, 1)], [c(None, 0, None, "S", 0x91)], [c()],
                                            [c(None, 0, None, "S", 0x90)], [c()]], {}),
        "it-vibrato": (ts.write_it, "it", vibrato, {}),
        "it-vibrato-old": (ts.write_it, "it", vibrato, {"flags": 0x10}),
        "it-finevibrato": (ts.write_it, "it", [[c(72, 1, None, "U", 0x4F)], [c(None, 0, None, "U", 0)],
                                               [c(None, 0, None, "H", 0)], [c(72, 1, None, "U", 0x8C)]], {}),
        "it-finevibrato-old": (ts.write_it, "it", [[c(72, 1, None, "U", 0x4F)], [c(None, 0, None, "U", 0)],
                                                   [c(None, 0, None, "H", 0)], [c(72, 1, None, "U", 0x8C)]],
                               {"flags": 0x10}),
        "it-finedelay": (ts.write_it, "it", [[c(60, 1, 64, "D", 0x04), c(None, 0, None, "S", 0x63)], [c(64, 1)],
                                             [c(60, 1, None, "S", 0x62), c(None, 0, None, "S", 0xE1)],
                                             [c(64, 1, None, "S", 0xD7), c(None, 0, None, "S", 0x63)], [c(60, 1)]],
                         {}),
        "it-highoffset": (ts.write_it, "it", [[c(60, 1, None, "S", 0xA1)], [c(60, 1, None, "O", 0x10)],
                                              [c(None, 0, None, "S", 0xA2)], [c(60, 1, None, "O", 0)],
                                              [c(60, 1)], [c(None, 0, None, "S", 0xA4)], [c(60, 1, None, "O", 0)]],
                          {"data": ramp}),
        "s3m-finetune": (ts.write_s3m, "s3m", [[c(0x50, 1)], [c(None, 0, None, "S", 0x2F)], [c(0x50, 1, None, "S", 0x20)],
                                               [c(None, 0, None, "E", 0x08)], [c(None, 0, None, "S", 0x28)], [c(0x50, 1)]],
                         {}),
        "it-memory-volume": (ts.write_it, "it", volume_memory, {}),
        "it-memory-pitch": (ts.write_it, "it", pitch_memory, {}),
        "it-memory-pitch-g": (ts.write_it, "it", pitch_memory, {"flags": 0x20}),
        "s3m-octave8": (ts.write_s3m, "s3m", [[c(n, 1)] for n in (0x80, 0x85, 0x8B, 0x90, 0x9B, 0x40)], {}),
        "xm-tremor-set": (ts.write_xm, "xm", xm_tremor(12, 0x20), {}),
        "xm-tremor-slide": (ts.write_xm, "xm", xm_tremor(10, 0x04), {}),
    }


def write_test(test, path):
    writer, _, patterns, options = test
    writer(path, [patterns], **options)


def per_tick(path, skip=RAMP):
    """Each tick's crossings, mono level, pan, summed level and whether one channel
    plays the other inverted (surround); all but the crossings leave out the tick's
    first frames, over which the reference ramps volume and pan."""
    with wave.open(path, "rb") as w:
        out = []
        while True:
            data = w.readframes(TICK)
            if len(data) < TICK * 4:
                return out
            values = struct.unpack("<%dh" % (TICK * 2), data)
            mono = [values[2 * k] + values[2 * k + 1] for k in range(TICK)]
            crossings = sum(1 for k in range(1, TICK) if (mono[k - 1] < 0) != (mono[k] < 0))
            steady = range(skip, TICK)
            level = math.sqrt(sum(mono[k] ** 2 for k in steady) / len(steady))
            left = math.sqrt(sum(values[2 * k] ** 2 for k in steady) / len(steady))
            right = math.sqrt(sum(values[2 * k + 1] ** 2 for k in steady) / len(steady))
            pan = 64 * right / (left + right) if left + right > 0 else 32
            inverted = sum(values[2 * k] * values[2 * k + 1] for k in steady) < 0
            out.append((crossings, level, pan, left + right, inverted))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(check.ROOT, "build", "rel"))
    parser.add_argument("--keep", help="keep the modules and WAV files in this directory")
    parser.add_argument("--skip", type=int, default=RAMP,
                        help="frames of each tick left out of level and pan (default %(default)s); "
                             "the reference ramps some volume changes, a tremolo's, over most of a tick")
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    driver = check.build_driver(args.build)
    work = args.keep or tempfile.mkdtemp(prefix="playback_effects_")
    os.makedirs(work, exist_ok=True)
    failed = False
    songs = {k: (None, "mod", v, {}) for k, v in tests().items()}
    songs.update(tracker_tests())
    chosen = {k: v for k, v in songs.items() if not args.names or k in args.names}
    for name, test in chosen.items():
        module = os.path.join(work, name + "." + test[1])
        if test[0] is None:
            write_mod(module, test[2])
        else:
            write_test(test, module)
        rendered = check.render_both(driver, module, work)
        if rendered is None:
            failed = True
            continue
        ours_wav, ref_wav = rendered
        ours, ref = per_tick(ours_wav, args.skip), per_tick(ref_wav, args.skip)
        differing = []
        # The songs of the tracker formats mix at other gains in the two players:
        # their levels are compared after bringing the first ticks together, and
        # their pans where both are heard.
        pans = test[0] is not None
        scale = ref[0][1] / ours[0][1] if pans and ours and ref and ours[0][1] > 0 else 1.0
        for tick, (a, b) in enumerate(zip(ours, ref)):
            level = a[1] * scale
            audible = min(a[3] * scale, b[3]) > 0.05 * ref[0][3]
            # A surround voice's mono sum is what its two channels leave of each other.
            mono = not (a[4] and b[4])
            if ((mono and (abs(a[0] - b[0]) > 2 or abs(level - b[1]) > 0.15 * max(level, b[1], 1.0))) or
                    (pans and audible and (abs(a[2] - b[2]) > 3 or a[4] != b[4]))):
                differing.append("r%d.%d" % (tick // 6, tick % 6))
        print("%-19s ticks %4d/%-4d differing %3d  %s" % (name, len(ours), len(ref), len(differing),
                                                        " ".join(differing[:8])))
    if not args.keep:
        shutil.rmtree(work)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
