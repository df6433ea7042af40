#!/usr/bin/env python3
"""What one process costs over a spell of real time, seen from outside through /proc.

    proc_figures.py PID SECONDS [POLL_MS]

Prints one line: "cpu_ns switches voluntary involuntary main_voluntary main_involuntary
threads started ended stat_cpu_ns" (threads: how many were seen; started, ended: how many
of them came or went during the spell).

The kernel counts context switches per thread and drops a thread's counts when it ends, so a
single look at the start and one at the end misses whatever ran on threads that came or went
in between (Qt's pool threads, which end after a while idle, the X connection's reader). This
looks at every thread every POLL_MS (10 ms by default) and keeps the last counts it saw of each,
a thread born meanwhile counting from zero. A thread that lives and ends between two looks is
still missed: the CPU figure of /proc/PID/stat, which the kernel keeps for ended threads too
(in clock ticks), is printed beside the sum so that such a miss shows.
"""

import os
import sys
import time


def read_task(pid, tid):
    """(voluntary, involuntary, cpu_ns) of one thread, or None once it has ended."""
    base = "/proc/%d/task/%d/" % (pid, tid)
    try:
        with open(base + "status") as f:
            status = f.read()
        with open(base + "schedstat") as f:
            cpu_ns = int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return None
    vol = invol = 0
    for line in status.splitlines():
        if line.startswith("voluntary_ctxt_switches:"):
            vol = int(line.split()[1])
        elif line.startswith("nonvoluntary_ctxt_switches:"):
            invol = int(line.split()[1])
    return vol, invol, cpu_ns


def tasks(pid):
    try:
        return [int(t) for t in os.listdir("/proc/%d/task" % pid)]
    except OSError:
        return []


def stat_cpu_ns(pid):
    """utime + stime of the whole process, ended threads included."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0
    ticks = int(fields[11]) + int(fields[12])
    return ticks * 1_000_000_000 // os.sysconf("SC_CLK_TCK")


def main():
    pid = int(sys.argv[1])
    seconds = float(sys.argv[2])
    poll = (float(sys.argv[3]) if len(sys.argv) > 3 else 10.0) / 1000.0

    first = {}  # tid -> counts when first seen; zero for a thread born during the spell
    last = {}   # tid -> counts when last seen, ended threads included
    alive = set()
    started = ended = 0
    stat0 = stat_cpu_ns(pid)
    for tid in tasks(pid):
        counts = read_task(pid, tid)
        if counts is not None:
            first[tid] = last[tid] = counts
            alive.add(tid)
    end = time.monotonic() + seconds
    while alive:
        now = time.monotonic()
        if now >= end:
            break
        time.sleep(min(poll, end - now))
        now_alive = set()
        for tid in tasks(pid):
            counts = read_task(pid, tid)
            if counts is None:
                continue
            now_alive.add(tid)
            if tid not in first:
                first[tid] = (0, 0, 0)
                started += 1
            last[tid] = counts
        ended += len(alive - now_alive)
        alive = now_alive
    stat1 = stat_cpu_ns(pid)

    vol = invol = cpu = 0
    for tid, counts in last.items():
        base = first[tid]
        vol += counts[0] - base[0]
        invol += counts[1] - base[1]
        cpu += counts[2] - base[2]
    main_now = last.get(pid, (0, 0, 0))
    main_base = first.get(pid, (0, 0, 0))
    print(cpu, vol + invol, vol, invol, main_now[0] - main_base[0], main_now[1] - main_base[1],
          len(last), started, ended, stat1 - stat0)


if __name__ == "__main__":
    main()
