#!/usr/bin/env python3
"""Plays modules through a sanitizer build of tesselplay in both profiles and
reports every crash, hang and sanitizer report.

  sweep.py --tesselplay BUILD/apps/tesselplay/tesselplay FILE|DIR...
      each file as it is: --info (the length walk and its sub-songs), then a
      whole render of the first sub-song and of the last, per profile;
  sweep.py --tesselplay ... --mutants N [--seed S] [--keep DIR] FILE|DIR...
      N damaged copies of each file instead (a byte set, a byte moved by one,
      a short run overwritten, the file cut short), each walked and rendered
      for a few seconds per profile. Failing inputs are kept in DIR.

A refusal (a non-zero exit with a message) is a pass: only signals, timeouts
and sanitizer reports fail."""
import argparse
import os
import random
import re
import subprocess
import sys
import tempfile

PROFILES = ("tracker", "classic")
REPORT = re.compile(rb"ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|"
                    rb"SUMMARY: UndefinedBehaviorSanitizer")


def inputs(paths):
    for path in paths:
        if os.path.isdir(path):
            for name in sorted(os.listdir(path)):
                full = os.path.join(path, name)
                if os.path.isfile(full):
                    yield full
        else:
            yield path


def run(command, timeout):
    """None when the run passed, else what went wrong."""
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=1:abort_on_error=1",
               UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1", SDL_AUDIODRIVER="dummy")
    try:
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              timeout=timeout, env=env)
    except subprocess.TimeoutExpired:
        return "timeout after %ds" % timeout
    match = REPORT.search(done.stderr)
    if match:
        start = done.stderr.rfind(b"\n", 0, match.start()) + 1
        return done.stderr[start:start + 2000].decode(errors="replace")
    if done.returncode < 0 or done.returncode >= 128:
        return "exit status %d: %s" % (done.returncode, done.stderr[-500:].decode(errors="replace"))
    return None


def subsong_count(player, path, profile, timeout):
    try:
        out = subprocess.run([player, "--profile", profile, "--info", path], capture_output=True,
                             timeout=timeout).stdout
    except subprocess.TimeoutExpired:
        return 1
    match = re.search(rb"^subsongs: (\d+)$", out, re.M)
    return int(match.group(1)) if match else 1


def check(player, path, wav, timeout, seconds):
    """The failures of one file: (what ran, what went wrong)."""
    failures = []
    for profile in PROFILES:
        runs = [["--info"]]
        if seconds:
            runs.append(["--seconds", str(seconds), "--rate", "22050", "--render", wav])
        else:
            runs.append(["--render", wav])
            last = subsong_count(player, path, profile, timeout)
            if last > 1:
                runs.append(["--subsong", str(last), "--render", wav])
        for extra in runs:
            command = [player, "--quiet", "--profile", profile] + extra + ["--", path]
            problem = run(command, timeout)
            if problem:
                failures.append((" ".join(command), problem))
    return failures


def mutate(data, rng):
    data = bytearray(data)
    kind = rng.randrange(5)
    # Counts and offsets live mostly in the headers: half the changes go there.
    span = len(data) if rng.random() < 0.5 else min(len(data), 2048)
    at = rng.randrange(span)
    if kind == 0:
        data[at] = rng.choice((0, 1, 0x7F, 0x80, 0xFE, 0xFF, rng.randrange(256)))
    elif kind == 1:
        data[at] = (data[at] + rng.choice((1, -1))) & 0xFF
    elif kind == 2:
        for k in range(at, min(len(data), at + rng.randrange(2, 9))):
            data[k] = rng.randrange(256)
    elif kind == 3:
        data[at] ^= 1 << rng.randrange(8)
    else:
        del data[max(1, at):]
    return bytes(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tesselplay", required=True)
    parser.add_argument("--timeout", type=int, default=120)
    parser.add_argument("--mutants", type=int, default=0)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--seconds", type=int, default=3, help="render length of a mutant")
    parser.add_argument("--keep", default="sweep-failures")
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    failed = ran = 0
    with tempfile.TemporaryDirectory() as scratch:
        wav = os.path.join(scratch, "out.wav")
        for path in inputs(args.paths):
            if not args.mutants:
                ran += 1
                failures = check(args.tesselplay, path, wav, args.timeout, 0)
                for command, problem in failures:
                    print("FAIL %s\n  %s\n  %s" % (path, command, problem.replace("\n", "\n  ")), flush=True)
                failed += bool(failures)
                continue
            with open(path, "rb") as f:
                original = f.read()
            if not original:
                continue
            suffix = os.path.splitext(path)[1]
            for n in range(args.mutants):
                mutant = os.path.join(scratch, "mutant" + suffix)
                data = mutate(original, rng)
                with open(mutant, "wb") as f:
                    f.write(data)
                ran += 1
                failures = check(args.tesselplay, mutant, wav, args.timeout, args.seconds)
                if failures:
                    failed += 1
                    os.makedirs(args.keep, exist_ok=True)
                    kept = os.path.join(args.keep, "%s.%d%s" % (os.path.basename(path), n, suffix))
                    with open(kept, "wb") as f:
                        f.write(data)
                    for command, problem in failures:
                        print("FAIL %s (mutant of %s)\n  %s\n  %s" % (kept, path, command,
                                                                      problem.replace("\n", "\n  ")), flush=True)
    print("%d inputs, %d failed" % (ran, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
