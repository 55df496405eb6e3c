#!/usr/bin/env python3
"""Writes copies of IT modules without the features the engine's song model
does not hold, so that check.py can tell how much of a file's difference they
explain.

    neutral.py [--keep CAUSE,...] OUTDIR MODULE...

Causes removed unless named in --keep:
  chanvol  channel volumes of the header set to 64, Mxx and Nxx removed
  global   global volume commands Vxx and Wxx removed, header global volume 128
  gvol     instrument global volume 128, sample global volume 64
  nna      new-note action cut, no duplicate check
  volcol   volume column commands above 64 (pan, slides, portamento) removed
  keyoff   key-offs of instruments without volume envelope become note cuts
           (the engine silences them; the reference lets them sound or fade)

--solo C keeps the notes of channel C alone, to find the channel that differs.

Compare a copy with check.py: both players then play the same reduced song.
"""
import argparse
import os
import struct
import sys

CAUSES = ("chanvol", "global", "gvol", "nna", "volcol", "keyoff")
# Command letters as IT stores them: A = 1.
CMD = {letter: ord(letter) - ord("A") + 1 for letter in "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}


def offsets(data):
    orders, instruments, samples, patterns = struct.unpack_from("<HHHH", data, 32)
    at = 192 + orders
    ins = struct.unpack_from("<%dI" % instruments, data, at)
    at += 4 * instruments
    smp = struct.unpack_from("<%dI" % samples, data, at)
    at += 4 * samples
    pat = struct.unpack_from("<%dI" % patterns, data, at)
    return ins, smp, pat


def strip_pattern(data, at, drop_commands, drop_volcol, solo, no_envelope):
    """Blanks commands in place (command byte 0 keeps the packed layout); with
    solo, notes of the other channels become note cuts."""
    length, rows = struct.unpack_from("<HH", data, at)
    pos, end = at + 8, at + 8 + length
    masks = [0] * 64
    instruments = [0] * 64  # as the pattern itself names them
    row = 0
    while pos < end and row < rows:
        channel = data[pos]
        pos += 1
        if channel == 0:
            row += 1
            continue
        c = (channel - 1) & 63
        if channel & 0x80:
            masks[c] = data[pos]
            pos += 1
        mask = masks[c]
        note_at = pos if mask & 1 else None
        if mask & 1:
            pos += 1
        if mask & 2:
            instruments[c] = data[pos]
            pos += 1
        if note_at is not None:
            if solo is not None and c != solo:
                data[note_at] = 254
            elif data[note_at] == 255 and no_envelope(instruments[c]):
                data[note_at] = 254
        if mask & 4:
            if drop_volcol and data[pos] > 64:
                data[pos] = 255  # above every volume column command
            pos += 1
        if mask & 8:
            if data[pos] in drop_commands:
                data[pos] = 0
                data[pos + 1] = 0
            pos += 2


def neutralise(data, keep, solo):
    data = bytearray(data)
    ins, smp, pat = offsets(data)
    drop = set()
    if "chanvol" not in keep:
        data[128:192] = bytes([64] * 64)
        drop |= {CMD["M"], CMD["N"]}
    if "global" not in keep:
        data[48] = 128
        drop |= {CMD["V"], CMD["W"]}
    if "gvol" not in keep:
        for i in ins:
            if i:
                data[i + 24] = 128
        for s in smp:
            if s:
                data[s + 17] = 64
    if "nna" not in keep:
        for i in ins:
            if i:
                data[i + 17] = 0
                data[i + 18] = 0
    instrument_mode = struct.unpack_from("<H", data, 44)[0] & 4

    def no_envelope(number):
        if "keyoff" in keep:
            return False
        if not instrument_mode:
            return True
        if number == 0 or number > len(ins) or not ins[number - 1]:
            return False
        return not data[ins[number - 1] + 304] & 1

    for p in pat:
        if p:
            strip_pattern(data, p, drop, "volcol" not in keep, solo, no_envelope)
    return bytes(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--keep", default="", help="comma-separated causes to leave in")
    parser.add_argument("--solo", type=int, help="keep the notes of this channel (0-based) only")
    parser.add_argument("outdir")
    parser.add_argument("modules", nargs="+")
    args = parser.parse_args()
    keep = set(filter(None, args.keep.split(",")))
    unknown = keep - set(CAUSES)
    if unknown:
        sys.exit("neutral.py: unknown cause: %s" % ", ".join(sorted(unknown)))
    os.makedirs(args.outdir, exist_ok=True)
    for module in args.modules:
        with open(module, "rb") as f:
            data = f.read()
        if data[:4] != b"IMPM":
            print("neutral.py: %s: not an IT module" % module, file=sys.stderr)
            continue
        with open(os.path.join(args.outdir, os.path.basename(module)), "wb") as f:
            f.write(neutralise(data, keep, args.solo))


if __name__ == "__main__":
    main()
