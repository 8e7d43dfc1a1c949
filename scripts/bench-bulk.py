#!/usr/bin/env python3
"""Many queries over registries that limit their clients: whois-lookup against Debian's whois.

Run by bench-bulk.sh inside a private network and mount namespace. Starts REGISTRIES whois
servers on 127.0.0.10 and up, port 43, named whois.nic.tldN (and tldN.whois-servers.net) by
the namespace's hosts file. Each answers after 50 ms, or at once with its limit text when one
client has asked it more than 5 times within a second. Then:
  - whois-lookup --jobs 8 --json --file LIST, for lists of 1,000 and 3,000 queries: its wall
    time against the time the limits allow, how many queries ended limited, its peak memory;
  - Debian's whois for the same 1,000 queries through xargs -P 8: its wall time and how many
    of its answers were limit texts.
Usage: bench-bulk.py WHOIS_LOOKUP SCRATCH_DIR
"""
import asyncio
import collections
import gc
import json
import os
import subprocess
import sys
import threading
import time

REGISTRIES = 20
PER_SECOND = 5
ANSWER_DELAY = 0.05
LIMIT_TEXT = b"WHOIS LIMIT EXCEEDED - SEE WWW.PIR.ORG/WHOIS FOR DETAILS\r\n"


def address(k):
    return "127.0.0.%d" % (10 + k)


class Registry:
    def __init__(self, k):
        self.k = k
        self.recent = collections.defaultdict(collections.deque)  # client -> request times
        self.answered = 0
        self.refused = 0

    async def serve(self, reader, writer):
        try:
            line = await reader.readline()
            client = writer.get_extra_info("peername")[0]
            now = time.monotonic()
            recent = self.recent[client]
            while recent and now - recent[0] >= 1.0:
                recent.popleft()
            recent.append(now)
            if len(recent) > PER_SECOND:
                self.refused += 1
                writer.write(LIMIT_TEXT)
            else:
                await asyncio.sleep(ANSWER_DELAY)
                query = line.decode("ascii", "replace").strip()
                self.answered += 1
                writer.write(("Domain Name: %s\r\nRegistrar: Bench Registrar\r\n"
                              "Creation Date: 2001-02-03T04:05:06Z\r\n%s\r\n"
                              % (query.upper(), "#" * 120)).encode())
            await writer.drain()
        finally:
            writer.close()


def start_servers(registries):
    loop = asyncio.new_event_loop()
    started = threading.Event()

    async def main():
        # The registries stand for servers on machines of their own: they go first on this
        # one's processors, so that their count of queries does not lag behind the clients.
        try:
            os.setpriority(os.PRIO_PROCESS, threading.get_native_id(), -10)
        except OSError:
            pass
        for registry in registries:
            await asyncio.start_server(registry.serve, address(registry.k), 43, backlog=256)
        started.set()
        await asyncio.Event().wait()

    thread = threading.Thread(target=lambda: loop.run_until_complete(main()), daemon=True)
    thread.start()
    started.wait()


def query_list(count):
    return ["name%d.tld%d" % (i, i % REGISTRIES) for i in range(count)]


def run_measured(argv, scratch, env=None):
    """Runs argv; returns (seconds, peak resident KiB, stdout bytes).

    The peak comes from GNU time, which starts the program from a process of its own: a
    program started from this one would count this process's memory, which it had before it
    ran, as its own peak."""
    report = os.path.join(scratch, "peak.txt")
    started = time.monotonic()
    process = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + argv,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    seconds = time.monotonic() - started
    with open(report) as peak:
        return seconds, int(peak.read().split()[-1]), process.stdout


def limits_allow(count):
    """The least time the servers' limits allow for `count` queries spread evenly."""
    per_registry = -(-count // REGISTRIES)
    windows = (per_registry - 1) // PER_SECOND
    return windows * 1.0 + ANSWER_DELAY


def main():
    whois_lookup, scratch = sys.argv[1], sys.argv[2]
    # The registries count queries as they take them in: no collector pause may bunch them.
    gc.disable()
    registries = [Registry(k) for k in range(REGISTRIES)]
    start_servers(registries)

    config = os.path.join(scratch, "config", "whois-desktop")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "servers.tsv"), "w") as table:
        table.write("hosts\ttlds\tcharset\tlimits\tdate_offset\tsource\n")
        for k in range(REGISTRIES):
            table.write("whois.nic.tld%d\ttld%d\t-\t%d/1s\t-\tthe benchmark's registry\n"
                        % (k, k, PER_SECOND))
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(scratch, "config"),
               XDG_CACHE_HOME=os.path.join(scratch, "cache"))

    print("%d registries on loopback, each answering in %d ms and refusing more than %d "
          "queries a second from one client" % (REGISTRIES, ANSWER_DELAY * 1000, PER_SECOND))
    results = {}
    for count in (1000, 3000):
        path = os.path.join(scratch, "list-%d.txt" % count)
        with open(path, "w") as out:
            out.write("\n".join(query_list(count)) + "\n")
        # The registries count per client over the last second: each run starts as a new
        # client would, not straight after the last one's queries.
        time.sleep(2.0)
        refused_before = sum(r.refused for r in registries)
        seconds, peak, out = run_measured(
            [whois_lookup, "--no-rdap", "--jobs", "8", "--json", "--file", path], scratch, env=env)
        outcomes = collections.Counter(json.loads(line)["outcome"]
                                       for line in out.decode().splitlines())
        refused = sum(r.refused for r in registries) - refused_before
        allowed = limits_allow(count)
        results[count] = (seconds, peak)
        print("whois-lookup --jobs 8, %d queries: %.2f s (the limits allow %.2f s: %.2fx), "
              "%s, %d refusals seen by the servers, peak memory %.1f MiB"
              % (count, seconds, allowed, seconds / allowed, dict(outcomes), refused,
                 peak / 1024.0))

    # Debian's whois: one process a query, eight at a time.
    queries = query_list(1000)
    pairs = "".join("whois.nic.%s %s\n" % (q.split(".")[1], q) for q in queries)
    time.sleep(2.0)
    before = sum(r.refused for r in registries)
    started = time.monotonic()
    process = subprocess.run(
        ["xargs", "-P", "8", "-L", "1", "sh", "-c", 'whois -h "$0" "$1"'],
        input=pairs.encode(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    seconds = time.monotonic() - started
    limited = process.stdout.count(LIMIT_TEXT.strip())
    print("whois (Debian) through xargs -P 8, 1000 queries: %.2f s, %d of its answers were "
          "limit texts (%d refusals seen by the servers)"
          % (seconds, limited, sum(r.refused for r in registries) - before))
    grew = results[3000][1] - results[1000][1]
    print("memory: %.1f MiB for 1,000 queries, %.1f MiB for 3,000 (%+.1f MiB)"
          % (results[1000][1] / 1024.0, results[3000][1] / 1024.0, grew / 1024.0))


if __name__ == "__main__":
    main()
