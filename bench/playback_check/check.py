#!/usr/bin/env python3
"""Plays modules with the engine and with a reference player and compares them.

    check.py [--build DIR] [--ref openmpt|xmp] [--keep DIR] MODULE...

For each module both players render it once through to a 44,100 Hz stereo
16-bit WAV file. One line per module gives the song length of each, the
correlation of the two loudness envelopes (RMS per 50 ms window) and the
three windows where the envelopes differ most (seconds, dB, ours minus the
reference after both are brought to the same mean level).
"""
import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile
import warnings
import wave

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import audioop

RATE = 44100
WINDOW = RATE // 20  # 50 ms
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def build_driver(build_dir):
    """Compiles the render driver against the engine library of build_dir."""
    driver = os.path.join(build_dir, "playback_check_render")
    source = os.path.join(HERE, "render.cpp")
    engine_lib = os.path.join(build_dir, "engine", "libtessel.a")
    platform = os.path.join(build_dir, "platform")
    libs = [engine_lib]
    for name in sorted(os.listdir(platform)):
        lib = os.path.join(platform, name, "libtessel_platform_%s.a" % name)
        if os.path.exists(lib):
            libs.append(lib)
    newest = max(os.path.getmtime(p) for p in libs + [source])
    if not os.path.exists(driver) or os.path.getmtime(driver) < newest:
        subprocess.run(["g++", "-std=c++20", "-O2", "-I", os.path.join(ROOT, "engine", "include"),
                        source] + libs + ["-lSDL2", "-pthread", "-o", driver], check=True)
    return driver


def render_ours(driver, module, out):
    done = subprocess.run([driver, module, out], capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(done.stderr.strip() or "engine render failed")


def render_reference(kind, module, out):
    if kind == "openmpt":
        # Linear interpolation, as close to the engine's mixer as the player offers.
        command = ["openmpt123", "--batch", "--quiet", "--samplerate", str(RATE), "--channels", "2",
                   "--no-float", "--filter", "2", "--dither", "0", "--force", "-o", out, module]
    else:
        command = ["xmp", "--quiet", "-f", str(RATE), "-o", out, module]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0 or not os.path.exists(out):
        raise RuntimeError(done.stderr.strip() or "reference render failed")


def render_both(driver, module, work):
    """Renders the module with the engine and the reference into work; the two
    paths, or None after printing why either render failed."""
    base = os.path.join(work, os.path.basename(module))
    try:
        render_ours(driver, module, base + ".ours.wav")
        render_reference("openmpt", module, base + ".ref.wav")
    except (RuntimeError, OSError) as error:
        print("%s error: %s" % (os.path.basename(module), error))
        return None
    return base + ".ours.wav", base + ".ref.wav"


def openmpt_length(module):
    """The song length the reference player reports (its WAV carries a short tail)."""
    done = subprocess.run(["openmpt123", "--info", module], capture_output=True, text=True)
    for line in done.stdout.splitlines():
        if line.startswith("Duration"):
            minutes, seconds = line.split(":", 1)[1].strip().split(":")
            return int(minutes) * 60 + float(seconds)
    return float("nan")


def xmp_length(module, out):
    """The length of the second player's render, or nan when it is not installed."""
    try:
        render_reference("xmp", module, out)
        with wave.open(out, "rb") as w:
            length = w.getnframes() / RATE
        os.remove(out)
        return length
    except (RuntimeError, OSError, wave.Error):
        return float("nan")


def envelope(path):
    """RMS of each 50 ms window, both channels together, and the length in seconds."""
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 2 or w.getframerate() != RATE:
            raise RuntimeError("%s: not 44,100 Hz stereo 16-bit" % path)
        frames = w.getnframes()
        levels = []
        while True:
            data = w.readframes(WINDOW)
            if not data:
                break
            levels.append(audioop.rms(data, 2))
    return levels, frames / RATE


def compare(ours, reference):
    n = min(len(ours), len(reference))
    a, b = ours[:n], reference[:n]
    if n < 2:
        return float("nan"), []
    mean_a, mean_b = sum(a) / n, sum(b) / n
    cov = sum((x - mean_a) * (y - mean_b) for x, y in zip(a, b))
    var_a = sum((x - mean_a) ** 2 for x in a)
    var_b = sum((y - mean_b) ** 2 for y in b)
    correlation = cov / math.sqrt(var_a * var_b) if var_a > 0 and var_b > 0 else float("nan")
    # Gaps in dB after matching the mean levels; windows silent in both are skipped.
    scale = mean_b / mean_a if mean_a > 0 else 1.0
    floor = max(mean_b * 0.01, 1.0)
    gaps = []
    for i, (x, y) in enumerate(zip(a, b)):
        x *= scale
        if x < floor and y < floor:
            continue
        gaps.append((20 * math.log10(max(x, floor) / max(y, floor)), i * 0.05))
    gaps.sort(key=lambda g: -abs(g[0]))
    picked = []
    for gap in gaps:
        # One entry per second of music, so a long difference is not listed three times.
        if all(abs(gap[1] - p[1]) >= 1.0 for p in picked):
            picked.append(gap)
        if len(picked) == 3:
            break
    return correlation, picked


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "rel"),
                        help="build directory holding engine/libtessel.a")
    parser.add_argument("--ref", choices=["openmpt", "xmp"], default="openmpt")
    parser.add_argument("--keep", help="keep the WAV files in this directory")
    parser.add_argument("modules", nargs="+")
    args = parser.parse_args()

    driver = build_driver(args.build)
    work = args.keep or tempfile.mkdtemp(prefix="playback_check_")
    os.makedirs(work, exist_ok=True)
    print("%-24s %8s %8s %8s %6s  %s" % ("module", "ours s", "openmpt", "xmp s", "corr",
                                         "largest gaps (s: dB)"))
    failed = False
    for module in args.modules:
        name = os.path.basename(module)
        ours_wav = os.path.join(work, name + ".ours.wav")
        ref_wav = os.path.join(work, name + ".ref.wav")
        try:
            render_ours(driver, module, ours_wav)
            render_reference(args.ref, module, ref_wav)
            ours, ours_len = envelope(ours_wav)
            ref, _ = envelope(ref_wav)
            ref_len = openmpt_length(module) if args.ref == "openmpt" else _
            other_len = xmp_length(module, os.path.join(work, name + ".xmp.wav"))
        except (RuntimeError, OSError, wave.Error) as error:
            print("%-24s error: %s" % (name, error))
            failed = True
            continue
        correlation, gaps = compare(ours, ref)
        listed = ", ".join("%.1f: %+.1f" % (t, db) for db, t in gaps)
        print("%-24s %8.3f %8.3f %8.3f %6.3f  %s" % (name, ours_len, ref_len, other_len, correlation,
                                                   listed))
        sys.stdout.flush()
        if not args.keep:
            # Renders of long songs are large: keep only one module's at a time.
            os.remove(ours_wav)
            os.remove(ref_wav)
    if not args.keep:
        shutil.rmtree(work)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
