#!/usr/bin/python3
"""Writes trained key-network models as the library's weights file and the golden file.

Usage: export_weights.py M0.pt M1.pt M2.pt REPO_DIR

Writes REPO_DIR/analysis/harmony/KeyNetWeights.bin (float32, little-endian, every layer's weights
then its bias, in the order and at the offsets of the layer layout in
analysis/harmony/KeyNetWeights.cpp) and REPO_DIR/tests/data/keynet_golden.txt. Every tensor is
checked against that layout first; on a mismatch nothing is written. Models of other shapes need
the layout edited first (and keynet_model.WIDTHS for training). The same checkpoints give
byte-identical files.
"""
import os
import sys

import numpy as np
import torch

from keynet_layout import WEIGHTS_FILE, LayoutError, read_layout, total_values, weight_count
from keynet_model import make_model, golden_input, whole_probabilities

GOLDEN_FILE = os.path.join("tests", "data", "keynet_golden.txt")


def little_endian(tensor):
    return tensor.detach().cpu().numpy().astype("<f4")


def model_values(model, layers, where):
    """(offset, float32 array) per weight and bias tensor of the model, in layout order; fails
    unless every layer's tensors have the layout's shapes and every parameter is used once.
    A convolution at layout position i is the module c<i>, the linear head the module lin."""
    values, used = [], set()
    for i, layer in enumerate(layers):
        name = "lin" if layer.type == "Linear" else "c%d" % i
        if layer.type == "Pooling":
            if hasattr(model, name):
                raise LayoutError("%s: layer %d is pooling in the layout, but the model has %s" % (where, i, name))
            continue
        module = getattr(model, name, None)
        if module is None:
            raise LayoutError("%s: layer %d (%s) has no module %s" % (where, i, layer.type, name))
        weight, bias = little_endian(module.weight), little_endian(module.bias)
        shape = (layer.out, layer.inputs, layer.k, layer.k) if layer.type == "Convolution" else (layer.out, layer.inputs)
        if weight.shape != shape or bias.shape != (layer.out,):
            raise LayoutError("%s: %s has weights %s and bias %s; the layout says %s and (%d,)"
                              % (where, name, weight.shape, bias.shape, shape, layer.out))
        values.append((layer.offset, weight.ravel()))
        values.append((layer.offset + weight_count(layer), bias))
        used.add(name)
    unused = {key.split(".")[0] for key in model.state_dict()} - used
    if unused:
        raise LayoutError("%s: the layout has no place for %s" % (where, ", ".join(sorted(unused))))
    return values


def weights_file_contents(models, layout):
    """All models' values as one float32 little-endian array, checked against the layout."""
    if len(models) != len(layout):
        raise LayoutError("the layout lists %d models, %d checkpoints were given" % (len(layout), len(models)))
    out = np.zeros(total_values(layout), dtype="<f4")
    written = np.zeros(out.size, dtype=bool)
    for m, (model, layers) in enumerate(zip(models, layout)):
        for offset, array in model_values(model, layers, "model %d" % m):
            out[offset:offset + array.size] = array
            written[offset:offset + array.size] = True
    assert written.all()  # read_layout checked that the layers tile the file
    return out


def write_atomically(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def golden_lines(models):
    """PyTorch in float64 on the fixed input, without and with shift averaging."""
    doubles = [m.double() for m in models]
    rows = golden_input()
    lines = ["# Key network golden output: PyTorch (float64) on the fixed 48-row input of keynet_model.golden_input,",
             "# written by tools/keynet/export_weights.py. Line 1: no shift averaging; line 2: shift averaging."]
    for shift in (False, True):
        p = whole_probabilities(doubles, rows, shift)
        lines.append(" ".join("%.9f" % v for v in p))
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    paths, repo = sys.argv[1:-1], sys.argv[-1]
    models = []
    for i, p in enumerate(paths):
        m = make_model(i)
        m.load_state_dict(torch.load(p)["model"])
        m.eval()
        models.append(m)
    try:
        values = weights_file_contents(models, read_layout(repo))
    except LayoutError as e:
        sys.exit("export_weights.py: %s; nothing written" % e)

    weights_path = os.path.join(repo, WEIGHTS_FILE)
    write_atomically(weights_path, values.tobytes())
    if not np.array_equal(np.fromfile(weights_path, dtype="<u4"), values.view("<u4")):
        sys.exit("export_weights.py: %s reads back differently" % weights_path)
    print("%s: %d values (%d bytes)" % (weights_path, values.size, values.nbytes))

    golden_path = os.path.join(repo, GOLDEN_FILE)
    os.makedirs(os.path.dirname(golden_path), exist_ok=True)
    with open(golden_path, "w") as f:
        f.write(golden_lines(models))
    print("%s written" % golden_path)


if __name__ == "__main__":
    main()
