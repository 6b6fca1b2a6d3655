"""Renders gen_data.py's MIDI events with simple additive synthesis instead of a soundfont: harmonic
tones of a random number of partials and roll-off, organ-like or decaying, and synthesized drums.
Widens the timbres the network learns from beyond General MIDI samples (synth pads, organs, test
tones)."""
import wave

import numpy as np

RATE = 22050


class Voice:
    """One channel's timbre, drawn once per excerpt."""

    def __init__(self, rng):
        self.partials = int(rng.integers(1, 11))
        self.rolloff = float(rng.uniform(0.4, 2.0))       # amplitude of partial k is k^-rolloff
        self.odd_only = rng.random() < 0.2                 # square-like
        self.decay = float(rng.uniform(0.3, 2.5)) if rng.random() < 0.5 else 0.0  # 0: sustained
        self.attack = float(rng.uniform(0.003, 0.03))
        self.detune = float(rng.uniform(0.0, 0.004))       # slight inharmonic spread


def tone(voice, hz, seconds, rng):
    n = max(1, int(seconds * RATE))
    t = np.arange(n) / RATE
    out = np.zeros(n)
    for k in range(1, voice.partials + 1):
        if voice.odd_only and k % 2 == 0:
            continue
        f = hz * k * (1.0 + voice.detune * (k - 1))
        if f >= RATE / 2 - 500:
            break
        out += k ** -voice.rolloff * np.sin(2 * np.pi * f * t + rng.uniform(0, 2 * np.pi))
    env = np.minimum(1.0, t / voice.attack)
    if voice.decay > 0:
        env *= np.exp(-t / voice.decay)
    release = min(n, int(0.02 * RATE))
    env[n - release:] *= np.linspace(1.0, 0.0, release)
    return out * env


def drum(note, rng):
    n = int(0.35 * RATE)
    t = np.arange(n) / RATE
    if note == 36:  # kick: falling sine
        f = 50 + 90 * np.exp(-t / 0.03)
        return np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.exp(-t / 0.15)
    noise = rng.standard_normal(n)
    if note == 38:  # snare: noise and a body tone
        return (0.6 * noise + np.sin(2 * np.pi * 185 * t)) * np.exp(-t / 0.09)
    hat = np.diff(noise, prepend=0.0)  # hat: bright noise
    return 0.4 * hat * np.exp(-t / 0.03)


def render(events, tpq, beat_sec, cents, gain, path, rng):
    """events: (tick, MIDI message bytes) as gen_data.py builds them; writes 16-bit mono WAV."""
    mix = render_mix(events, tpq, beat_sec, cents, rng)
    peak = np.max(np.abs(mix)) or 1.0
    pcm = np.clip(mix / peak * gain, -1.0, 1.0)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes((pcm * 32767).astype("<i2").tobytes())


def render_mix(events, tpq, beat_sec, cents, rng):
    """The same events as a float signal at RATE, before levelling."""
    sec_per_tick = beat_sec / tpq
    end = max(tick for tick, _ in events) * sec_per_tick + 1.0
    mix = np.zeros(int(end * RATE) + RATE)
    voices = {}
    starts = {}
    for tick, msg in sorted(events, key=lambda e: e[0]):
        status = msg[0]
        if status == 0xFF or status & 0xF0 in (0xC0, 0xE0, 0xB0):
            continue
        channel, note = status & 0x0F, msg[1]
        if status & 0xF0 == 0x90 and msg[2] > 0:
            if channel == 9:
                d = drum(note, rng) * msg[2] / 127.0
                a = int(tick * sec_per_tick * RATE)
                mix[a:a + len(d)] += d[:len(mix) - a]
            else:
                starts[(channel, note)] = (tick, msg[2])
        elif (channel, note) in starts:
            t0, velocity = starts.pop((channel, note))
            voice = voices.setdefault(channel, Voice(rng))
            hz = 440.0 * 2 ** ((note - 69 + cents / 100.0) / 12.0)
            s = tone(voice, hz, (tick - t0) * sec_per_tick + 0.02, rng) * velocity / 127.0 * 0.25
            a = int(t0 * sec_per_tick * RATE)
            mix[a:a + len(s)] += s[:len(mix) - a]
    mix += rng.standard_normal(len(mix)) * 10 ** rng.uniform(-4, -2.5)
    return mix
