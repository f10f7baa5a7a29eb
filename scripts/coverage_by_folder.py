#!/usr/bin/env python3
"""Prints the lines and branches covered per top folder from a gcovr JSON summary."""
import json
import sys
from collections import defaultdict

with open(sys.argv[1], encoding="utf-8") as f:
    summary = json.load(f)
totals = defaultdict(lambda: [0, 0, 0, 0])
for entry in summary["files"]:
    folder = entry["filename"].split("/", 1)[0]
    t = totals[folder]
    t[0] += entry["line_covered"]
    t[1] += entry["line_total"]
    t[2] += entry["branch_covered"]
    t[3] += entry["branch_total"]


def percent(covered, total):
    return f"{100.0 * covered / total:5.1f}%" if total else "    -"


print(f"{'folder':<10} {'lines':>17} {'':>6}  {'branches':>17} {'':>6}")
for folder in sorted(totals) + ["all"]:
    t = totals[folder] if folder != "all" else [sum(x) for x in zip(*totals.values())]
    print(f"{folder:<10} {t[0]:>8}/{t[1]:<8} {percent(t[0], t[1])}  "
          f"{t[2]:>8}/{t[3]:<8} {percent(t[2], t[3])}")
