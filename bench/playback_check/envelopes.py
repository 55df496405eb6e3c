#!/usr/bin/env python3
"""Plays small one-channel XMs with volume envelopes, sustain, loops, key-off and
fadeout, and ITs with sustain, key-off, fade and new-note actions (at a note delay too), with the engine and the reference player, and prints both levels per tick.

    envelopes.py [--build DIR] [--keep DIR] [NAME...]

Every module plays a looped square wave at speed 6 and BPM 125 (882 frames a tick
at 44,100 Hz). Printed per tick: the RMS of the mono sum as a fraction of the
render's loudest tick, or for the pan envelope the right channel's share.
"""
import argparse
import os
import shutil
import struct
import sys
import tempfile
import warnings
import wave

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import audioop

import check
import effects
import tracker_songs as ts

KEY_OFF = 97


def instrument_bytes(points, flags, sustain=0, loop=(0, 0), fadeout=0, pan_points=(),
                     pan_flags=0):
    square = ([40] * 16 + [-40] * 16) * 64
    deltas, last = [], 0
    for value in square:
        deltas.append((value - last) & 0xFF)
        last = value
    envelope = b"".join(struct.pack("<HH", x, y) for x, y in points).ljust(48, b"\0")
    head = struct.pack("<I", 263) + b"".ljust(22, b"\0") + bytes([0]) + struct.pack("<HI", 1, 40)
    pan = b"".join(struct.pack("<HH", x, y) for x, y in pan_points).ljust(48, b"\0")
    head += bytes(96) + envelope + pan
    head += bytes([len(points), len(pan_points), sustain, loop[0], loop[1], 0, 0, 0, flags,
                   pan_flags, 0, 0, 0, 0])
    head += struct.pack("<HH", fadeout, 0) + bytes(20)
    sample = struct.pack("<III", len(square), 0, len(square)) + bytes([64, 0, 1, 128, 0, 0])
    sample += b"".ljust(22, b"\0")
    return head + sample + bytes(deltas)


def write_xm(path, rows, instrument):
    header = b"Extended Module: " + b"envelope".ljust(20, b"\0") + b"\x1a" + b"".ljust(20, b"\0")
    header += struct.pack("<HI", 0x0104, 276)
    header += struct.pack("<HHHHHHHH", 1, 0, 2, 1, 1, 1, 6, 125) + bytes(256)
    cells = b""
    for row in range(64):
        note = rows.get(row, 0)
        cells += bytes([note, 1 if 0 < note < KEY_OFF else 0, 0, 0, 0]) + bytes(5)
    pattern = struct.pack("<IBHH", 9, 0, 64, len(cells)) + cells
    with open(path, "wb") as f:
        f.write(header + pattern + instrument)


def tests():
    on, sustain, loop = 1, 2, 4
    note = 49  # C-4
    return {
        "sustain": ({0: note, 4: KEY_OFF},
                    instrument_bytes([(0, 0), (4, 64), (8, 32)], on | sustain, sustain=1)),
        "slope": ({0: note}, instrument_bytes([(0, 64), (10, 0)], on)),
        "loop": ({0: note}, instrument_bytes([(0, 64), (6, 16), (12, 64)], on | loop, loop=(0, 2))),
        "fadeout": ({0: note, 2: KEY_OFF},
                    instrument_bytes([(0, 64), (1, 64)], on | sustain, sustain=0, fadeout=0x800)),
        "keyoff": ({0: note, 2: KEY_OFF}, instrument_bytes([(0, 64)], 0)),
        "pan": ({0: note},
                instrument_bytes([(0, 64)], 0, pan_points=[(0, 0), (16, 64)], pan_flags=on)),
    }


def it_tests():
    """IT songs in instrument mode: a note held on its sustain point, released by a
    key-off, by a new note's action (note off, its volume 0 so that the old note is
    heard alone) or by such a note delayed by SD3."""
    c = ts.cell
    held = {"envelope": [(0, 64), (2, 64), (12, 0)], "sustain": 1}
    off, note_off_action = 255, 2
    return {
        "it-keyoff": ([[c(60, 1)], [], [], [], [c(off)]], held),
        "it-fade": ([[c(60, 1)], [], [c(off)]],
                    {"envelope": [(0, 64), (1, 64)], "sustain": 0, "fadeout": 64}),
        "it-release-fade": ([[c(60, 1)], [], [c(off)]],
                            {"envelope": [(0, 64), (2, 64), (6, 32)], "sustain": 1, "fadeout": 64}),
        "it-ended-fade": ([[c(60, 1)], [], [c(off)]], {"envelope": [(0, 64), (2, 64)], "fadeout": 64}),
        "it-nofade": ([[c(60, 1)], [], [c(off)]], {"envelope": [], "fadeout": 64}),
        "it-nna-fade": ([[c(60, 1)], [], [c(72, 1, 0)]], dict(held, action=3, fadeout=64)),
        "it-nna-off": ([[c(60, 1)], [], [], [], [c(72, 1, 0)]], dict(held, action=note_off_action)),
        "it-nna-delay": ([[c(60, 1)], [], [], [], [c(72, 1, 0, "S", 0xD3)]],
                         dict(held, action=note_off_action)),
    }


def songs():
    """Each song's writer: name -> (file suffix, function writing it to a path)."""
    out = {name: ("xm", lambda path, r=rows, i=instrument: write_xm(path, r, i))
           for name, (rows, instrument) in tests().items()}
    for name, (pattern, options) in it_tests().items():
        out[name] = ("it", lambda path, p=pattern, o=options: ts.write_it(path, [p], **o))
    return out


def balance(path):
    """Right share of the level per tick: 0 all left, 0.5 centre, 1 all right."""
    with wave.open(path, "rb") as w:
        out = []
        while True:
            data = w.readframes(effects.TICK)
            if len(data) < effects.TICK * 4:
                return out
            left = audioop.rms(audioop.tomono(data, 2, 1, 0), 2)
            right = audioop.rms(audioop.tomono(data, 2, 0, 1), 2)
            out.append(right / (left + right) if left + right else 0.5)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(check.ROOT, "build", "rel"))
    parser.add_argument("--keep", help="keep the modules and WAV files in this directory")
    parser.add_argument("--ticks", type=int, default=48)
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    driver = check.build_driver(args.build)
    work = args.keep or tempfile.mkdtemp(prefix="playback_envelopes_")
    os.makedirs(work, exist_ok=True)
    failed = False
    for name, (suffix, write) in songs().items():
        if args.names and name not in args.names:
            continue
        module = os.path.join(work, name + "." + suffix)
        write(module)
        rendered = check.render_both(driver, module, work)
        if rendered is None:
            failed = True
            continue
        ours_wav, ref_wav = rendered
        if name == "pan":
            ours, ref = balance(ours_wav), balance(ref_wav)
            caption = "right share per tick, ours / reference"
        else:
            ours = [tick[1] for tick in effects.per_tick(ours_wav)]
            ref = [tick[1] for tick in effects.per_tick(ref_wav)]
            top_ours, top_ref = max(ours) or 1.0, max(ref) or 1.0
            ours = [level / top_ours for level in ours]
            ref = [level / top_ref for level in ref]
            caption = "level per tick, ours / reference, each of its own loudest tick"
        print("%s (%s)" % (name, caption))
        line = ["%d:%.2f/%.2f" % (t, ours[t], ref[t]) for t in range(min(args.ticks, len(ours), len(ref)))]
        for start in range(0, len(line), 8):
            print("  " + "  ".join(line[start:start + 8]))
    if not args.keep:
        shutil.rmtree(work)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
