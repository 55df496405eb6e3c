#!/usr/bin/env python3
"""Compares song lengths: the engine's (tesselplay --info) against two established players.

    lengths.py [--build DIR] [--profile tracker|classic] [--limit PERCENT] MODULE...

One line per module: libopenmpt's length, libxmp's, the engine's, and the engine's
difference from each in percent; a closing line counts the modules within the limit
(default 0.1 %) of each player. Needs Debian's libopenmpt-dev and libxmp-dev.
"""
import argparse
import os
import subprocess
import sys

import check

HERE = os.path.dirname(os.path.abspath(__file__))


def build_reference(build_dir):
    tool = os.path.join(build_dir, "playback_check_ref_lengths")
    source = os.path.join(HERE, "ref_lengths.cpp")
    if not os.path.exists(tool) or os.path.getmtime(tool) < os.path.getmtime(source):
        subprocess.run(["g++", "-std=c++20", "-O2", source, "-lopenmpt", "-lxmp", "-o", tool], check=True)
    return tool


def engine_length(build_dir, profile, module):
    program = os.path.join(build_dir, "apps", "tesselplay", "tesselplay")
    done = subprocess.run([program, "--profile", profile, "--info", module], capture_output=True, text=True)
    for line in done.stdout.splitlines():
        if line.startswith("length:"):
            return float(line.split()[1])
    return None


def percent(ours, reference):
    return abs(ours - reference) / reference * 100 if reference and reference > 0 else float("inf")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(check.ROOT, "build", "rel"))
    parser.add_argument("--profile", default="tracker", choices=["tracker", "classic"])
    parser.add_argument("--limit", type=float, default=0.1)
    parser.add_argument("modules", nargs="+")
    args = parser.parse_args()
    tool = build_reference(args.build)
    references = {}
    out = subprocess.run([tool] + args.modules, capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        path, openmpt, xmp = line.split("\t")
        references[path] = (float(openmpt), float(xmp))
    within = [0, 0]
    for module in args.modules:
        openmpt, xmp = references[module]
        ours = engine_length(args.build, args.profile, module)
        if ours is None:
            print("%-40s not loaded" % os.path.basename(module))
            continue
        d = (percent(ours, openmpt), percent(ours, xmp))
        within = [within[k] + (d[k] <= args.limit) for k in range(2)]
        print("%-28s libopenmpt %9.3f  libxmp %9.3f  ours %9.3f  %7.3f %%  %7.3f %%" %
              (os.path.basename(module), openmpt, xmp, ours, d[0], d[1]))
    print("within %.2f %%: %d of %d of libopenmpt, %d of %d of libxmp" %
          (args.limit, within[0], len(args.modules), within[1], len(args.modules)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
