#!/usr/bin/env python3
"""Prints, NUL-separated, the translation units through which clang-tidy
reads the given sources in a unity configuration: each unity batch that
includes one of them, and each source compiled on its own. Fails, naming
them, when a source is read by no unit, so that a source never drops out of
the check unseen.

    git ls-files -z <pathspecs> | tidy_units.py <build folder>
"""
import json
import os
import re
import sys

build = sys.argv[1]
wanted = {os.path.realpath(path) for path in sys.stdin.read().split("\0") if path}
included = re.compile(r'^#include "([^"]+)"', re.MULTILINE)

units, covered = [], set()
with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as commands:
    for entry in json.load(commands):
        unit = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if unit in wanted:
            sources = {unit}
        elif "/Unity/unity_" in unit:
            with open(unit, encoding="utf-8") as batch:
                sources = {os.path.realpath(path) for path in included.findall(batch.read())}
            sources &= wanted
        else:
            continue
        if sources and unit not in units:
            units.append(unit)
            covered |= sources

missing = sorted(wanted - covered)
if missing:
    sys.exit("clang-tidy reads no unit of: " + " ".join(missing))
sys.stdout.write("".join(unit + "\0" for unit in units))
