#!/usr/bin/env python3
"""Compares the engine's output level with the reference players'.

    levels.py [--build DIR] [--keep DIR] MODULE...

Each module is rendered once through at 44,100 Hz stereo 16-bit by the engine
(render.cpp, as check.py builds it), by openmpt123 and by xmp. One line per
module gives each render's RMS level over the whole song (dB below full
scale) and its clipped samples (values at -32768, -32767 or 32767, both
channels counted); the last lines give the median level of each player per
file format and the median of ours minus each reference.
"""
import argparse
import array
import math
import os
import shutil
import statistics
import sys
import tempfile
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check  # noqa: E402


def measure(path):
    """RMS in dB below full scale and the count of clipped samples."""
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise RuntimeError("%s: not 16-bit" % path)
        total = 0
        squares = 0
        clipped = 0
        while True:
            data = w.readframes(1 << 16)
            if not data:
                break
            values = array.array("h", data)
            if sys.byteorder != "little":
                values.byteswap()
            total += len(values)
            squares += sum(v * v for v in values)
            clipped += values.count(32767) + values.count(-32767) + values.count(-32768)
    if total == 0 or squares == 0:
        return float("-inf"), clipped
    return 20 * math.log10(math.sqrt(squares / total) / 32768), clipped


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(check.ROOT, "build", "rel"),
                        help="build directory holding engine/libtessel.a")
    parser.add_argument("--keep", help="keep the WAV files in this directory")
    parser.add_argument("modules", nargs="+")
    args = parser.parse_args()

    driver = check.build_driver(args.build)
    work = args.keep or tempfile.mkdtemp(prefix="playback_levels_")
    os.makedirs(work, exist_ok=True)
    print("%-26s %8s %8s %8s %9s %9s %9s" % ("module", "ours dB", "openmpt", "xmp", "ours clip",
                                             "openmpt", "xmp"))
    by_format = {}
    failed = False
    for module in args.modules:
        name = os.path.basename(module)
        base = os.path.join(work, name)
        renders = [base + ".ours.wav", base + ".openmpt.wav", base + ".xmp.wav"]
        try:
            check.render_ours(driver, module, renders[0])
            check.render_reference("openmpt", module, renders[1])
            check.render_reference("xmp", module, renders[2])
            results = [measure(path) for path in renders]
        except (RuntimeError, OSError, wave.Error) as error:
            print("%-26s error: %s" % (name, error))
            failed = True
            continue
        print("%-26s %8.2f %8.2f %8.2f %9d %9d %9d" % ((name,) + tuple(r[0] for r in results) +
                                                         tuple(r[1] for r in results)))
        sys.stdout.flush()
        kind = os.path.splitext(name)[1].lower().lstrip(".")
        by_format.setdefault(kind, []).append(results)
        if not args.keep:
            for path in renders:
                os.remove(path)
    if not args.keep:
        shutil.rmtree(work)
    print()
    print("%-6s %5s %8s %8s %8s %12s %12s %10s" % ("format", "files", "ours dB", "openmpt", "xmp",
                                                   "ours-openmpt", "ours-xmp", "clip files"))
    for kind, rows in sorted(by_format.items()):
        levels = [[r[k][0] for r in rows] for k in range(3)]
        to_openmpt = statistics.median(r[0][0] - r[1][0] for r in rows)
        to_xmp = statistics.median(r[0][0] - r[2][0] for r in rows)
        clipping = "/".join(str(sum(1 for r in rows if r[k][1] > 0)) for k in range(3))
        print("%-6s %5d %8.2f %8.2f %8.2f %12.2f %12.2f %10s" % (
            kind, len(rows), statistics.median(levels[0]), statistics.median(levels[1]),
            statistics.median(levels[2]), to_openmpt, to_xmp, clipping))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
