#!/usr/bin/env python3
"""Checks that the rooms of src/ include only rooms below them, as the compiler resolves includes.

The rooms, their levels and which of them may use Qt Widgets are read from src/Rooms.cmake, the
file the build reads too. A file may include headers of its own room and of rooms on a lower level,
never of a room on its own level or above; only the rooms marked WIDGETS may include a Qt Widgets
(or Qt Print Support) header; and a room links only rooms below it.

The includes are not guessed from the text: every translation unit of src/ in the build's
compile_commands.json is run through the compiler's preprocessor with -H, which lists each header
as the compiler found it (angle brackets, relative paths, any file name, names made by macros),
indented by include depth, so that every header is known with the file that included it. Every
header of src/ is also preprocessed on its own, with the flags of a unit of its room, so that a
header no unit reaches, or one whose include a unit's earlier include hid, is checked as well.

Exit status 0 when every include points down; 1, with one line per problem, otherwise.

Usage: check-layering.py --build BUILD_DIR [--src SRC_DIR] [--rooms ROOMS_FILE] [--jobs N]
"""
import argparse
import concurrent.futures
import json
import os
import pathlib
import re
import shlex
import subprocess
import sys

ROOM_LINE = re.compile(r"^\s*tarno_room\(\s*(\d+)\s+(\w+)([^)]*)\)", re.MULTILINE)
# Qt modules whose headers make a file a screen's.
WIDGET_FOLDERS = ("QtWidgets", "QtPrintSupport")


class Room:
    def __init__(self, name, level, widgets, links):
        self.name, self.level, self.widgets, self.links = name, level, widgets, links


def read_rooms(path):
    rooms = {}
    for match in ROOM_LINE.finditer(path.read_text(encoding="utf-8")):
        words = match.group(3).split()
        links = [w for w in words if w not in ("WIDGETS", "PROGRAM") and "::" not in w]
        rooms[match.group(2)] = Room(match.group(2), int(match.group(1)), "WIDGETS" in words, links)
    return rooms


def room_of(path, src):
    """The room (first folder below src) of a file, or None for a file outside src."""
    try:
        relative = path.relative_to(src)
    except ValueError:
        return None
    return relative.parts[0] if len(relative.parts) > 1 else None


def is_widgets_header(path):
    return any(part in WIDGET_FOLDERS for part in path.parts)


def preprocess_command(arguments, source):
    """The compile command turned into a preprocessor run that prints the include tree."""
    args = list(arguments)
    while args and os.path.basename(args[0]) in ("ccache", "distcc", "sccache"):
        args.pop(0)
    result, skip = [], False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD"):
            continue
        result.append(arg)
    # Drop the unit's own file name; the one to preprocess is appended.
    result = [a for a in result if a != str(source)]
    return result


def include_edges(command, directory, source):
    """(includer, included) pairs of one preprocessor run, resolved as the compiler found them."""
    run = subprocess.run(command + ["-E", "-fdirectives-only", "-H", "-o", os.devnull, str(source)], cwd=directory,
                         capture_output=True, text=True, errors="replace")
    if run.returncode != 0:
        raise RuntimeError(f"{source}: the preprocessor failed:\n{run.stderr.strip()}")
    stack = [pathlib.Path(os.path.realpath(os.path.join(directory, source)))]
    edges = []
    for line in run.stderr.splitlines():
        match = re.match(r"^(\.+) (.+)$", line)
        if not match:
            continue
        depth = len(match.group(1))
        header = pathlib.Path(os.path.realpath(os.path.join(directory, match.group(2))))
        del stack[depth:]
        edges.append((stack[depth - 1], header))
        stack.append(header)
    return edges


def load_units(build, src):
    database = build / "compile_commands.json"
    if not database.exists():
        raise RuntimeError(f"{database} does not exist: configure the build first (CMAKE_EXPORT_COMPILE_COMMANDS).")
    units = []
    for entry in json.loads(database.read_text(encoding="utf-8")):
        directory = entry["directory"]
        source = pathlib.Path(os.path.realpath(os.path.join(directory, entry["file"])))
        if room_of(source, src) is None:
            continue
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        units.append((source, directory, preprocess_command(arguments, entry["file"])))
    return units


def check(src, rooms, build, jobs):
    problems = []
    for room in sorted(rooms.values(), key=lambda r: r.name):
        for link in room.links:
            if link not in rooms:
                problems.append(f"{room.name}: links '{link}', which is no room of the rooms file")
            elif rooms[link].level >= room.level:
                problems.append(f"{room.name} (level {room.level}) links {link} (level {rooms[link].level}): "
                                "a room links only rooms below it")
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        if folder.name not in rooms:
            problems.append(f"{folder}: room '{folder.name}' has no level in the rooms file")

    units = load_units(build, src)
    flags_of_room = {}
    for source, directory, command in units:
        flags_of_room.setdefault(room_of(source, src), (directory, command))
    runs = [(source, directory, command) for source, directory, command in units]
    for header in sorted(p for p in src.rglob("*") if p.is_file() and p.suffix in (".h", ".hpp", ".hh", ".hxx")):
        room = room_of(header, src)
        if room not in flags_of_room:
            problems.append(f"{header}: no unit of room '{room}' in compile_commands.json to check it with")
            continue
        directory, command = flags_of_room[room]
        runs.append((header, directory, command + ["-x", "c++"]))

    edges = set()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = [pool.submit(include_edges, command, directory, source) for source, directory, command in runs]
        for future in futures:
            try:
                edges.update(future.result())
            except RuntimeError as error:
                problems.append(str(error))

    for includer, included in sorted(edges):
        room = room_of(includer, src)
        if room is None or room not in rooms:
            continue
        level = rooms[room].level
        target = room_of(included, src)
        if target is not None:
            if target == room:
                continue
            if target not in rooms:
                problems.append(f"{includer}: includes {included}, of room '{target}', which has no level")
            elif rooms[target].level >= level:
                problems.append(f"{includer}: {room} (level {level}) includes {included} of {target} "
                                f"(level {rooms[target].level}): a room includes only rooms below it")
        elif is_widgets_header(included) and not rooms[room].widgets:
            problems.append(f"{includer}: {room} includes the Qt Widgets header {included}: only the "
                            "screens and the entry use Qt Widgets")
    return problems


def main():
    here = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=pathlib.Path, required=True, help="the build folder (compile_commands.json)")
    parser.add_argument("--src", type=pathlib.Path, default=here / "src")
    parser.add_argument("--rooms", type=pathlib.Path, help="default: Rooms.cmake in the src folder")
    parser.add_argument("--jobs", type=int, default=2)
    options = parser.parse_args()
    src = pathlib.Path(os.path.realpath(options.src))
    rooms = read_rooms(options.rooms or src / "Rooms.cmake")
    problems = check(src, rooms, pathlib.Path(os.path.realpath(options.build)), options.jobs)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} problem(s) with the layering of {src}")
        return 1
    print(f"layering of {src}: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
