#!/usr/bin/env python3
"""Times commands against each other in one interleaved run, so that the shared machine's noise
falls on all of them alike: every round runs each command once (their order rotating from round to
round), and each ratio is taken within a round.

  interleave.py --rounds 7 --warmup 1 NAME=COMMAND ... --ratio A/B ...

Prints min/median/max wall time per command and min/median/max of each ratio A/B."""
import argparse
import statistics
import subprocess
import sys
import time


def run(command):
    start = time.perf_counter()
    done = subprocess.run(command, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"failed ({done.returncode}): {command}\n{done.stderr.decode(errors='replace')}")
    return elapsed


def spread(values, scale=1.0, unit=""):
    values = sorted(values)
    return "min %.3f%s  median %.3f%s  max %.3f%s" % (
        values[0] * scale, unit, statistics.median(values) * scale, unit, values[-1] * scale, unit)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--ratio", action="append", default=[])
    parser.add_argument("commands", nargs="+")
    args = parser.parse_args()
    names, commands = [], {}
    for item in args.commands:
        name, command = item.split("=", 1)
        names.append(name)
        commands[name] = command
    for _ in range(args.warmup):
        for name in names:
            run(commands[name])
    times = {name: [] for name in names}
    for round_ in range(args.rounds):
        order = names[round_ % len(names):] + names[:round_ % len(names)]
        for name in order:
            times[name].append(run(commands[name]))
    width = max(len(name) for name in names)
    for name in names:
        print(f"  {name:<{width}}  {spread(times[name], 1000, ' ms')}")
    for ratio in args.ratio:
        a, b = ratio.split("/")
        print(f"  {a} / {b}: {spread([x / y for x, y in zip(times[a], times[b])], 1, 'x')}")


main()
