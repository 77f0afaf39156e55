#!/usr/bin/env python3
"""Checks that no linked program holds an unwind entry of no length inside the code of another.

An exception finds each frame it passes through by a binary search of the program's table of
unwind entries (.eh_frame_hdr). An entry of no length that starts where another entry's code lies
can be the one the search lands on: the unwinder then finds no frame for the address and ends the
process instead of reaching the handler. The compiler emits such entries for function parts it
leaves empty, so the build turns those parts off (CMakeLists.txt); this check proves it holds for
every program a tree links, the libraries it links statically included.

Usage: check_unwind_tables.py <build-dir>   (every ELF executable below it)
       check_unwind_tables.py <program>...
"""
import bisect
import os
import re
import subprocess
import sys

FDE = re.compile(r" FDE cie=\S+ pc=([0-9a-f]+)\.\.([0-9a-f]+)")


def empty_entries(program):
    """The start addresses of the program's unwind entries of no length, in .eh_frame, that lie
    where another entry's code does."""
    out = subprocess.run(["readelf", "--debug-dump=frames", program], check=True, capture_output=True,
                         text=True, errors="replace").stdout
    empty = []
    spans = []
    in_eh_frame = False
    for line in out.splitlines():
        if line.startswith("Contents of the "):
            in_eh_frame = line.startswith("Contents of the .eh_frame section")
            continue
        if not in_eh_frame:
            continue
        m = FDE.search(line)
        if not m:
            continue
        start, end = int(m.group(1), 16), int(m.group(2), 16)
        (empty if start == end else spans).append(start if start == end else (start, end))
    spans.sort()
    starts = [s for s, _ in spans]
    found = []
    for at in empty:
        i = bisect.bisect_right(starts, at) - 1
        if i >= 0 and spans[i][0] <= at < spans[i][1]:
            found.append(at)
    return sorted(found)


def is_elf_program(path):
    if not os.path.isfile(path) or not os.access(path, os.X_OK):
        return False
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def programs(args):
    for arg in args:
        if os.path.isdir(arg):
            for root, dirs, files in os.walk(arg):
                dirs[:] = [d for d in dirs if d != "CMakeFiles"]
                for name in sorted(files):
                    path = os.path.join(root, name)
                    if is_elf_program(path):
                        yield path
        else:
            yield arg


def main(args):
    if not args:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    bad = 0
    checked = 0
    for program in programs(args):
        checked += 1
        empty = empty_entries(program)
        if empty:
            bad += 1
            shown = ", ".join(f"{a:#x}" for a in empty[:5])
            print(f"{program}: {len(empty)} unwind entries of no length inside other code (at {shown})")
    if bad:
        print(f"{bad} of {checked} programs hold unwind entries of no length inside other code: an exception thrown there ends the process")
        return 1
    print(f"unwind tables: {checked} programs, no entry of no length inside other code")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
