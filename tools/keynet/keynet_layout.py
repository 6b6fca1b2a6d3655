"""The built-in key network's layer layout, read from its one copy: the kModel tables of
analysis/harmony/KeyNetWeights.cpp (type, outputs, inputs, kernel size, offset into the weights file
in floats; every layer's bias follows its weights)."""
import os
import re
from collections import namedtuple

LAYOUT_SOURCE = os.path.join("analysis", "harmony", "KeyNetWeights.cpp")
WEIGHTS_FILE = os.path.join("analysis", "harmony", "KeyNetWeights.bin")
TYPES = ("Convolution", "Pooling", "Linear")

Layer = namedtuple("Layer", "type out inputs k offset")

_MODEL = re.compile(r"constexpr StoredLayer kModel(\d+)\[\] = \{(.*?)\n\};", re.S)
_ROW = re.compile(r"\{\s*(\w+)\s*(?:,\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*)?\}")


class LayoutError(Exception):
    pass


def weight_count(layer):
    if layer.type == "Convolution":
        return layer.out * layer.inputs * layer.k * layer.k
    if layer.type == "Linear":
        return layer.out * layer.inputs
    return 0


def value_count(layer):
    """Weights and bias of a layer, in floats."""
    return 0 if layer.type == "Pooling" else weight_count(layer) + layer.out


def _parse_layers(body, where):
    """The rows of one table, however they are spread over lines; anything else but comments,
    commas and white space is an error."""
    body = re.sub(r"//[^\n]*", "", body)
    layers, end = [], 0
    for match in _ROW.finditer(body):
        if body[end:match.start()].strip(" \t\n,"):
            break
        kind, numbers = match.group(1), match.group(2, 3, 4, 5)
        if kind not in TYPES or (kind == "Pooling") != (numbers[0] is None):
            raise LayoutError("%s: cannot read the layer %r" % (where, match.group(0)))
        layers.append(Layer(kind, 0, 0, 0, 0) if kind == "Pooling" else Layer(kind, *(int(n) for n in numbers)))
        end = match.end()
    if body[end:].strip(" \t\n,"):
        raise LayoutError("%s: cannot read %r" % (where, body[end:].strip()[:60]))
    return layers


def read_layout(repo):
    """The models' layers in order, as lists of Layer; checks that every layer starts where the
    one before it ends, as the build does."""
    path = os.path.join(repo, LAYOUT_SOURCE)
    with open(path) as f:
        text = f.read()
    models = []
    for index, body in _MODEL.findall(text):
        if int(index) != len(models):
            raise LayoutError("%s: kModel%s where kModel%d was expected" % (path, index, len(models)))
        models.append(_parse_layers(body, "%s, kModel%s" % (path, index)))
    if not models:
        raise LayoutError("%s: no kModel tables found" % path)
    position = 0
    for m, layers in enumerate(models):
        for i, layer in enumerate(layers):
            if layer.type == "Pooling":
                continue
            if layer.offset != position:
                raise LayoutError("%s: model %d layer %d starts at %d, the layer before it ends at %d"
                                  % (path, m, i, layer.offset, position))
            position += value_count(layer)
    return models


def total_values(models):
    return sum(value_count(layer) for layers in models for layer in layers)
