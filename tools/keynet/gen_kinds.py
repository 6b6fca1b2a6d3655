#!/usr/bin/python3
"""Writes labelled songs of the kinds in kinds.py (and, as kind "mixed", gen_data.py's progressions)
and renders them to 22050 Hz stereo WAV: soundfonts (one, or two split over the instruments),
additive synthesis, fluidsynth's own reverb and chorus on or off, panned channels, and with
--produce a random production chain (produce.py).

Usage: gen_kinds.py OUTDIR COUNT SEED --kinds K1,K2,... [--held] [--soundfonts SF1,SF2,...] [--synth F]
                    [--produce F] [--mix F] [--lengths S,M,L] [--jobs N]
Items go round-robin over the kinds; within a kind over the keys of its mode (all 24 when it has
both), so every kind is balanced over its keys. --held takes the held-out progressions.
--synth F: a fraction F rendered by synth_render.py; --mix F: a fraction F with the chords and pad
on one soundfont and bass, lead and drums on another; --produce F: a fraction F through the
production chain; --lengths: shares of short (6 to 14 s), middle (15 to 45 s) and long (60 to 120 s)
songs. Tuning up to +-50 cents, tempo 60 to 170 BPM (jazz 90 to 200, swung).
Writes OUTDIR/NNNNN.mid, .wav and labels.tsv: file, key index, tonic, minor, cents, tempo,
progression (index in its list, + 50 when held out), kind, sound, production chain.
Everything follows from SEED: the same arguments give the same files.
"""
import os
import random
import subprocess
import sys
import wave
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import gen_data
import kinds as K
import produce
import synth_render

RATE = 22050
JAZZ_CHORD_PROGS = [0, 2, 4, 5, 11, 26, 27, 16]
JAZZ_BASS_PROGS = [32, 33, 35]
JAZZ_LEAD_PROGS = [65, 66, 56, 73, 11, 0, 26, 71]
ARP_PROGS = [0, 6, 8, 10, 11, 12, 24, 25, 46, 80, 81, 98]


def mixed_progressions(minor, held):
    """gen_data.py's lists as one kind: training, extra and plain, or its held-out ones."""
    if held:
        return gen_data.HELD_MINOR if minor else gen_data.HELD_MAJOR
    if minor:
        return gen_data.TRAIN_MINOR + gen_data.EXTRA_MINOR + gen_data.PLAIN_MINOR
    return gen_data.TRAIN_MAJOR + gen_data.EXTRA_MAJOR + gen_data.PLAIN_MAJOR


def key_of(kind, j):
    """The j-th key of a kind: over the 12 tonics of its mode, or over all 24."""
    mode = "both" if kind == "mixed" else K.KINDS[kind].mode
    if mode == "both":
        return j % 24
    return j % 12 + (12 if mode == "minor" else 0)


def voicing(rng, tonic, root, quality, base):
    """Chord notes near base: root position or an inversion; big chords often without the root."""
    ivs = list(K.QUALITY[quality])
    if len(ivs) >= 5 and rng.random() < 0.5:
        ivs = ivs[1:]
    r = base + (tonic + root - base) % 12
    notes = sorted(r + i for i in ivs)
    for _ in range(rng.randrange(3)):
        notes = notes[1:] + [notes[0] + 12]
    return notes


class Song:
    """One song's MIDI events, built chord by chord."""

    def __init__(self, rng, tonic, minor, kind, held, lengths):
        self.rng, self.tonic, self.minor, self.tpq = rng, tonic, minor, 480
        self.events = []
        jazz = kind != "mixed" and K.KINDS[kind].jazz
        progs = mixed_progressions(minor, held) if kind == "mixed" else K.progressions(kind, held)
        if kind != "mixed" and K.KINDS[kind].mode == "both":
            # Major and minor progressions share a list: pick one whose tonic chord matches the mode.
            progs = [p for p in progs if any(K.chord(c)[0] == 0 and (K.chord(c)[1][0] == "m") == minor for c in p)]
        self.prog_index = rng.randrange(len(progs))
        self.prog = [K.chord(c) for c in progs[self.prog_index]]
        scales = (K.MAJOR, K.AEOLIAN) if kind == "mixed" else K.KINDS[kind].scales
        self.scale = scales[1 if minor else 0]
        if kind == "mixed" and minor and rng.random() < 0.5:
            self.scale = K.HARMONIC
        self.pedal = kind != "mixed" and rng.random() < K.KINDS[kind].pedal
        self.jazz = jazz
        self.tempo = rng.uniform(90, 200) if jazz else rng.uniform(60, 170)
        self.bpb = 3 if rng.random() < 0.15 else 4
        self.swing = jazz or rng.random() < 0.1
        cls = rng.choices(["short", "mid", "long"], weights=lengths)[0]
        self.seconds = {"short": rng.uniform(6, 14), "mid": rng.uniform(15, 45), "long": rng.uniform(60, 120)}[cls]
        self.cents = rng.uniform(-50, 50)
        unit = rng.choice([self.bpb, self.bpb, 2 * self.bpb]) if not jazz else rng.choice([self.bpb, self.bpb // 2 or 1])
        if kind == "mixed" and rng.random() < 0.3:
            unit = rng.choice([1, 2])
        if kind != "mixed" and K.KINDS[kind].chord_a_beat > 0 and rng.random() < K.KINDS[kind].chord_a_beat:
            unit = 1
        self.unit = unit
        self.land = False  # the melody's next note is the tonic, held (a cadence)

    def t(self, beats):
        return int(beats * self.tpq)

    def note(self, channel, beat, dur, pitch, velocity):
        if 0 <= pitch < 128:
            a = self.t(beat)
            b = max(a + 1, self.t(beat + dur) - 10)
            self.events.append((a, gen_data.note_on(channel, pitch, velocity)))
            self.events.append((b, gen_data.note_off(channel, pitch)))

    def swung(self, beat):
        """Off-beat eighths late by a third of a beat when swung."""
        frac = beat - int(beat)
        return int(beat) + 2 / 3 if self.swing and abs(frac - 0.5) < 1e-6 else beat

    def setup(self):
        rng = self.rng
        beat_sec = 60.0 / self.tempo
        self.events.append((0, b"\xff\x51\x03" + int(beat_sec * 1e6).to_bytes(3, "big")))
        bend = max(0, min(16383, int(round(8192 + self.cents / 200.0 * 8192))))
        chord_progs = JAZZ_CHORD_PROGS if self.jazz else gen_data.CHORD_PROGS
        bass_progs = JAZZ_BASS_PROGS if self.jazz else gen_data.BASS_PROGS
        lead_progs = JAZZ_LEAD_PROGS if self.jazz else gen_data.LEAD_PROGS
        self.programs = {0: rng.choice(chord_progs), 1: rng.choice(bass_progs), 2: rng.choice(lead_progs),
                         3: rng.choice([48, 49, 50, 52, 88, 89, 19, 16, 91, 95]), 4: rng.choice(ARP_PROGS)}
        for c, program in self.programs.items():
            self.events.append((0, bytes([0xC0 | c, program])))
            self.events.append((0, bytes([0xE0 | c, bend & 0x7F, bend >> 7])))
            self.events.append((0, bytes([0xB0 | c, 7, rng.randrange(70, 120)])))
            self.events.append((0, bytes([0xB0 | c, 10, rng.randrange(16, 112)])))   # pan
            self.events.append((0, bytes([0xB0 | c, 91, rng.randrange(0, 90)])))     # reverb send
            self.events.append((0, bytes([0xB0 | c, 93, rng.randrange(0, 60)])))     # chorus send

    def build(self):
        rng = self.rng
        self.setup()
        total = int(self.seconds * self.tempo / 60.0)
        use_bass, use_lead, use_pad = rng.random() < 0.9, rng.random() < 0.7, rng.random() < 0.3
        use_arp = rng.random() < 0.2
        melody = rng.choice(["free", "cadence", "cadence"]) if use_lead else "none"
        chord_style = rng.choice(["comp", "comp", "block", "stabs"] if self.jazz else
                                 ["block", "stabs", "arp", "block", "eighths", "strum"])
        bass_style = "walk" if self.jazz and rng.random() < 0.7 else rng.choice(["roots", "quarters", "fifths", "eighths", "octaves"])
        base = rng.choice([48, 55, 60])
        start = rng.randrange(len(self.prog)) if rng.random() < 0.2 else 0
        beat, ci, lead = 0.0, start, self.tonic + 72
        # End on the tonic chord more often than not: songs rest on their tonic.
        end_on_tonic = rng.random() < 0.6
        while beat < total:
            root, quality, length = self.prog[ci % len(self.prog)]
            nxt = self.prog[(ci + 1) % len(self.prog)]
            ci += 1
            dur = min(self.unit * length, total - beat)
            if dur <= 0:
                break
            self.chord(beat, dur, root, quality, base, chord_style, use_pad, use_arp)
            if use_bass:
                self.bass(beat, dur, root, quality, nxt[0], bass_style)
            if melody != "none":
                lead = self.melody(beat, dur, root, quality, lead, melody == "cadence" and nxt[0] == 0 and root != 0)
            beat += dur
        if end_on_tonic:
            tonic_quality = next((q for r, q, _ in self.prog if r == 0), "m" if self.minor else "M")
            dur = self.unit * 2
            self.chord(beat, dur, 0, tonic_quality, base, "block", use_pad, False)
            if use_bass:
                self.note(1, beat, dur, 36 + self.tonic % 12, 95)
            if melody != "none":
                self.note(2, beat, dur, self.nearest(lead, self.tonic), 90)
            total = beat + dur
        self.drums(total)
        self.events.append((self.t(total + 2), b"\xff\x01\x01x"))
        return self.events

    def chord(self, beat, dur, root, quality, base, style, use_pad, use_arp):
        rng = self.rng
        notes = voicing(rng, self.tonic, root, quality, base)
        vel = rng.randrange(55, 100)
        if style == "block":
            for n in notes:
                self.note(0, beat, dur, n, vel)
        elif style == "stabs":
            for b in range(int(dur)):
                for n in notes:
                    self.note(0, beat + b, 0.5, n, vel)
        elif style == "eighths":
            for b in range(int(dur * 2)):
                for n in notes:
                    self.note(0, beat + b * 0.5, 0.45, n, vel - 10 if b % 2 else vel)
        elif style == "strum":
            for b in range(0, int(dur), 2 if dur >= 2 else 1):
                for i, n in enumerate(notes):
                    self.note(0, beat + b + 0.03 * i, min(2, dur - b) - 0.03 * i, n, vel)
        elif style == "comp":
            # Syncopated hits: some of the downbeat, the and of 2, beat 3, the and of 4.
            for hit in (0, 1.5, 2, 3.5):
                if hit < dur and (hit == 0 or rng.random() < 0.5):
                    for n in notes:
                        self.note(0, beat + self.swung(hit), 0.4, n, vel)
        else:
            seq = notes + [notes[1] + 12] if len(notes) > 2 else notes
            for b in range(int(dur * 2)):
                self.note(0, beat + b * 0.5, 0.9, seq[b % len(seq)], vel)
        if use_pad:
            for n in notes:
                self.note(3, beat, dur, n + 12, 50)
        if use_arp:
            seq = [n + 12 for n in notes]
            for b in range(int(dur * 4)):
                self.note(4, beat + b * 0.25, 0.22, seq[b % len(seq)], 55)

    def bass(self, beat, dur, root, quality, next_root, style):
        r = 36 + (self.tonic + (0 if self.pedal else root)) % 12
        if style == "roots":
            self.note(1, beat, dur, r, 95)
        elif style == "quarters":
            for b in range(int(dur)):
                self.note(1, beat + b, 0.9, r, 90)
        elif style == "fifths":
            fifth = r + (6 if quality in ("d", "m7b5", "dim7") else 7)
            for b in range(int(dur)):
                self.note(1, beat + b, 0.9, r if b % 2 == 0 else fifth, 90)
        elif style == "octaves":
            for b in range(int(dur * 2)):
                self.note(1, beat + b * 0.5, 0.45, r + 12 * (b % 2), 85)
        elif style == "walk":
            ivs = K.QUALITY[quality]
            target = 36 + (self.tonic + next_root) % 12
            for b in range(int(dur)):
                if b == 0:
                    p = r
                elif b == int(dur) - 1:
                    p = target + self.rng.choice([-1, 1])  # chromatic approach to the next root
                else:
                    p = r + ivs[self.rng.randrange(min(4, len(ivs)))] % 12
                self.note(1, beat + b, 0.9, p, 90)
        else:
            for b in range(int(dur * 2)):
                self.note(1, beat + b * 0.5, 0.45, r if b % 4 != 3 else r + 12, 85)

    def nearest(self, around, pitch_class):
        cands = [n for n in range(around - 7, around + 8) if n % 12 == pitch_class % 12]
        return min(max(min(cands, key=lambda n: abs(n - around)), 62), 88)

    def melody(self, beat, dur, root, quality, lead, cadence):
        """Phrases on chord and scale tones. With cadence, the chord before a return to the tonic
        chord ends on the second degree (or the leading tone when the scale has one) and the
        tonic chord's downbeat gets the tonic itself, held."""
        rng = self.rng
        pcs = [(self.tonic + root + i) % 12 for i in K.QUALITY[quality]]
        t = 0.0
        if self.land:
            step = min(dur, rng.choice([2, 3, 4]))
            lead = self.nearest(lead, self.tonic)
            self.note(2, beat, step, lead, 95)
            t = step
        self.land = False
        approach_at = dur - 1 if cadence and dur >= 2 else None
        while t < dur:
            if approach_at is not None and t >= approach_at:
                degree = 11 if 11 in self.scale and rng.random() < 0.5 else 2
                lead = self.nearest(lead, self.tonic + degree)
                self.note(2, beat + t, dur - t, lead, 85)
                self.land = True
                break
            step = rng.choice([0.5, 1, 1, 1, 2])
            if rng.random() < 0.12:
                t += step  # a rest
                continue
            target = rng.choice(pcs) if t == 0 or rng.random() < 0.4 else (self.tonic + rng.choice(self.scale)) % 12
            lead = self.nearest(lead, target)
            self.note(2, beat + self.swung(t), min(step, dur - t), lead, rng.randrange(60, 105))
            t += step
        return lead

    def drums(self, total):
        rng = self.rng
        pattern = rng.choice(["none", "rock", "four", "half", "shuffle"] + (["ride", "ride"] if self.jazz else []))
        if pattern == "none":
            return
        for b in range(int(total * 2)):
            t = b * 0.5
            pos = b % (self.bpb * 2)
            if pattern == "ride":
                if b % 2 == 0 or rng.random() < 0.3:
                    self.note(9, self.swung(t), 0.3, 51, 70)
                if pos in (2, 6):
                    self.note(9, t, 0.2, 44, 60)
                continue
            if pattern == "four" and b % 2 == 0:
                self.note(9, t, 0.4, 36, 100)
            if pattern in ("rock", "shuffle") and pos in (0, 4 if self.bpb == 4 else 3):
                self.note(9, t, 0.4, 36, 100)
            if pattern == "half" and pos == 0:
                self.note(9, t, 0.4, 36, 100)
            if pos in (2, 6) or (pattern == "half" and pos == 4):
                self.note(9, t, 0.4, 38, 90)
            if pattern != "shuffle" or b % 2 == 0:
                self.note(9, self.swung(t), 0.3, 42, 60)


def channel_events(events, channels):
    """The meta and channel events of the given channels only."""
    return [(t, m) for t, m in events if m[0] == 0xFF or (m[0] & 0x0F) in channels]


def read_wav(path):
    with wave.open(path) as w:
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768.0
        return data.reshape(-1, w.getnchannels())


def write_wav(path, x):
    pcm = (np.clip(x, -1.0, 1.0) * 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def fluid(events, tpq, soundfont, path_base, options):
    mid = path_base + ".part.mid"
    gen_data.write_midi(mid, events, tpq)
    wav = path_base + ".part.wav"
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.4", "-r", str(RATE), *options, "-F", wav, "-T", "wav",
                    soundfont, mid], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    x = read_wav(wav)
    os.remove(mid)
    os.remove(wav)
    return x if x.shape[1] == 2 else np.repeat(x, 2, axis=1)


def render(item):
    """Renders one song as its plan says; the plan's numpy rng drives every sound choice."""
    out, name, events, tpq, tempo, cents, plan = item
    wav = os.path.join(out, name + ".wav")
    if os.path.exists(wav):
        return
    rng = np.random.default_rng(plan["seed"])
    base = os.path.join(out, name)
    if plan["sound"] == "synth":
        mono = synth_render.render_mix(events, tpq, 60.0 / tempo, cents, rng)
        x = np.stack([mono, mono], axis=1)
    else:
        options = ["-R", str(int(rng.integers(2))), "-C", str(int(rng.integers(2)))]
        fonts = plan["fonts"]
        if len(fonts) == 1:
            x = fluid(events, tpq, fonts[0], base, options)
        else:
            a = fluid(channel_events(events, {0, 3, 4}), tpq, fonts[0], base + "a", options)
            b = fluid(channel_events(events, {1, 2, 9}), tpq, fonts[1], base + "b", options)
            n = max(len(a), len(b))
            x = np.pad(a, ((0, n - len(a)), (0, 0))) + np.pad(b, ((0, n - len(b)), (0, 0))) * rng.uniform(0.5, 2.0)
    if plan["produce"]:
        x, chain = produce.produce(x, rng)
        with open(base + ".fx", "w") as f:
            f.write(chain + "\n")
    else:
        x = x / (np.abs(x).max() or 1.0) * rng.uniform(0.3, 0.8)
    write_wav(wav + ".tmp", x)
    os.replace(wav + ".tmp", wav)


def main():
    args = sys.argv[1:]

    def opt(name, default):
        return args[args.index(name) + 1] if name in args else default
    out, count, seed = args[0], int(args[1]), int(args[2])
    kind_list = opt("--kinds", "mixed").split(",")
    held = "--held" in args
    fonts = opt("--soundfonts", "/usr/share/sounds/sf2/FluidR3_GM.sf2").split(",")
    synth, prod, mix = float(opt("--synth", 0)), float(opt("--produce", 0)), float(opt("--mix", 0))
    lengths = [float(v) for v in opt("--lengths", "0.2,0.6,0.2").split(",")]
    jobs = int(opt("--jobs", 4))
    os.makedirs(out, exist_ok=True)
    rows, items = [], []
    for i in range(count):
        kind = kind_list[i % len(kind_list)]
        key = key_of(kind, i // len(kind_list))
        tonic, minor = key % 12, key >= 12
        rng = random.Random(seed * 100000 + i)
        song = Song(rng, tonic, minor, kind, held, lengths)
        events = song.build()
        name = "%05d" % i
        gen_data.write_midi(os.path.join(out, name + ".mid"), events, song.tpq)
        plan = {"seed": [seed, i], "produce": rng.random() < prod}
        if rng.random() < synth:
            plan["sound"], plan["fonts"] = "synth", []
        else:
            picked = rng.sample(fonts, 2) if len(fonts) > 1 and rng.random() < mix else [rng.choice(fonts)]
            plan["fonts"] = picked
            plan["sound"] = "+".join(os.path.splitext(os.path.basename(f))[0] for f in picked)
        items.append((out, name, events, song.tpq, song.tempo, song.cents, plan))
        rows.append([name, key, tonic, int(minor), "%.2f" % song.cents, "%.1f" % song.tempo,
                     song.prog_index + (50 if held else 0), kind, plan])
    with ThreadPoolExecutor(jobs) as ex:
        list(ex.map(render, items))
    with open(os.path.join(out, "labels.tsv"), "w") as f:
        for r in rows:
            plan, fx = r[-1], os.path.join(out, r[0] + ".fx")
            chain = open(fx).read().strip() if plan["produce"] else "clean"
            f.write("\t".join(str(v) for v in r[:-1]) + "\t%s\t%s\n" % (plan["sound"], chain))


if __name__ == "__main__":
    main()
