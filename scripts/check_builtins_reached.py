#!/usr/bin/env python3
"""Fails when a built-in function is not called by any query file.

The names are read from the parser's table (engine/syn/expr/builtin_name.cpp): every leaf, every
group that is a name by itself ("rand", "rand::uuid", "array::sort") and the bare names. A name is
reached when a line of testing/queries/*.query outside a comment calls it: the name, in any
letter case, then "(". Usage: scripts/check_builtins_reached.py [repo root]
"""
import pathlib
import re
import sys

EXPECTED = 282


def builtin_names(table: str) -> list[str]:
    names = set(re.findall(r'\bL\("([^"]+)"\)', table))
    names |= set(re.findall(r'Group \w+\{"([^"]+)", true,', table))
    bare = re.search(r"kBareNames = \{([^}]*)\}", table)
    if bare:
        names |= set(re.findall(r'"([^"]+)"', bare.group(1)))
    return sorted(names)


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    names = builtin_names((root / "engine/syn/expr/builtin_name.cpp").read_text())
    if len(names) != EXPECTED:
        print(f"check_builtins_reached: the parser's table gives {len(names)} built-in names, not {EXPECTED}")
        return 1
    calls = "\n".join(
        line
        for query in sorted((root / "testing/queries").glob("*.query"))
        for line in query.read_text().splitlines()
        if not line.lstrip().startswith("#")
    )
    missing = [
        n for n in names if not re.search(r"(?<![\w:])" + re.escape(n) + r"\s*\(", calls, re.IGNORECASE)
    ]
    for n in missing:
        print(f"check_builtins_reached: no query file calls {n}()")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
