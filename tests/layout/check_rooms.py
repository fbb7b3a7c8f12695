#!/usr/bin/env python3
"""Checks that every arrow between the rooms of src/ runs one way.

The rooms and their order come from the README's Layout table, drawn top to
bottom: a file may include files of its own room and of the rooms drawn below
it, never of one drawn above. Rooms that share a row (the routes) never
include one another. The terminal host in host/ uses only what the Layout's
row for it names, and the gateway in host/gateway/ what its own row names.
Exit status 1, with one line per include that breaks the
rule, when any does.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
FOLDER = re.compile(r'`(src|host)/([a-z_]*)/?`')


def layout_rows(readme):
    """The rooms of each row of the Layout table, top row first, and the
    files of the core that each row of host/ allows, by its folder under
    host/ ("" for the host itself)."""
    text = readme.read_text(encoding="utf-8")
    section = text.split("\n## Layout\n", 1)[1].split("\n## ", 1)[0]
    rows, host_uses = [], {}
    for line in section.splitlines():
        if not line.startswith("| `"):
            continue
        first_cell = line.split("|")[1]
        folders = FOLDER.findall(first_cell)
        if not folders:
            continue
        if folders[0][0] == "host":
            host_uses[folders[0][1]] = re.findall(r"`src/([a-z_]+/[a-z_0-9*./]+)`", line.split("|")[3])
            continue
        rows.append([name for kind, name in folders if kind == "src"])
    return rows, host_uses


def main():
    rows, host_uses = layout_rows(ROOT / "README.md")
    level = {}
    for depth, rooms in enumerate(reversed(rows)):
        for room in rooms:
            level[room] = depth
    problems = []
    actual = {p.name for p in (ROOT / "src").iterdir() if p.is_dir()}
    for missing in sorted(actual - set(level)):
        problems.append(f"src/{missing}/ is not in the README's Layout")
    for stale in sorted(set(level) - actual):
        problems.append(f"the README's Layout names src/{stale}/, which does not exist")

    for path in sorted((ROOT / "src").rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        room = path.relative_to(ROOT / "src").parts[0]
        for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            other = target.split("/", 1)[0]
            if other not in level:
                continue
            here = path.relative_to(ROOT)
            if level[other] > level.get(room, -1):
                problems.append(f"{here}: includes {target}, a room above {room}/")
            elif level[other] == level.get(room) and other != room:
                problems.append(f"{here}: includes {target}, a room beside {room}/")

    allowed = {
        folder: [re.compile(re.escape(use).replace(r"\*", "[^/]*") + "$") for use in uses]
        for folder, uses in host_uses.items()
    }
    for path in sorted((ROOT / "host").rglob("*")):
        parts = path.relative_to(ROOT / "host").parts
        if path.suffix not in (".h", ".cpp") or "tests" in parts:
            continue
        folder = parts[0] if parts[0] in allowed else ""
        for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            if target.split("/", 1)[0] not in level:
                continue  # the host's own files
            if not any(rule.match(target) for rule in allowed.get(folder, [])):
                problems.append(f"{path.relative_to(ROOT)}: includes {target}, which the host does not use")

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
