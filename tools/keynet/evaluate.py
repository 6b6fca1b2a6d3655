#!/usr/bin/python3
"""MIREX weighted key score and exact accuracy of the key network on a labelled feature set.

Usage: evaluate.py LABELS.tsv PROBS.txt          (PROBS from `keynet_features eval`: 24 values a line)
       evaluate.py LABELS.tsv FEATURES.f32 M0 M1 M2  (PyTorch checkpoints, for monitoring training)
Score per excerpt: same key 1, fifth above or below in the same mode 0.5, relative 0.3, parallel 0.2.
"""
import sys

import numpy as np


def mirex(truth, est):
    if truth == est:
        return 1.0
    tt, tm = truth % 12, truth >= 12
    et, em = est % 12, est >= 12
    if tm == em and (et - tt) % 12 in (5, 7):
        return 0.5
    if not tm and em and (et - tt) % 12 == 9:
        return 0.3
    if tm and not em and (et - tt) % 12 == 3:
        return 0.3
    if tt == et and tm != em:
        return 0.2
    return 0.0


def report(keys, probs):
    est = [int(np.argmax(p)) for p in probs]
    scores = [mirex(k, e) for k, e in zip(keys, est)]
    exact = np.mean([k == e for k, e in zip(keys, est)])
    print("excerpts %d  MIREX weighted %.3f  exact %.3f" % (len(keys), np.mean(scores), exact))
    cats = {"fifth": 0.5, "relative": 0.3, "parallel": 0.2, "other": 0.0}
    print("  " + "  ".join("%s %d" % (n, sum(1 for s in scores if s == v)) for n, v in cats.items()))


def main():
    keys = [int(line.split("\t")[1]) for line in open(sys.argv[1]) if line.strip()]
    if len(sys.argv) == 3:
        probs = [list(map(float, line.split())) for line in open(sys.argv[2]) if line.strip()]
        report(keys, probs)
        return
    import torch
    from keynet_model import load_models, whole_probabilities
    models = load_models(sys.argv[3:6])
    d = np.fromfile(sys.argv[2], dtype=np.float32)
    probs, pos = [], 0
    torch.set_num_threads(1)
    while pos < len(d):
        n = int(d[pos:pos + 1].view(np.int32)[0])
        rows = d[pos + 1:pos + 1 + n * 252].reshape(n, 252)
        pos += 1 + n * 252
        probs.append(whole_probabilities(models, rows, False) if n >= 4 else np.zeros(24))
    report(keys, probs)


if __name__ == "__main__":
    main()
