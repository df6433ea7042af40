#!/usr/bin/env python3
"""What the virtual board costs per SPI transaction, from a callgrind profile of the soak.

    scripts/lib/board_cost.py CALLGRIND_OUT [--edges FUNCTION]

Callgrind counts instructions exactly, whatever the machine's load, so these figures compare
across runs. Per SPI write: the bridge calls wrt_SPI makes (FT_Write) and all they run, divided
by the number of wrt_SPI calls; per SPI read the same for rd_SPI (FT_Write, FT_GetQueueStatus,
FT_Read). The soak's own oracle, which watches every bridge call through the traffic record's
observers, is the test's cost, not the board's: it is taken out and shown apart. Also shown:
the engine's clocking (MpsseEngine::clock_bits) per 8-bit frame of a shifting command, and the
traffic record per bridge call.

--edges FUNCTION lists what FUNCTION calls (inclusive cost, call count), for finding where the
cost goes.
"""
import re
import sys
from collections import defaultdict


def parse(path):
    """Returns self cost per function and (caller, callee) -> [calls, inclusive cost]."""
    names = {}
    self_cost = defaultdict(int)
    edges = defaultdict(lambda: [0, 0])
    fn = None
    cfn = None
    pending_calls = None
    events = None

    def name_of(spec):
        m = re.match(r"\((\d+)\)(?:\s+(.*))?$", spec)
        if not m:
            return spec
        if m.group(2) is not None:
            names[m.group(1)] = m.group(2)
        return names.get(m.group(1), spec)

    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            if line.startswith("events:"):
                events = line.split()[1:]
                continue
            if line.startswith("fn="):
                fn = name_of(line[3:])
                continue
            if line.startswith("cfn="):
                cfn = name_of(line[4:])
                continue
            if line.startswith("calls="):
                pending_calls = int(line[6:].split()[0])
                continue
            if line[0].isdigit() or line[0] in "+-*":
                parts = line.split()
                cost = int(parts[1]) if len(parts) > 1 else 0
                if pending_calls is not None:
                    e = edges[(fn, cfn)]
                    e[0] += pending_calls
                    e[1] += cost
                    pending_calls = None
                elif fn is not None:
                    self_cost[fn] += cost
                continue
    if events and events[0] != "Ir":
        sys.exit(f"{path}: first event is {events[0]}, not Ir")
    return self_cost, edges


def short(name):
    return re.sub(r"\(.*", "", name.replace("(anonymous namespace)::", ""))


def find(self_cost, edges, pattern):
    """Every function whose name (without its arguments) ends in @p pattern."""
    every = set(self_cost) | {a for a, _ in edges} | {b for _, b in edges}
    return [f for f in every if short(f).endswith(pattern)]


def edge(edges, callers, callees):
    calls = cost = 0
    for (a, b), (n, c) in edges.items():
        if a in callers and b in callees:
            calls += n
            cost += c
    return calls, cost


def calls_of(edges, callees):
    return sum(n for (a, b), (n, c) in edges.items() if b in callees)


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    self_cost, edges = parse(args[0])
    if len(args) == 3 and args[1] == "--edges":
        targets = find(self_cost, edges, args[2])
        rows = sorted(((c, n, b) for (a, b), (n, c) in edges.items() if a in targets),
                      reverse=True)
        print(f"{sum(self_cost[t] for t in targets):>14,}  self  {args[2]}")
        for c, n, b in rows:
            print(f"{c:>14,}  {n:>8,}x  {short(b)}")
        return

    f = lambda p: find(self_cost, edges, p)
    named = lambda p: [x for x in f(p) if short(x) == p]
    write_calls = named("FT_Write")
    read_calls = set(write_calls) | set(named("FT_GetQueueStatus")) | set(named("FT_Read"))
    wrt = named("wrt_SPI")
    rd = named("rd_SPI")
    # The oracle's observer, as the traffic record calls it through its std::function.
    oracle = {x for x in set(self_cost) | {b for _, b in edges}
              if "BoardOracle" in x and ("on_call" in x or "_Function_handler" in x)}
    oracle_calls = sum(n for (a, b), (n, c) in edges.items() if b in oracle and a not in oracle)
    oracle_cost = sum(c for (a, b), (n, c) in edges.items() if b in oracle and a not in oracle)
    # What recording a call costs: the entry opened and committed (or recorded whole).
    recording = set(f("Traffic::open")) | set(f("Traffic::commit"))
    # Opened and committed inline, the entry's cost is part of each call's and not apart.
    inline_recording = not recording and bool(f("Traffic::tell"))
    if not recording:
        recording = set(f("Traffic::record"))
    record_calls = oracle_calls or calls_of(edges, set(f("Traffic::commit")) or recording)
    rec_cost = sum(c for (a, b), (n, c) in edges.items() if b in recording and a not in recording)

    def per(callers, callees, label):
        n_tx = calls_of(edges, set(callers))
        calls, cost = edge(edges, set(callers), set(callees))
        # The oracle runs once per bridge call; take out its average share.
        oracle_share = oracle_cost * calls / oracle_calls if oracle_calls else 0
        if n_tx == 0:
            print(f"{label}: none in this run")
            return
        print(f"{label}: {n_tx:,} transactions, {calls:,} bridge calls, "
              f"{(cost - oracle_share) / n_tx:,.0f} instructions each "
              f"(with the soak's oracle {cost / n_tx:,.0f})")

    per(wrt, write_calls, "virtual board per SPI write")
    per(rd, read_calls, "virtual board per SPI read")

    data_byte = f("MpsseEngine::data_byte")
    clock_bits = f("MpsseEngine::clock_bits")
    n, c = edge(edges, set(data_byte), set(clock_bits))
    if n:
        print(f"MpsseEngine::clock_bits per 8-bit frame: {c / n:,.0f} ({n:,} frames)")
    if inline_recording:
        print("traffic record per bridge call: opened and committed inline, counted in the calls")
    elif record_calls:
        print(f"traffic record per bridge call: {(rec_cost - oracle_cost) / record_calls:,.0f} "
              f"(the soak's oracle {oracle_cost / record_calls:,.0f} more)")


if __name__ == "__main__":
    main()
