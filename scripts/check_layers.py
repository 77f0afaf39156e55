#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The table below is the layer map of ARCHITECTURE.md: each folder belongs to one layer (the longest
matching prefix wins), and a file may include headers of its own layer and of the layers below.
Test files (*_test.cpp, *_fuzz.cpp, *_bench.cpp) and shared fixtures are exempt: a test may build
what it needs from any layer. Usage: scripts/check_layers.py [repo root]
"""
import os
import re
import sys

LAYERS = ["base", "model", "keys", "store", "language", "execution", "client", "app"]

FOLDERS = {
    "engine/util": "base",
    "engine/rt": "base",
    "engine/err": "base",
    "engine/cnf": "base",
    "engine/sql": "model",
    "engine/iam/types": "model",
    "engine/key": "keys",
    "engine/kvs": "store",
    "engine/syn": "language",
    "engine/eval": "execution",
    "engine/dbs": "execution",
    "engine/doc": "execution",
    "engine/fnc": "execution",
    "engine/iam": "execution",
    "engine/cf": "execution",
    "engine/idx": "execution",
    "client": "client",
    "desktop": "app",
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
EXEMPT = re.compile(r"_(test|fuzz|bench)\.cpp$")


def layer_of(path):
    best = None
    for folder, layer in FOLDERS.items():
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best[0]):
                best = (folder, layer)
    return best[1] if best else None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    failures = []
    for top in ("engine", "client", "desktop"):
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames[:] = [d for d in dirnames if d not in ("node_modules", "build")]
            for name in filenames:
                if not name.endswith((".h", ".cpp", ".def")) or EXEMPT.search(name):
                    continue
                path = os.path.relpath(os.path.join(dirpath, name), root)
                own = layer_of(path)
                if own is None:
                    failures.append(f"{path}: in no layer (add its folder to scripts/check_layers.py)")
                    continue
                with open(os.path.join(root, path), encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m or m.group(1).startswith("testing/"):
                            continue
                        target = layer_of(m.group(1))
                        if target is None:
                            continue  # generated or system-side headers
                        if LAYERS.index(target) > LAYERS.index(own):
                            failures.append(f"{path}:{number}: {own} includes {target}: {m.group(1)}")
    for failure in failures:
        print(failure)
    if failures:
        print(f"{len(failures)} include(s) go up a layer; see the layer map in ARCHITECTURE.md",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
