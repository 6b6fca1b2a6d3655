#!/usr/bin/python3
"""Trains one key-network model on network rows written by keynet_features.

Usage: train.py MODEL_INDEX SEED OUT.pt FEATURES.f32[:LABELS.tsv] ... [--minutes M | --steps N] [--threads T]
                [--rows R] [--rows-max R2] [--rows-min R0] [--batch B] [--init MODEL.pt] [--lr LR] [--wd WD]
                [--smooth S] [--eq E] [--valid FEATURES.f32[,FEATURES2.f32...]]
Augmentation: the 252 bins are cropped at offset 18 + 3s for s in -6..6 with the label rotated
(reading s semitones higher shows the music s semitones lower), random level (gain before the
log), random crop position and length (R rows, or a multiple of 4 from R, or R0 when given, to R2 per
batch; short crops teach the network how little a few seconds tell), and with
--eq a random spectral tilt of up to exp(+-E) from the lowest to the highest bin.
--init starts from trained weights (fine-tuning); --smooth is label smoothing, --wd AdamW's weight
decay. Checkpoints every 100 steps to OUT.pt.ckpt; a run resumes.
--valid scores the model alone (whole-file probabilities, MIREX weighted, the mean over the sets) on
validation sets of its own every 500 steps and at the end, and keeps the best-scoring weights in OUT.best.pt (early
stopping without looking at the held-out set).
"""
import glob
import math
import os
import sys
import time

import numpy as np
import torch
import torch.nn.functional as F

from keynet_model import make_model, whole_probabilities, INPUT_BINS
from evaluate import mirex


def path_labels(path):
    """FEATURES.f32 is described by FEATURES.tsv (one line per file: name, key index)."""
    return os.path.splitext(path)[0] + ".tsv"


def load(spec):
    path, labels = spec.split(":") if ":" in spec else (spec, path_labels(spec))
    keys = [int(line.split("\t")[1]) for line in open(labels) if line.strip()]
    d = np.fromfile(path, dtype=np.float32)
    items, p, i = [], 0, 0
    while p < len(d):
        n = int(d[p:p + 1].view(np.int32)[0])
        rows = d[p + 1:p + 1 + n * 252].reshape(n, 252)
        p += 1 + n * 252
        if n >= 24:
            items.append((rows, keys[i]))
        i += 1
    return items


def validation_score(model, sets):
    """Mean over the validation sets of each set's mean MIREX score: every set counts the same."""
    model.eval()
    means = [np.mean([mirex(key, int(np.argmax(whole_probabilities([model], rows, False)))) for rows, key in items])
             for items in sets]
    model.train()
    return float(np.mean(means))


def batch(items, rng, size, rows, eq=0.0):
    x = np.zeros((size, 1, rows, INPUT_BINS), dtype=np.float32)
    y = np.zeros(size, dtype=np.int64)
    for j in range(size):
        r, key = items[rng.integers(len(items))]
        n = r.shape[0]
        length = min(rows, n // 4 * 4)
        t0 = rng.integers(0, n - length + 1)
        s = int(rng.integers(-6, 7))
        crop = r[t0:t0 + length, 18 + 3 * s:18 + 3 * s + INPUT_BINS]
        gain = float(np.exp(rng.uniform(np.log(0.2), np.log(5.0))))
        if eq > 0:
            # A gentle random tilt, as from a different mix or microphone.
            tilt = rng.uniform(-eq, eq)
            gain = gain * np.exp(tilt * (np.arange(INPUT_BINS, dtype=np.float32) / (INPUT_BINS - 1) - 0.5))
        crop = np.log1p(np.expm1(crop) * gain).astype(np.float32)
        x[j, 0, :length] = crop
        # Short excerpts are zero-padded at the end, as the network sees silence after a file.
        base = 0 if key < 12 else 12
        y[j] = base + (key - base - s) % 12
    return torch.from_numpy(x), torch.from_numpy(y)


def main():
    args = sys.argv[1:]
    opts = {}
    for name in ("--minutes", "--steps", "--threads", "--rows", "--rows-max", "--rows-min", "--batch", "--init", "--lr", "--wd",
                 "--smooth", "--eq", "--valid"):
        if name in args:
            i = args.index(name)
            opts[name] = args[i + 1] if name in ("--init", "--valid") else float(args[i + 1])
            del args[i:i + 2]
    index, seed, out = int(args[0]), int(args[1]), args[2]
    torch.set_num_threads(int(opts.get("--threads", 1)))
    torch.manual_seed(seed)
    rng = np.random.default_rng(seed)
    # Feature files may still be arriving: patterns are globbed again every 100 steps.
    patterns, loaded, items = args[3:], set(), []

    def refresh():
        for pattern in patterns:
            path, _, labels = pattern.partition(":")
            for f in sorted(glob.glob(path)):
                if f not in loaded and os.path.exists(f + ".done"):
                    loaded.add(f)
                    items.extend(load(f + (":" + labels if labels else "")))
    refresh()
    model = make_model(index)
    if "--init" in opts:
        model.load_state_dict(torch.load(opts["--init"])["model"])
    lr = opts.get("--lr", 2e-3)
    smooth = opts.get("--smooth", 0.0)
    eq = opts.get("--eq", 0.0)
    opt = torch.optim.AdamW(model.parameters(), lr=lr, weight_decay=opts.get("--wd", 1e-4))
    step, elapsed = 0, 0.0
    valid = [load(path) for path in opts["--valid"].split(",")] if "--valid" in opts else []
    best_path = os.path.splitext(out)[0] + ".best.pt"
    best = torch.load(best_path)["score"] if valid and os.path.exists(best_path) else -1.0

    def check_validation():
        nonlocal best
        score = validation_score(model, valid)
        print("model %d step %d validation %.4f (best %.4f)" % (index, step, score, max(best, score)), flush=True)
        if score > best:
            best = score
            torch.save({"model": model.state_dict(), "step": step, "score": score}, best_path)
    ckpt = out + ".ckpt"
    if os.path.exists(ckpt):
        state = torch.load(ckpt)
        model.load_state_dict(state["model"])
        opt.load_state_dict(state["opt"])
        step, elapsed = state["step"], state["elapsed"]
        rng = np.random.default_rng([seed, step])
    rows = int(opts.get("--rows", 48))
    rows_max = int(opts.get("--rows-max", rows))
    rows_min = int(opts.get("--rows-min", rows))
    size = int(opts.get("--batch", 16))
    budget = opts.get("--minutes", 0) * 60.0
    max_steps = int(opts.get("--steps", 0))
    start = time.time() - elapsed
    losses, hits = [], []
    while True:
        elapsed = time.time() - start
        frac = step / max_steps if max_steps else elapsed / budget
        if frac >= 1.0:
            break
        for g in opt.param_groups:
            g["lr"] = lr * (0.02 + 0.98 * 0.5 * (1 + math.cos(math.pi * min(1.0, frac))))
        n = rows if rows_max <= rows else 4 * int(rng.integers(min(rows, rows_min) // 4, rows_max // 4 + 1))
        x, y = batch(items, rng, size, n, eq)
        logits = model(x)
        loss = F.cross_entropy(logits, y, label_smoothing=smooth)
        opt.zero_grad()
        loss.backward()
        opt.step()
        losses.append(loss.item())
        hits.append((logits.argmax(1) == y).float().mean().item())
        step += 1
        if step % 50 == 0:
            print("model %d step %d %.0fs items %d loss %.3f acc %.3f" % (index, step, elapsed, len(items), np.mean(losses), np.mean(hits)),
                  flush=True)
            losses, hits = [], []
        if valid and step % 500 == 0:
            check_validation()
        if step % 100 == 0:
            refresh()
            torch.save({"model": model.state_dict(), "opt": opt.state_dict(), "step": step, "elapsed": elapsed},
                       ckpt + ".tmp")
            os.replace(ckpt + ".tmp", ckpt)
    if valid and step % 500 != 0:
        check_validation()
    torch.save({"model": model.state_dict(), "step": step}, out)
    print("model %d done after %d steps" % (index, step), flush=True)


if __name__ == "__main__":
    main()
