#!/usr/bin/env python3
"""Compares the engine's tracker profile and libxmp against libopenmpt, per format.

    table.py [--build DIR] [--seconds S] [--jobs N] [--per-file] [MODULE...]

Without modules: every MOD, S3M, XM and IT file of the four game-data packages.
Each module is rendered for its first S seconds (30), or up to its end where it
is shorter, at 44,100 Hz stereo 16-bit with linear interpolation three times: by
the engine (`tesselplay --profile tracker`), by libopenmpt (`openmpt123`, the
reference) and by libxmp (`xmp`, the yardstick). The two players stop at the
song's end by themselves; ours renders the song once through (the length
`tesselplay --info` gives) where that is shorter than S, so that all three
cover the same span. For each of ours and libxmp's render against the reference the
script takes the loudness-envelope correlation (check.py: RMS per 50 ms window)
and the spectral similarity (below), and prints per format the median of each
over the files, and whether ours is within 0.005 (correlation) and 0.01
(spectral) of libxmp's.

Spectral similarity: both renders cut into the same 50 ms windows
(Hann-weighted); each window's power spectrum, left and right channel added,
is summed into sixth-octave bands from 40 Hz to 16 kHz (52 bands, band
magnitude = root of the band's power), and the two band vectors are compared
by their cosine similarity. The figure is the mean over the windows that sound
in either render (RMS above 1/1000 of full scale); a window silent in one
render only counts 0. It is 1 when every window holds the same notes in the same balance,
whatever the overall level, and falls with wrong pitches, instruments, timbre
or timing.
"""
import argparse
import glob
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import wave
from concurrent.futures import ThreadPoolExecutor

import numpy

import check
import lengths

RATE = check.RATE
WINDOW = check.WINDOW
PACKAGE_GLOBS = [
    "/usr/share/games/circuslinux/data/music/*.mod",
    "/usr/share/pachi/music/*.s3m",
    "/usr/share/games/heroes/mod/*.xm",
    "/usr/share/games/pingus/data/music/*.it",
    "/usr/share/games/pingus/data/music/*.s3m",
]
FORMATS = ["MOD", "S3M", "XM", "IT"]
CORRELATION_MARGIN = 0.005
SPECTRAL_MARGIN = 0.01
SILENT_RMS = 32768 / 1000


def band_matrix():
    """Sums power bins of a WINDOW-long spectrum into sixth-octave bands."""
    bins = WINDOW // 2 + 1
    frequencies = numpy.arange(bins) * RATE / WINDOW
    edges = [40.0 * 2 ** (k / 6) for k in range(0, 53)]
    matrix = numpy.zeros((len(edges) - 1, bins))
    for k in range(len(edges) - 1):
        matrix[k, (frequencies >= edges[k]) & (frequencies < edges[k + 1])] = 1.0
    return matrix


BANDS = band_matrix()
HANN = numpy.hanning(WINDOW)


def windows(path, seconds):
    """The 50 ms windows of the first `seconds` of a 44,100 Hz stereo 16-bit WAV, as
    an array of windows by channel by frame."""
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 2 or w.getframerate() != RATE:
            raise RuntimeError("%s: not 44,100 Hz stereo 16-bit" % path)
        data = w.readframes(int(seconds * RATE))
    values = numpy.frombuffer(data, dtype="<i2").astype(numpy.float64).reshape(-1, 2)
    count = len(values) // WINDOW
    return values[:count * WINDOW].reshape(count, WINDOW, 2).transpose(0, 2, 1)


def loudness(frames):
    """RMS of each window over both channels, as check.py takes it."""
    return numpy.sqrt((frames ** 2).mean(axis=(1, 2)))


def band_spectra(frames):
    """Band magnitudes of each window: both channels' power spectra added, so a
    channel played in opposite phase on the two sides does not cancel."""
    power = (numpy.abs(numpy.fft.rfft(frames * HANN, axis=2)) ** 2).sum(axis=1)
    return numpy.sqrt(power @ BANDS.T)


def spectral_similarity(ours, reference):
    n = min(len(ours), len(reference))
    if n == 0:
        return float("nan")
    a, b = ours[:n], reference[:n]
    sounding = (loudness(a) > SILENT_RMS) | (loudness(b) > SILENT_RMS)
    if not sounding.any():
        return float("nan")
    spectra = [band_spectra(x[sounding]) for x in (a, b)]
    dot = (spectra[0] * spectra[1]).sum(axis=1)
    norms = numpy.linalg.norm(spectra[0], axis=1) * numpy.linalg.norm(spectra[1], axis=1)
    cosine = numpy.where(norms > 0, dot / numpy.where(norms > 0, norms, 1), 0.0)
    return float(cosine.mean())


def correlation(ours, reference):
    value, _ = check.compare(list(loudness(ours)), list(loudness(reference)))
    return value


def render(kind, module, out, seconds, build):
    length = seconds_text(seconds)
    if kind == "ours":
        song = lengths.engine_length(build, "tracker", module)
        if song is None:
            raise RuntimeError("ours: no song length from --info")
        # A song shorter than the span is rendered once through, to its end,
        # where the references stop too.
        span = ["--seconds", length] if song >= seconds else []
        command = [player_path(build), "-q", "--profile", "tracker"] + span + ["--render", out, module]
    elif kind == "openmpt":
        command = ["openmpt123", "--batch", "--quiet", "--samplerate", str(RATE), "--channels", "2",
                   "--no-float", "--filter", "2", "--dither", "0", "--end-time", length,
                   "--force", "-o", out, module]
    else:
        command = ["xmp", "--quiet", "-f", str(RATE), "-i", "linear", "-t", length, "-o", out,
                   module]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0 or not os.path.exists(out):
        raise RuntimeError("%s: %s" % (kind, done.stderr.strip() or "render failed"))


def measure(module, work, seconds, build):
    """The four figures of one module, or an error text."""
    base = os.path.join(work, os.path.basename(module))
    paths = {kind: "%s.%s.wav" % (base, kind) for kind in ("ours", "openmpt", "xmp")}
    try:
        for kind, path in paths.items():
            render(kind, module, path, seconds, build)
        frames = {kind: windows(path, seconds) for kind, path in paths.items()}
    except (RuntimeError, OSError, wave.Error) as error:
        return str(error)
    finally:
        for path in paths.values():
            if os.path.exists(path):
                os.remove(path)
    reference = frames["openmpt"]
    return {
        "ours corr": correlation(frames["ours"], reference),
        "xmp corr": correlation(frames["xmp"], reference),
        "ours spec": spectral_similarity(frames["ours"], reference),
        "xmp spec": spectral_similarity(frames["xmp"], reference),
    }


def player_path(build):
    return os.path.join(build, "apps", "tesselplay", "tesselplay")


def seconds_text(seconds):
    return str(int(seconds)) if seconds == int(seconds) else str(seconds)


def median(values):
    values = [v for v in values if not math.isnan(v)]
    return statistics.median(values) if values else float("nan")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(root, "build", "rel"),
                        help="build directory holding apps/tesselplay/tesselplay")
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--per-file", action="store_true", help="print each module's figures too")
    parser.add_argument("modules", nargs="*")
    args = parser.parse_args()

    if not os.path.exists(player_path(args.build)):
        sys.exit("table.py: no %s (build tesselplay first)" % player_path(args.build))
    modules = args.modules or sorted(f for g in PACKAGE_GLOBS for f in glob.glob(g))
    if not modules:
        sys.exit("table.py: no modules (install the four game-data packages)")
    commit = subprocess.run(["git", "-C", root, "rev-parse", "--short", "HEAD"],
                            capture_output=True, text=True).stdout.strip()
    print("engine %s, %s s of %d modules" % (commit or "(no git)", seconds_text(args.seconds),
                                             len(modules)))
    work = tempfile.mkdtemp(prefix="playback_table_")
    seconds = args.seconds
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = list(pool.map(lambda m: measure(m, work, seconds, args.build), modules))
    shutil.rmtree(work)

    by_format = {}
    failed = False
    for module, result in zip(modules, results):
        name = os.path.basename(module)
        if isinstance(result, str):
            print("%-28s error: %s" % (name, result))
            failed = True
            continue
        kind = os.path.splitext(name)[1][1:].upper()
        by_format.setdefault(kind, []).append(result)
        if args.per_file:
            print("%-28s corr %.3f (xmp %.3f)  spec %.3f (xmp %.3f)" % (
                name, result["ours corr"], result["xmp corr"], result["ours spec"],
                result["xmp spec"]))
    print("%-6s %5s  %10s %10s  %10s %10s  %s" % ("format", "files", "corr ours", "corr xmp",
                                                  "spec ours", "spec xmp", "target"))
    for kind in FORMATS + sorted(set(by_format) - set(FORMATS)):
        rows = by_format.get(kind)
        if not rows:
            continue
        m = {key: median([r[key] for r in rows]) for key in rows[0]}
        corr_met = m["ours corr"] >= m["xmp corr"] - CORRELATION_MARGIN
        spec_met = m["ours spec"] >= m["xmp spec"] - SPECTRAL_MARGIN
        verdict = "met" if corr_met and spec_met else "not met (%s)" % " and ".join(
            what for what, met in (("correlation", corr_met), ("spectral", spec_met)) if not met)
        print("%-6s %5d  %10.3f %10.3f  %10.3f %10.3f  %s" % (
            kind, len(rows), m["ours corr"], m["xmp corr"], m["ours spec"], m["xmp spec"], verdict))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
