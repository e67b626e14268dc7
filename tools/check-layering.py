#!/usr/bin/env python3
"""Checks that the rooms of src/ include only rooms below them.

Each room has a level; a file may include headers of its own room and of rooms on a lower level,
never of a room on its own level or above. Rooms on one level are siblings that know nothing of
each other (outputs and costing, the screens). Exit status 1, with one line per back arrow, when a
file breaks the rule or a room is missing from the table.

Usage: check-layering.py [SRC_FOLDER]   (default: src/ beside this script's folder)
"""
import pathlib
import re
import sys

LEVELS = {
    "base": 0,        # errors, text utilities, money, periods
    "db": 1,          # the dataset layer and its backends
    "xlsx": 1,        # the workbook layer (uses base only)
    "context": 2,     # data module, host context, settings, the operator interfaces
    "schema": 2,      # the payroll tables' descriptions
    "extraction": 3,  # RPTRX from the payroll history
    "demo": 3,        # the demo company
    "outputs": 4,     # pivot, mapped and variance workbooks, CSV
    "costing": 4,     # the costing report's layout and export devices
    "run": 5,         # the run driver and the operator's choices
    "progress": 6,    # screens: progress window and message boxes
    "preview": 6,     # screens: costing preview
    "mapping": 6,     # screens: allowance code mapping form
    "dialog": 7,      # screens: the report dialog
    "entry": 8,       # the exported entry and the batch interface
    "host": 9,        # the launcher
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"', re.MULTILINE)


def check(src: pathlib.Path) -> list[str]:
    problems = []
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        if folder.name not in LEVELS:
            problems.append(f"{folder}: room '{folder.name}' has no level in check-layering.py")
            continue
        level = LEVELS[folder.name]
        for path in sorted(folder.rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for match in INCLUDE.finditer(text):
                room = match.group(1)
                if room == folder.name or room not in LEVELS:
                    continue
                if LEVELS[room] >= level:
                    line = text.count("\n", 0, match.start()) + 1
                    problems.append(
                        f"{path}:{line}: {folder.name} (level {level}) includes {room} "
                        f"(level {LEVELS[room]}): a room includes only rooms below it")
    return problems


def main() -> int:
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src"
    problems = check(src)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) against the layering of {src}")
        return 1
    print(f"layering of {src}: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
