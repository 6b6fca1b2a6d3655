"""The key network's layers in PyTorch, with the same shapes and layouts as the C++ inference:
convolution weights [out][in][k time][k bins], linear input index = channel x 54 + bin."""
import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

INPUT_BINS = 216
WIDTHS = {0: (32, 64, 128), 1: (16, 32, 64), 2: (16, 32, 64)}


class KeyNetModel(nn.Module):
    def __init__(self, c0, c1, c2):
        super().__init__()
        self.c0 = nn.Conv2d(1, c0, 5, padding=2)
        self.c1 = nn.Conv2d(c0, c0, 5, padding=2)
        self.c3 = nn.Conv2d(c0, c1, 3, padding=1)
        self.c4 = nn.Conv2d(c1, c1, 3, padding=1)
        self.c6 = nn.Conv2d(c1, c2, 3, padding=1)
        self.lin = nn.Linear(c2 * (INPUT_BINS // 4), 24)

    def features(self, x):
        """x: (batch, 1, rows, 216) -> (batch, channels, rows / 4, 54)."""
        x = F.elu(self.c0(x))
        x = F.elu(self.c1(x))
        x = F.max_pool2d(x, 2)
        x = F.elu(self.c3(x))
        x = F.elu(self.c4(x))
        x = F.max_pool2d(x, 2)
        return F.elu(self.c6(x))

    def forward(self, x):
        f = self.features(x).mean(dim=2)  # mean over output steps
        return self.lin(f.flatten(1))     # index channel x 54 + bin


def make_model(index):
    """A fresh model. Channel 0 of every convolution starts as an identity path (centre tap 1,
    nothing else), so the first head sees the max-pooled spectrum and training starts from a
    working template matcher; the other channels start random."""
    m = KeyNetModel(*WIDTHS[index])
    with torch.no_grad():
        for conv in (m.c0, m.c1, m.c3, m.c4, m.c6):
            k = conv.kernel_size[0]
            conv.weight[0].zero_()
            conv.weight[0, 0, k // 2, k // 2] = 1.0
            conv.bias[0] = 0.0
        m.lin.weight.mul_(0.1)
    return m


def load_models(paths):
    """Models 0, 1, 2 ... from their checkpoints, ready for inference."""
    models = []
    for i, path in enumerate(paths):
        m = make_model(i)
        m.load_state_dict(torch.load(path)["model"])
        m.eval()
        models.append(m)
    return models


def golden_input(n=48):
    """The fixed golden input, bit for bit as keynet_features builds it (LCG values)."""
    rows = np.zeros((n, 252), dtype=np.float32)
    x = 12345
    for i in range(n):
        for b in range(252):
            x = (x * 1664525 + 1013904223) & 0xFFFFFFFF
            pc = (b // 3) % 12
            tone = b % 3 == 0 and pc in (2, 6, 9)
            q = (x >> 16) % 1000
            rows[i, b] = np.float32(np.float32(q) / np.float32(1000.0)) + np.float32(2.0 if tone else 0.0)
    return rows


def whole_logits(model, rows, shift=0):
    """One model's 24 logits for a whole sequence, its bins read 3 x shift higher, as forwardWhole's
    head computes them: the mean over the output steps of whole groups of four rows."""
    x = torch.from_numpy(rows[:, 18 + 3 * shift: 18 + 3 * shift + INPUT_BINS].copy())[None, None]
    if next(model.parameters()).dtype == torch.float64:
        x = x.double()
    with torch.no_grad():
        f = model.features(x)[:, :, :rows.shape[0] // 4].mean(dim=2)
        return model.lin(f.flatten(1)).double()[0]


def whole_probabilities(models, rows, shift_average):
    """forwardWhole in PyTorch: mean over models (and shifts) of rotated softmax outputs."""
    out = np.zeros(24)
    shifts = (-1, 0, 1) if shift_average else (0,)
    for s in shifts:
        for m in models:
            p = torch.softmax(whole_logits(m, rows, s), dim=0).numpy()
            for o in range(24):
                base = 0 if o < 12 else 12
                out[base + (o - base + s) % 12] += p[o]
    return out / (len(shifts) * len(models))


def model_logits(models, rows):
    """Each model's 24 logits for the whole sequence (no shifts)."""
    return np.array([whole_logits(m, rows).numpy() for m in models])
