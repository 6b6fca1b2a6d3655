"""Makes a clean render sound produced: a random chain of EQ tilt and filters, reverb, compression
and saturation, stereo spread, noise and level, as a mix engineer and a recording chain would leave
it. Works on float stereo signals (n, 2) at 22050 Hz; every choice comes from the rng given, and
the chain is returned as a short text for the labels."""
import numpy as np
from scipy import signal

RATE = 22050


def tilt(x, rng):
    """Low and high halves around a random corner, each raised or lowered by up to 9 dB."""
    corner = rng.uniform(300, 3000)
    b, a = signal.butter(1, corner / (RATE / 2))
    low = signal.lfilter(b, a, x, axis=0)
    low_db, high_db = rng.uniform(-9, 9), rng.uniform(-9, 9)
    return low * 10 ** (low_db / 20) + (x - low) * 10 ** (high_db / 20), "tilt%+.0f/%+.0f" % (low_db, high_db)


def band_limit(x, rng):
    """A thin or dull recording: high-pass, low-pass, or both."""
    text = []
    if rng.random() < 0.6:
        hz = rng.uniform(60, 250)
        x = signal.sosfilt(signal.butter(2, hz / (RATE / 2), "highpass", output="sos"), x, axis=0)
        text.append("hp%.0f" % hz)
    if rng.random() < 0.6:
        hz = rng.uniform(2500, 9000)
        x = signal.sosfilt(signal.butter(2, hz / (RATE / 2), output="sos"), x, axis=0)
        text.append("lp%.0f" % hz)
    return x, "+".join(text) or "flat"


def reverb(x, rng):
    """Exponentially decaying noise, independent per channel, after a pre-delay: a room or hall."""
    rt60 = rng.uniform(0.3, 3.0)
    n = int(rt60 * RATE)
    t = np.arange(n) / RATE
    pre = int(rng.uniform(0, 0.04) * RATE)
    ir = rng.standard_normal((n, 2)) * np.exp(-6.9 * t / rt60)[:, None]
    ir = np.concatenate([np.zeros((pre, 2)), ir])
    # Air absorbs highs: darken the tail a little.
    ir = signal.lfilter(*signal.butter(1, rng.uniform(2000, 8000) / (RATE / 2)), ir, axis=0)
    wet = np.stack([signal.fftconvolve(x.mean(axis=1), ir[:, c])[:len(x)] for c in range(2)], axis=1)
    wet *= np.sqrt(np.mean(x ** 2) / max(np.mean(wet ** 2), 1e-12))
    mix = rng.uniform(0.1, 0.6)
    return (1 - mix) * x + mix * wet, "rev%.1fs/%.0f%%" % (rt60, 100 * mix)


def compress(x, rng):
    """Feed-forward compressor on the summed level, then sometimes a soft clipper."""
    attack, release = rng.uniform(0.002, 0.03), rng.uniform(0.05, 0.4)
    ratio = rng.uniform(2, 10)
    level = np.abs(x).max(axis=1)
    peak = level.max() or 1.0
    thresh = peak * 10 ** (rng.uniform(-30, -8) / 20)
    # One-pole envelope follower with separate attack and release (a short loop over blocks of 32).
    block = 32
    env = np.zeros(len(level))
    a_att, a_rel = np.exp(-block / (attack * RATE)), np.exp(-block / (release * RATE))
    e = 0.0
    for i in range(0, len(level), block):
        v = level[i:i + block].max()
        e = a_att * e + (1 - a_att) * v if v > e else a_rel * e + (1 - a_rel) * v
        env[i:i + block] = e
    over = np.maximum(env / thresh, 1.0)
    gain = over ** (1.0 / ratio - 1.0)
    y = x * gain[:, None]
    text = "comp%.0f:1" % ratio
    if rng.random() < 0.4:
        drive = rng.uniform(1.5, 6)
        y = np.tanh(drive * y / (np.abs(y).max() or 1.0))
        text += "+sat%.1f" % drive
    return y, text


def spread(x, rng):
    """Wider or narrower stereo (mid/side), or a short delay on one side (combs in mono)."""
    if rng.random() < 0.5:
        width = rng.uniform(0.0, 2.0)
        mid, side = x.mean(axis=1), (x[:, 0] - x[:, 1]) / 2
        return np.stack([mid + width * side, mid - width * side], axis=1), "width%.1f" % width
    ms = rng.uniform(3, 30)
    d = int(ms / 1000 * RATE)
    y = x.copy()
    side = int(rng.integers(2))
    y[d:, side] = x[:-d, side]
    return y, "haas%.0fms" % ms


def noise(x, rng):
    """White, pink or brown noise at 10 to 40 dB below the music, sometimes mains hum."""
    n = len(x)
    colour = rng.choice(["white", "pink", "brown"])
    w = rng.standard_normal((n, 2))
    if colour == "pink":
        w = signal.lfilter([0.049922035, -0.095993537, 0.050612699, -0.004408786],
                           [1, -2.494956002, 2.017265875, -0.522189400], w, axis=0)
    elif colour == "brown":
        w = signal.lfilter([1.0], [1, -0.995], w, axis=0)
    snr = rng.uniform(10, 40)
    rms = np.sqrt(np.mean(x ** 2))
    w *= rms / (np.sqrt(np.mean(w ** 2)) or 1.0) * 10 ** (-snr / 20)
    text = "%s%.0fdB" % (colour, snr)
    if rng.random() < 0.2:
        mains = rng.choice([50.0, 60.0])
        t = np.arange(n) / RATE
        hum = sum(np.sin(2 * np.pi * mains * k * t) / k for k in (1, 2, 3))
        w += (rms * 10 ** (-rng.uniform(25, 45) / 20) * hum)[:, None]
        text += "+hum%.0f" % mains
    return x + w, text


def produce(x, rng):
    """x: float (n, 2). Returns the processed signal (peak at a random level) and the chain's text."""
    steps = []
    for p, fx in ((0.6, tilt), (0.35, band_limit), (0.6, reverb), (0.6, compress), (0.5, spread), (0.5, noise)):
        if rng.random() < p:
            x, text = fx(x, rng)
            steps.append(text)
    peak = np.abs(x).max() or 1.0
    level_db = rng.uniform(-18, -0.5)
    return x / peak * 10 ** (level_db / 20), ",".join(steps) or "clean"
