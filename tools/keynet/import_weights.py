#!/usr/bin/python3
"""Reads the built-in key-network weights back into PyTorch checkpoints, so that a training stage can
continue from the weights the library ships (the reverse of export_weights.py).

Usage: import_weights.py REPO_DIR OUT_PREFIX    (writes OUT_PREFIX0.pt, OUT_PREFIX1.pt, OUT_PREFIX2.pt)
"""
import os
import sys

import numpy as np
import torch

from keynet_layout import WEIGHTS_FILE, read_layout, weight_count
from keynet_model import make_model


def main():
    repo, prefix = sys.argv[1], sys.argv[2]
    values = np.fromfile(os.path.join(repo, WEIGHTS_FILE), dtype="<f4")
    for i, layers in enumerate(read_layout(repo)):
        model = make_model(i)
        state = model.state_dict()
        for position, layer in enumerate(layers):
            if layer.type == "Pooling":
                continue
            name = "lin" if layer.type == "Linear" else "c%d" % position
            split = layer.offset + weight_count(layer)
            weight = values[layer.offset:split]
            state[name + ".weight"] = torch.from_numpy(weight.reshape(state[name + ".weight"].shape).copy())
            state[name + ".bias"] = torch.from_numpy(values[split:split + layer.out].copy())
        model.load_state_dict(state)
        torch.save({"model": model.state_dict(), "step": 0}, "%s%d.pt" % (prefix, i))


if __name__ == "__main__":
    main()
