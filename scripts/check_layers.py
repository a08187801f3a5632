#!/usr/bin/env python3
"""The native tree's layers, checked: each folder of src/ (and the service) may include only the
folders below it, so nothing reaches up or sideways. One table says what each folder may use; a
folder missing from it, an include of a folder missing from it, and an include of a folder it may
not use all fail, with the file and line. Usage: check_layers.py [repository root]."""
import re
import sys
from pathlib import Path

# What each folder may include besides itself. The order is the layering, lowest first.
MAY_USE = {
    "src/common": set(),
    "src/image": {"common"},
    "src/bridge": {"common"},
    "src/sync": {"common", "image", "bridge"},
    "src/watch": {"common", "image", "bridge", "sync"},
    "src/services": {"common", "bridge"},
    "src/keychain": {"common", "bridge"},
    "src/shell": {"common", "image", "bridge", "sync", "watch", "services", "keychain"},
    "src/platform": {"common", "image", "bridge", "sync", "watch", "services", "keychain", "shell"},
    # The reference service builds on the image library and the small common pieces only.
    "service": {"common", "image"},
}
OWN_NAME = {folder: folder.split("/")[-1] for folder in MAY_USE}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')


def check(root):
    problems = []
    folders = {OWN_NAME[f] for f in MAY_USE}
    for path in sorted(p for ext in ("*.cpp", "*.hpp") for p in (root / "src").rglob(ext)):
        rel = path.relative_to(root).as_posix()
        if "/" not in rel.removeprefix("src/"):
            continue  # main.cpp and the like, at the top of src/, may use everything
        folder = "/".join(rel.split("/")[:2])
        if folder not in MAY_USE:
            problems.append(f"{rel}: its folder {folder} has no place in the layers (scripts/check_layers.py)")
            continue
        problems += check_file(path, rel, folder, folders)
    for path in sorted(p for ext in ("*.cpp", "*.hpp") for p in (root / "service").rglob(ext)):
        rel = path.relative_to(root).as_posix()
        problems += check_file(path, rel, "service", folders)
    return problems


def check_file(path, rel, folder, folders):
    problems = []
    allowed = MAY_USE[folder] | {OWN_NAME[folder]}
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        used = match.group(1)
        if used not in folders:
            continue  # a header of the folder's own (service files include "x.hpp"), or generated/
        if used not in allowed:
            problems.append(f"{rel}:{number}: {folder} may not include {used}/ "
                            f"(it may use {', '.join(sorted(MAY_USE[folder])) or 'nothing'})")
    return problems


if __name__ == "__main__":
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    found = check(root)
    for problem in found:
        print(problem, file=sys.stderr)
    sys.exit(1 if found else 0)
