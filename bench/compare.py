#!/usr/bin/env python3
"""Whole-process figures of tesselplay against established players.

Start-up: `tesselplay --info` on a small module against /bin/true.
Render: the whole `tesselplay --render` process (start, load, length walk,
render, WAV file written) against each player's render alone, in memory, with
linear interpolation (bench_peer_render). Every process runs pinned to one core;
the runs of a file are interleaved (ours, then each player, round after round)
and each figure is the median of its runs.

    python3 bench/compare.py [--build build/bench] [--runs 5] [--cpu N] [FILES...]

Without files it takes the modules of the game-data packages the tests use.
"""
import argparse
import glob
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

PACKAGE_DIRS = [
    "/usr/share/games/circuslinux/data/music",
    "/usr/share/pachi/music",
    "/usr/share/games/heroes/mod",
    "/usr/share/games/pingus/data/music",
]
EXTENSIONS = (".mod", ".s3m", ".xm", ".it", ".stm")
PEERS = ("libopenmpt", "libxmp", "libmikmod")
SMALL_MODULE = "/usr/share/games/circuslinux/data/music/hiscreen.mod"


def run(command, capture=False):
    """Runs a command on this process's core; its wall and cpu seconds and its output."""
    start = time.perf_counter()
    # No function to run in the child: Python then starts it without copying itself.
    child = subprocess.Popen(command, stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    output = child.stdout.read() if capture else b""
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if capture:
        child.stdout.close()
    code = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_utime + usage.ru_stime, code, output.decode()


def corpus():
    files = []
    for folder in PACKAGE_DIRS:
        files += [f for f in glob.glob(folder + "/*") if f.lower().endswith(EXTENSIONS)]
    return sorted(files)


def start_up(tesselplay, runs):
    ours, base, ours_cpu, base_cpu = [], [], [], []
    for _ in range(runs + 1):  # the first round warms the caches and is dropped
        wall, cpu_s, _, _ = run([tesselplay, "--info", SMALL_MODULE])
        ours.append(wall)
        ours_cpu.append(cpu_s)
        wall, cpu_s, _, _ = run(["/bin/true"])
        base.append(wall)
        base_cpu.append(cpu_s)
    ours, base, ours_cpu, base_cpu = ours[1:], base[1:], ours_cpu[1:], base_cpu[1:]
    ratio = statistics.median(a / b for a, b in zip(ours, base))
    print(f"start-up: tesselplay --info {os.path.basename(SMALL_MODULE)} {statistics.median(ours) * 1e3:.2f} ms, "
          f"/bin/true {statistics.median(base) * 1e3:.2f} ms wall: {ratio:.2f} x "
          f"(cpu {statistics.median(ours_cpu) * 1e3:.1f} / {statistics.median(base_cpu) * 1e3:.1f} ms)")


def render(tesselplay, peer_render, files, runs):
    ratios = {peer: [] for peer in PEERS}
    fastest = []
    out = os.path.join(tempfile.mkdtemp(prefix="tessel-compare-"), "out.wav")
    print(f"{'file':28} {'tessel ms':>10}" + "".join(f" {p + ' ms':>14} {'x':>6}" for p in PEERS))
    for path in files:
        times = {"tessel": []}
        times.update({peer: [] for peer in PEERS})
        for _ in range(runs):
            if os.path.exists(out):
                os.remove(out)
            wall, _, code, _ = run([tesselplay, "--render", out, path])
            if code == 0:
                times["tessel"].append(wall)
            for peer in PEERS:
                _, _, code, text = run([peer_render, peer, path], capture=True)
                if code == 0:
                    times[peer].append(float(text.split()[0]))
        if not times["tessel"]:
            print(f"{os.path.basename(path):28} tesselplay could not render it")
            continue
        ours = statistics.median(times["tessel"])
        line = f"{os.path.basename(path):28} {ours * 1e3:10.2f}"
        best = None
        for peer in PEERS:
            if not times[peer]:
                line += f" {'-':>14} {'-':>6}"
                continue
            theirs = statistics.median(times[peer])
            ratios[peer].append(theirs / ours)
            best = theirs if best is None else min(best, theirs)
            line += f" {theirs * 1e3:14.2f} {theirs / ours:6.2f}"
        if best is not None:
            fastest.append(best / ours)
        print(line)
    if os.path.exists(out):
        os.remove(out)
    os.rmdir(os.path.dirname(out))
    print(f"median over {len(fastest)} files, their render alone / our whole process:")
    for peer in PEERS:
        if ratios[peer]:
            print(f"  {peer:12} {statistics.median(ratios[peer]):.2f} x  ({len(ratios[peer])} files)")
    if fastest:
        print(f"  {'fastest':12} {statistics.median(fastest):.2f} x")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/bench", help="a Release build with TESSEL_BENCH=ON")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cpu", type=int, default=max(os.sched_getaffinity(0)))
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    tesselplay = os.path.join(args.build, "apps/tesselplay/tesselplay")
    peer_render = os.path.join(args.build, "bench/bench_peer_render")
    for program in (tesselplay, peer_render):
        if not os.access(program, os.X_OK):
            sys.exit(f"compare.py: {program} is missing: build with -DTESSEL_BENCH=ON "
                     "(bench_peer_render needs libopenmpt-dev, libxmp-dev and libmikmod-dev)")
    files = args.files or corpus()
    if not files:
        sys.exit("compare.py: no modules given and none of the game-data packages is installed")
    # The children inherit the core.
    os.sched_setaffinity(0, {args.cpu})
    print(f"pinned to cpu {args.cpu}, {args.runs} runs each, medians")
    if os.path.exists(SMALL_MODULE):
        start_up(tesselplay, 4 * args.runs)
    render(tesselplay, peer_render, files, args.runs)


if __name__ == "__main__":
    main()
