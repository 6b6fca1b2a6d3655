#!/usr/bin/python3
"""Averages the weights of two checkpoints of one model (the same shapes, one run continued from the
other): a model between the two, often better than either on material neither stage favoured.

Usage: average_models.py A.pt B.pt OUT.pt
"""
import sys

import torch


def main():
    a, b, out = sys.argv[1:4]
    wa, wb = torch.load(a)["model"], torch.load(b)["model"]
    if wa.keys() != wb.keys() or any(wa[k].shape != wb[k].shape for k in wa):
        sys.exit("%s and %s are not the same model" % (a, b))
    mean = {k: ((wa[k].double() + wb[k].double()) / 2).to(wa[k].dtype) for k in wa}
    torch.save({"model": mean, "step": 0}, out)


if __name__ == "__main__":
    main()
