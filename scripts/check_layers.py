#!/usr/bin/env python3
"""Checks that every #include of the code points at its own layer or one below.

The layers are the folders of the first block of README.md's "Layout"
section, lowest first: each line of that block that starts with a folder
("src/os/", "plugins/", ...) names one. A file belongs to the layer of the
longest folder that holds it; a quoted #include is looked up as the compiler
does (beside the including file, then in the include roots below) and must
not land in a layer listed after the includer's, nor outside the layers.

  check_layers.py [--root DIR] [--order FILE]
      checks the tree under DIR (default: the checkout holding this script)
      with the order read from FILE (default: DIR/README.md).
  check_layers.py --cycles [--root DIR]
      prints the graph of folders (src/<part>, plugins/<part>, web/<part>,
      the other top-level folders) that the includes make, and its cycles;
      needs no order.

Exits with 1 when an include points up or lands outside the layers, when a
file of a layered top folder is in no layer, or when the order cannot be
read; 0 otherwise.
"""

import argparse
import os
import re
import sys

# Where a quoted include is looked for after the including file's folder:
# the include directories the build gives the code, then those of the tests
# and the top of the tree (where an include would land outside the layers).
INCLUDE_ROOTS = ("src", "plugins", "web", "tests", ".")
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc", ".rc")
SKIPPED_DIRS = {"node_modules", ".git", "build"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_order(readme):
    """The layer folders of the layout block, lowest first."""
    try:
        with open(readme, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise SystemExit(f"check_layers: cannot read the layer order: {e}")
    try:
        start = next(i for i, l in enumerate(lines) if l.strip() == "### Layout")
        fence = next(i for i in range(start + 1, len(lines)) if lines[i].startswith("```"))
        end = next(i for i in range(fence + 1, len(lines)) if lines[i].startswith("```"))
    except StopIteration:
        raise SystemExit(f"check_layers: {readme} has no \"### Layout\" section with a block of folders")
    layers = []
    for line in lines[fence + 1:end]:
        m = re.match(r"(\S+/)(\s|$)", line)
        if m:
            layers.append(m.group(1))
    if not layers:
        raise SystemExit(f"check_layers: the layout block of {readme} names no folder")
    if len(set(layers)) != len(layers):
        raise SystemExit(f"check_layers: a folder appears twice in the layout block of {readme}")
    return layers


def source_files(root, tops):
    for top in tops:
        base = os.path.join(root, top)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = sorted(d for d in dirnames if d not in SKIPPED_DIRS)
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def includes(root, path):
    """(line number, included text, the included file relative to root or None)."""
    try:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read().splitlines()
    except OSError as e:
        raise SystemExit(f"check_layers: cannot read {path}: {e}")
    here = os.path.dirname(path)
    for number, line in enumerate(text, 1):
        m = INCLUDE.match(line)
        if not m:
            continue
        name = m.group(1)
        found = None
        for folder in (here,) + INCLUDE_ROOTS:
            candidate = os.path.normpath(os.path.join(folder, name)).replace(os.sep, "/")
            if not candidate.startswith("../") and os.path.isfile(os.path.join(root, candidate)):
                found = candidate
                break
        yield number, name, found


def layer_of(path, layers):
    best = None
    for index, folder in enumerate(layers):
        if path.startswith(folder) and (best is None or len(folder) > len(layers[best])):
            best = index
    return best


def check(root, layers):
    tops = sorted({layer.split("/")[0] for layer in layers})
    problems = 0
    for path in source_files(root, tops):
        own = layer_of(path, layers)
        if own is None:
            print(f"{path}: in none of the layers (a folder missing from the layout block?)")
            problems += 1
            continue
        for number, name, target in includes(root, path):
            if target is None:
                continue  # not ours (a generated file, or one of a library)
            other = layer_of(target, layers)
            if other is None:
                print(f"{path}:{number}: includes \"{name}\" ({target}), which is outside the layers")
                problems += 1
            elif other > own:
                print(f"{path}:{number}: includes \"{name}\": {layers[other]} stands above {layers[own]}")
                problems += 1
    if problems:
        print(f"check_layers: {problems} problem(s); the order is the first block of README.md's Layout,"
              " lowest first")
        return 1
    print(f"check_layers: every include of {', '.join(tops)} points at its own layer or one below")
    return 0


def folder_of(path):
    parts = path.split("/")
    if parts[0] in ("src", "plugins", "web") and len(parts) > 2:
        return "/".join(parts[:2])
    return parts[0]


def cycles(root):
    tops = ("src", "plugins", "hostapp", "localization", "web")
    edges = {}
    for path in source_files(root, [t for t in tops if os.path.isdir(os.path.join(root, t))]):
        a = folder_of(path)
        edges.setdefault(a, {})
        for _, _, target in includes(root, path):
            if target is None:
                continue
            b = folder_of(target)
            if b != a:
                edges[a][b] = edges[a].get(b, 0) + 1
    print("folder graph (includer -> included: includes):")
    for a in sorted(edges):
        out = ", ".join(f"{b} {n}" for b, n in sorted(edges[a].items()))
        print(f"  {a} -> {out}" if out else f"  {a}")
    # The groups of folders that reach each other, then every elementary
    # cycle, each from its smallest folder (the graph is small).
    reach = {a: set() for a in edges}
    for a in edges:
        todo = list(edges[a])
        while todo:
            b = todo.pop()
            if b not in reach[a]:
                reach[a].add(b)
                todo.extend(edges.get(b, {}))
    groups = sorted({tuple(sorted({a} | {b for b in reach[a] if a in reach.get(b, ())}))
                     for a in edges if a in reach[a]})
    print(f"folders in cycles: {len(groups) if groups else 'none'}")
    for g in groups:
        print("  " + " ".join(g))
    found = []

    def walk(start, node, seen):
        for nxt in sorted(edges.get(node, {})):
            if nxt == start:
                found.append(seen + [start])
            elif nxt > start and nxt not in seen:
                walk(start, nxt, seen + [nxt])

    for start in sorted(edges):
        walk(start, start, [start])
    print(f"cycles: {len(found) if found else 'none'}")
    for c in found:
        print("  " + " -> ".join(c))
    return 0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(description="Fails on an #include that points up the layers.")
    p.add_argument("--root", default=os.path.dirname(here), help="the tree to check")
    p.add_argument("--order", help="the file whose layout block gives the order (default: ROOT/README.md)")
    p.add_argument("--cycles", action="store_true", help="print the folder graph and its cycles")
    args = p.parse_args()
    root = os.path.abspath(args.root)
    if args.cycles:
        return cycles(root)
    layers = read_order(args.order or os.path.join(root, "README.md"))
    return check(root, layers)


if __name__ == "__main__":
    sys.exit(main())
