#!/usr/bin/env python3
"""The include graph of the rooms, drawn from the code.

    python3 tools/include_graph.py [checkout]

A room is a folder under src/ (the sampler library's public header under
include/o1tables counts as the sampler's, and tools/ is a room of its own).
Prints, for every room, its floor and the rooms it includes, with the number
of include lines; then flags every include that runs up the floors (from a
room to one on a higher floor, or to a room of the same floor) and every
circle of rooms.  Exits 1 when it flagged anything.
"""
import os
import re
import sys

# The floors: a room may include only rooms on lower floors.
FLOORS = {
    "format": 0, "options": 0, "runtime": 0,
    "ground": 1, "numeric": 1,
    "plan_files": 2,
    "planning": 3, "plain": 3, "tight": 3, "result": 3,
    "kinds": 4,
    "app": 5,
    "sampler": 1,
    "capi": 2,      # the C API on the sampler library (src/fortran, the
                    # FORTRAN module on the C API, holds no C++ file)
    "python": 2,    # the Python module on the sampler library
    "tools": 6,
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def room_of_file(rel):
    parts = rel.split("/")
    if parts[0] == "src" and len(parts) > 2:
        return parts[1]
    if parts[0] == "include" and len(parts) > 2 and parts[1] == "o1tables":
        return "sampler"
    if parts[0] == "tools":
        return "tools"
    return None


def room_of_include(target, rooms, own):
    head = target.split("/")[0]
    if head == "o1tables":
        return "sampler"
    if "/" in target and head in rooms:
        return head
    return own  # a header beside the file


def circles(edges):
    """The strongly connected sets of more than one room (Tarjan)."""
    index, low, stack, on, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(edges.get(v, {})):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    rooms = {d for d in os.listdir(os.path.join(root, "src")) if os.path.isdir(os.path.join(root, "src", d))}
    edges = {}
    for top in ("src", "include", "tools"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                rel = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                own = room_of_file(rel)
                if own is None:
                    continue
                edges.setdefault(own, {})
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    for target in INCLUDE.findall(f.read()):
                        other = room_of_include(target, rooms, own)
                        if other != own:
                            edges[own].setdefault(other, []).append(f"{rel} -> {target}")

    def floor(room):
        return FLOORS.get(room, "?")

    flagged = 0
    for room in sorted(edges, key=lambda r: (str(floor(r)), r)):
        reads = ", ".join(f"{o} ({len(v)})" for o, v in sorted(edges[room].items())) or "nothing"
        print(f"[{floor(room)}] {room:11s} includes {reads}")
    for room in sorted(edges):
        for other, lines in sorted(edges[room].items()):
            a, b = FLOORS.get(room), FLOORS.get(other)
            if a is None or b is None or b >= a:
                for line in lines:
                    print(f"UP    {room} -> {other}: {line}")
                    flagged += 1
    for group in circles(edges):
        print("CIRCLE " + " <-> ".join(group))
        flagged += 1
    return 1 if flagged else 0


if __name__ == "__main__":
    sys.exit(main())
