#!/usr/bin/python3
"""Calibration of the key network's probabilities: how often the ensemble's most likely key is right
against how sure it says it is, on whole files and on their first 5, 10, 20 and 30 s (what the live
analyser's early snapshots see).

Usage: calibrate.py report M0 M1 M2 FEATURES.f32 [...]      reliability curve and expected calibration
                                                             error (ECE, 10 equal-width bins) per length
       calibrate.py fit M0 M1 M2 OUT_PREFIX FEATURES.f32[,...]
           finds the one temperature T that minimises the negative log-likelihood of the ensemble's
           probabilities on the given (validation) sets, all lengths together, and writes the models
           with their last layer divided by T (OUT_PREFIX0.pt ...): the same inference, softer or
           sharper probabilities.
Labels come from FEATURES.tsv beside each feature file, as train.py reads them.
"""
import sys

import numpy as np
import torch

from keynet_model import load_models, model_logits
from train import load

PREFIX_SECONDS = (5, 10, 20, 30, None)  # None: the whole file
ROWS_PER_SECOND = 22050 / 4096


def logits_by_length(models, items):
    """{length: (logits [files, models, 24], keys)} for every prefix length a file is long enough for."""
    out = {}
    for seconds in PREFIX_SECONDS:
        logits, keys = [], []
        for rows, key in items:
            n = len(rows) if seconds is None else int(round(seconds * ROWS_PER_SECOND))
            if n > len(rows) or n < 16:
                continue
            logits.append(model_logits(models, rows[:n]))
            keys.append(key)
        out[seconds] = (np.array(logits), np.array(keys))
    return out


def probabilities(logits, temperature):
    z = logits / temperature
    z = z - z.max(axis=-1, keepdims=True)
    p = np.exp(z)
    p /= p.sum(axis=-1, keepdims=True)
    return p.mean(axis=1)


def reliability(p, keys, bins=10):
    """ECE and per bin (count, mean confidence, accuracy) of the top key."""
    conf = p.max(axis=1)
    right = p.argmax(axis=1) == keys
    edges = np.linspace(0, 1, bins + 1)
    table, ece = [], 0.0
    for b in range(bins):
        sel = (conf > edges[b]) & (conf <= edges[b + 1])
        if sel.any():
            table.append((int(sel.sum()), float(conf[sel].mean()), float(right[sel].mean())))
            ece += sel.mean() * abs(conf[sel].mean() - right[sel].mean())
        else:
            table.append((0, 0.0, 0.0))
    return ece, table


def nll(p, keys):
    return float(-np.mean(np.log(np.maximum(p[np.arange(len(keys)), keys], 1e-12))))


def report(models, paths, temperature=1.0):
    items = [it for path in paths for it in load(path)]
    for seconds, (logits, keys) in logits_by_length(models, items).items():
        if len(keys) == 0:
            continue
        p = probabilities(logits, temperature)
        ece, table = reliability(p, keys)
        name = "whole" if seconds is None else "%ds" % seconds
        print("%-6s files %4d  exact %.3f  mean confidence %.3f  ECE %.3f  NLL %.3f" %
              (name, len(keys), np.mean(p.argmax(1) == keys), p.max(1).mean(), ece, nll(p, keys)))
        print("        bins (count conf acc): " + "  ".join("%d %.2f %.2f" % t for t in table if t[0]))


def main():
    mode, paths = sys.argv[1], sys.argv[2:5]
    models = load_models(paths)
    torch.set_num_threads(4)
    if mode == "report":
        report(models, sys.argv[5:])
        return
    prefix, sets = sys.argv[5], sys.argv[6].split(",")
    items = [it for path in sets for it in load(path)]
    data = [v for v in logits_by_length(models, items).values() if len(v[1])]
    grid = np.arange(0.5, 3.001, 0.025)
    scores = [np.mean([nll(probabilities(logits, t), keys) for logits, keys in data]) for t in grid]
    best = float(grid[int(np.argmin(scores))])
    print("temperature %.3f (NLL %.4f at 1.0, %.4f at the best)" % (best, scores[int(np.argmin(abs(grid - 1)))], min(scores)))
    for i, m in enumerate(models):
        with torch.no_grad():
            m.lin.weight.div_(best)
            m.lin.bias.div_(best)
        torch.save({"model": m.state_dict(), "temperature": best}, "%s%d.pt" % (prefix, i))


if __name__ == "__main__":
    main()
