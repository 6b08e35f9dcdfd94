#!/usr/bin/env python3
# Where a running Wine process's memory goes: its resident and private
# kilobytes from /proc/<pid>/smaps, summed per mapped file (Wine's DLLs, the
# program's own image, fonts, X shared memory) and for anonymous memory,
# then the largest anonymous mappings one by one (heaps, decoded pictures,
# thread stacks). With --dump DIR the anonymous mappings above 300 kB are
# written there as they are, to be looked at (a decoded picture shows as
# 32-bit rows of the window's width).
#
#   bench/startup/memory_map.py <pid> [--dump DIR]
#
# The pid is the Linux one: pgrep -f 'tavro.exe' under the same WINEPREFIX.
import collections
import os
import sys


def read_maps(pid):
    maps, cur = [], None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 5 and "-" in parts[0] and not parts[0].endswith(":"):
                lo, hi = (int(x, 16) for x in parts[0].split("-"))
                cur = {"lo": lo, "hi": hi, "perm": parts[1], "name": parts[5] if len(parts) > 5 else "[anon]",
                       "rss": 0, "private": 0}
                maps.append(cur)
            elif parts and parts[0] == "Rss:":
                cur["rss"] = int(parts[1])
            elif parts and parts[0] in ("Private_Clean:", "Private_Dirty:"):
                cur["private"] += int(parts[1])
    return maps


def main():
    if len(sys.argv) < 2:
        print(__doc__ or "usage: memory_map.py <pid> [--dump DIR]")
        return 2
    pid = sys.argv[1]
    dump = sys.argv[sys.argv.index("--dump") + 1] if "--dump" in sys.argv else None
    maps = read_maps(pid)
    rss, private = collections.Counter(), collections.Counter()
    for m in maps:
        rss[m["name"]] += m["rss"]
        private[m["name"]] += m["private"]
    print("total: resident %.1f MB, private %.1f MB" % (sum(rss.values()) / 1024, sum(private.values()) / 1024))
    for name, kb in rss.most_common(25):
        print("%8.1f MB resident %8.1f MB private  %s" % (kb / 1024, private[name] / 1024, name))
    print("largest anonymous mappings:")
    anon = sorted((m for m in maps if m["name"] in ("[anon]", "[heap]")), key=lambda m: -m["rss"])
    for m in anon[:15]:
        print("  %x: %8.1f MB mapped, %7.1f MB resident %s" % (m["lo"], (m["hi"] - m["lo"]) / 2**20, m["rss"] / 1024,
                                                              m["perm"]))
    if dump:
        os.makedirs(dump, exist_ok=True)
        with open(f"/proc/{pid}/mem", "rb") as mem:
            for m in anon:
                if m["rss"] < 300:
                    continue
                mem.seek(m["lo"])
                try:
                    data = mem.read(m["hi"] - m["lo"])
                except OSError:
                    continue
                with open(os.path.join(dump, "%x-%dk.bin" % (m["lo"], m["rss"])), "wb") as out:
                    out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
