#!/usr/bin/env python3
"""Prints the level changes of the named lines of a VCD pin trace, in time order, one per
line: "<name> <level>". Levels given at time 0 ($dumpvars) are not changes.

    trace_changes.py TRACE.vcd NAME...
"""
import sys


def main() -> int:
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    path, wanted = sys.argv[1], set(sys.argv[2:])
    names = {}  # identifier code -> line name
    levels = {}
    in_header = True
    in_dump = False
    with open(path, encoding="ascii", errors="replace") as trace:
        for raw in trace:
            words = raw.split()
            if not words:
                continue
            if in_header:
                # $var wire 1 <id> <name> $end
                if words[0] == "$var" and len(words) >= 6 and words[4] in wanted:
                    names[words[3]] = words[4]
                elif words[0] == "$enddefinitions":
                    in_header = False
                continue
            word = words[0]
            if word == "$dumpvars":
                in_dump = True
                continue
            if word == "$end":
                in_dump = False
                continue
            if word.startswith("#"):
                continue
            if word[0] in "01xz" and word[1:] in names:
                name = names[word[1:]]
                if not in_dump and levels.get(name) != word[0]:
                    print(f"{name} {word[0]}")
                levels[name] = word[0]
    missing = wanted - set(names.values())
    if missing:
        print("no such line in the trace: " + " ".join(sorted(missing)), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
