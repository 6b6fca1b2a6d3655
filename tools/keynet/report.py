#!/usr/bin/python3
"""Scores per kind of song on labelled sets (gen_data.py's or gen_kinds.py's labels.tsv).

Usage: report.py engine DIR1,DIR2,... RESULT.txt [RESULT2.txt ...]
           RESULT: `keynet_features engine` (or `eval`) output for every WAV of the sets, in the sets'
           order and sorted within each: MIREX weighted score, exact accuracy and the errors
           (fifth, relative, parallel, other) per kind and overall, one column group per result.
       report.py live DIR1,DIR2,... REPLAY.txt
           REPLAY: `live_replay` output: share of songs whose key became ready, share of those whose
           first ready key was right, median seconds to the first ready key, last key right.
A set without a kind column (gen_data.py's) counts as kind "original"; gen_kinds.py's kind "mixed"
(gen_data.py's progressions, produced) as "produced".
"""
import os
import sys

import numpy as np

from evaluate import mirex

ERRORS = {0.5: "fifth", 0.3: "relative", 0.2: "parallel", 0.0: "other"}


def labelled(dirs):
    """(key, kind) per WAV, in the order the pipeline lists them."""
    out = []
    for d in dirs:
        rows = {line.split("\t")[0]: line.rstrip("\n").split("\t") for line in open(os.path.join(d, "labels.tsv"))
                if line.strip()}
        for name in sorted(rows):
            r = rows[name]
            kind = r[7] if len(r) > 7 else "original"
            out.append((int(r[1]), "produced" if kind == "mixed" else kind))
    return out


def kinds_of(labels):
    order = []
    for _, kind in labels:
        if kind not in order:
            order.append(kind)
    return order + ["all"]


def engine(labels, results):
    estimates = []
    for path in results:
        rows = [list(map(float, line.split())) for line in open(path) if line.strip()]
        assert len(rows) == len(labels), (path, len(rows), len(labels))
        estimates.append([int(np.argmax(r)) if max(r) > 0 else -1 for r in rows])
    print("%-11s %4s" % ("kind", "n") + "".join(
        " | %-5s %-5s %5s %4s %4s %4s" % ("MIREX", "exact", "fifth", "rel", "par", "oth") for _ in results))
    for kind in kinds_of(labels):
        idx = [i for i, (_, k) in enumerate(labels) if kind in ("all", k)]
        line = "%-11s %4d" % (kind, len(idx))
        for est in estimates:
            scores = [mirex(labels[i][0], est[i]) if est[i] >= 0 else 0.0 for i in idx]
            exact = np.mean([labels[i][0] == est[i] for i in idx])
            counts = [sum(1 for i, s in zip(idx, scores) if s == v and labels[i][0] != est[i]) for v in ERRORS]
            line += " | %.3f %.3f %5d %4d %4d %4d" % (np.mean(scores), exact, *counts)
        print(line)


def live(labels, path):
    rows = [line.split() for line in open(path) if line.strip()]
    assert len(rows) == len(labels), (len(rows), len(labels))
    print("%-11s %4s %6s %12s %9s %8s %6s" % ("kind", "n", "ready", "first right", "median s", "last ok", "failed"))
    for kind in kinds_of(labels):
        idx = [i for i, (_, k) in enumerate(labels) if kind in ("all", k)]
        ready = [i for i in idx if int(rows[i][2]) >= 0]
        right = sum(1 for i in ready if int(rows[i][2]) == labels[i][0])
        times = [float(rows[i][1]) for i in ready]
        last = sum(1 for i in idx if int(rows[i][3]) == labels[i][0])
        failed = sum(1 for i in idx if rows[i][-1] == "FAILED")
        print("%-11s %4d %5.1f%% %5d/%-4d %3.0f%% %9.1f %7.1f%% %6d" % (
            kind, len(idx), 100.0 * len(ready) / len(idx), right, len(ready), 100.0 * right / max(1, len(ready)),
            np.median(times) if times else float("nan"), 100.0 * last / len(idx), failed))


def main():
    mode, dirs = sys.argv[1], sys.argv[2].split(",")
    labels = labelled(dirs)
    if mode == "engine":
        engine(labels, sys.argv[3:])
    else:
        live(labels, sys.argv[3])


if __name__ == "__main__":
    main()
