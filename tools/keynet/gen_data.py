#!/usr/bin/python3
"""Writes labelled MIDI excerpts in all 24 keys and renders them to 22050 Hz WAV with fluidsynth.

Usage: gen_data.py OUTDIR COUNT SEED SOUNDFONT [--style train|extra|plain|valid|heldout] [--synth F] [--jobs N]
--synth F renders a fraction F of the excerpts with synth_render.py's additive synthesis instead of
the soundfont. Writes OUTDIR/NNNNN.mid, OUTDIR/NNNNN.wav and OUTDIR/labels.tsv (file, key index, tonic, minor,
cents, tempo, progression). Key index = tonic + 12 for minor, tonic 0 = C.
Everything follows from SEED: the same arguments give the same files.
"""
import os
import random
import struct
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# ---------------------------------------------------------------------------- MIDI writer
def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def write_midi(path, events, tpq):
    """events: list of (tick, bytes) on one track, any order (stable-sorted by tick)."""
    events = sorted(events, key=lambda e: e[0])
    data = bytearray()
    last = 0
    for tick, msg in events:
        data += vlq(tick - last) + msg
        last = tick
    data += vlq(0) + b"\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, tpq))
        f.write(b"MTrk" + struct.pack(">I", len(data)) + data)


# ---------------------------------------------------------------------------- harmony
MAJOR = [0, 2, 4, 5, 7, 9, 11]
NAT_MINOR = [0, 2, 3, 5, 7, 8, 10]
HARM_MINOR = [0, 2, 3, 5, 7, 8, 11]

# Chords as (root semitones above the tonic, quality). Qualities: M, m, d (diminished), 7 (dominant 7th),
# M7, m7.
def ch(root, q):
    return (root, q)

TRAIN_MAJOR = [
    [ch(0, "M"), ch(5, "M"), ch(7, "M"), ch(0, "M")],
    [ch(0, "M"), ch(7, "M"), ch(9, "m"), ch(5, "M")],
    [ch(0, "M"), ch(9, "m"), ch(5, "M"), ch(7, "7")],
    [ch(2, "m7"), ch(7, "7"), ch(0, "M7"), ch(0, "M7")],
    [ch(0, "M"), ch(4, "m"), ch(5, "M"), ch(7, "M")],
    [ch(9, "m"), ch(5, "M"), ch(0, "M"), ch(7, "M")],          # leans on the relative minor
    [ch(0, "M"), ch(10, "M"), ch(5, "M"), ch(0, "M")],         # borrowed bVII
    [ch(0, "M"), ch(5, "M"), ch(5, "m"), ch(0, "M")],          # borrowed iv
    [ch(0, "M"), ch(2, "7"), ch(7, "M"), ch(0, "M")],          # V/V
    [ch(0, "M"), ch(7, "M"), ch(9, "m"), ch(4, "m"), ch(5, "M"), ch(0, "M"), ch(5, "M"), ch(7, "M")],
    [ch(0, "M"), ch(9, "7"), ch(2, "m"), ch(7, "7")],          # V/ii
    [ch(0, "M"), ch(5, "M"), ch(0, "M"), ch(7, "7")],
]
TRAIN_MINOR = [
    [ch(0, "m"), ch(5, "m"), ch(7, "M"), ch(0, "m")],          # harmonic minor
    [ch(0, "m"), ch(8, "M"), ch(3, "M"), ch(10, "M")],
    [ch(0, "m"), ch(10, "M"), ch(8, "M"), ch(7, "M")],
    [ch(0, "m"), ch(5, "m"), ch(10, "M"), ch(3, "M")],         # leans on the relative major
    [ch(0, "m"), ch(8, "M"), ch(5, "m"), ch(7, "7")],
    [ch(0, "m"), ch(2, "d"), ch(7, "7"), ch(0, "m")],
    [ch(0, "m"), ch(5, "m"), ch(0, "m"), ch(7, "M")],
    [ch(0, "m"), ch(10, "M"), ch(8, "M"), ch(10, "M")],
    [ch(0, "m"), ch(3, "M"), ch(10, "M"), ch(5, "m")],
    [ch(0, "m"), ch(0, "m"), ch(5, "M"), ch(5, "M")],          # dorian vamp
]
# Second training set ("--style extra"): more progressions that borrow from the parallel minor, use
# secondary dominants, or lean on and cadence through the relative key, all different from the
# held-out ones below (and from their rotations).
EXTRA_MAJOR = [
    [ch(0, "M"), ch(8, "M"), ch(5, "M"), ch(0, "M")],          # borrowed bVI
    [ch(0, "M"), ch(3, "M"), ch(5, "M"), ch(0, "M")],          # borrowed bIII
    [ch(0, "M"), ch(5, "m"), ch(10, "M"), ch(0, "M")],         # iv bVII
    [ch(0, "M"), ch(8, "M"), ch(7, "7"), ch(0, "M")],          # bVI V7
    [ch(0, "M"), ch(9, "m"), ch(4, "7"), ch(9, "m"), ch(2, "m"), ch(7, "7"), ch(0, "M"), ch(0, "M")],  # V/vi
    [ch(9, "m"), ch(4, "m"), ch(5, "M"), ch(0, "M")],          # starts on the relative minor
    [ch(9, "m"), ch(7, "M"), ch(5, "M"), ch(7, "M"), ch(0, "M"), ch(0, "M")],
    [ch(0, "M"), ch(4, "7"), ch(5, "M"), ch(5, "m"), ch(0, "M")],
    [ch(0, "M"), ch(5, "M"), ch(10, "M"), ch(3, "M"), ch(8, "M"), ch(7, "7"), ch(0, "M"), ch(0, "M")],
    [ch(0, "M7"), ch(5, "M7"), ch(4, "m7"), ch(9, "m7"), ch(2, "m7"), ch(7, "7")],
    [ch(0, "M7"), ch(4, "m7"), ch(9, "m7"), ch(7, "7")],
    [ch(0, "M"), ch(2, "7"), ch(5, "M"), ch(0, "M")],          # II7 to IV
]
EXTRA_MINOR = [
    [ch(0, "m"), ch(5, "m"), ch(10, "M"), ch(3, "M"), ch(8, "M"), ch(2, "d"), ch(7, "7"), ch(0, "m")],  # circle
    [ch(3, "M"), ch(10, "M"), ch(0, "m"), ch(0, "m")],         # cadence from the relative major
    [ch(0, "m7"), ch(8, "M7"), ch(5, "m7"), ch(7, "7")],
    [ch(0, "m"), ch(7, "m"), ch(8, "M"), ch(10, "M")],         # aeolian with minor v
    [ch(0, "m"), ch(10, "M"), ch(5, "m"), ch(0, "m")],
    [ch(0, "m7"), ch(3, "M7"), ch(8, "M7"), ch(2, "d"), ch(7, "7"), ch(0, "m7")],
    [ch(0, "m"), ch(3, "M"), ch(5, "m"), ch(8, "M"), ch(10, "M"), ch(3, "M"), ch(7, "7"), ch(0, "m")],
    [ch(0, "m"), ch(8, "M"), ch(5, "m"), ch(10, "M")],         # aeolian
    [ch(0, "m7"), ch(10, "7"), ch(3, "M7"), ch(5, "m7")],
    [ch(0, "m"), ch(3, "M"), ch(10, "M"), ch(0, "m")],         # through the relative major
]
# Third training set ("--style plain"): plain diatonic cadences and loops, often one chord a beat,
# so simple songs are learned as surely as the hard cases (none is a held-out progression).
PLAIN_MAJOR = [
    [ch(0, "M"), ch(5, "M"), ch(7, "M"), ch(0, "M")],
    [ch(0, "M"), ch(7, "M"), ch(0, "M"), ch(7, "M")],
    [ch(0, "M"), ch(5, "M"), ch(0, "M"), ch(7, "M")],
    [ch(2, "m"), ch(7, "7"), ch(0, "M"), ch(0, "M")],
    [ch(0, "M"), ch(5, "M"), ch(7, "M"), ch(5, "M")],
    [ch(0, "M"), ch(7, "M"), ch(5, "M"), ch(0, "M")],
    [ch(0, "M"), ch(5, "M"), ch(2, "m"), ch(7, "M")],
    [ch(0, "M"), ch(0, "M"), ch(5, "M"), ch(7, "7")],
    [ch(0, "M"), ch(7, "M"), ch(9, "m"), ch(4, "m"), ch(5, "M"), ch(0, "M"), ch(2, "m"), ch(7, "M")],
]
PLAIN_MINOR = [
    [ch(0, "m"), ch(5, "m"), ch(7, "M"), ch(0, "m")],
    [ch(0, "m"), ch(7, "M"), ch(0, "m"), ch(7, "M")],
    [ch(0, "m"), ch(5, "m"), ch(0, "m"), ch(7, "7")],
    [ch(2, "d"), ch(7, "M"), ch(0, "m"), ch(0, "m")],
    [ch(0, "m"), ch(8, "M"), ch(5, "m"), ch(7, "M")],
    [ch(0, "m"), ch(5, "m"), ch(7, "m"), ch(0, "m")],
    [ch(0, "m"), ch(7, "m"), ch(5, "m"), ch(0, "m")],
    [ch(0, "m"), ch(0, "m"), ch(5, "m"), ch(7, "7")],
]
HELD_MAJOR = [
    [ch(0, "M"), ch(2, "m"), ch(5, "M"), ch(7, "M")],
    [ch(5, "M"), ch(7, "M"), ch(0, "M"), ch(9, "m")],
    [ch(0, "M"), ch(4, "7"), ch(9, "m"), ch(5, "M"), ch(7, "7"), ch(0, "M")],  # V/vi
    [ch(0, "M7"), ch(9, "m7"), ch(2, "m7"), ch(7, "7")],
    [ch(0, "M"), ch(8, "M"), ch(10, "M"), ch(0, "M")],        # borrowed bVI bVII
]
HELD_MINOR = [
    [ch(0, "m"), ch(7, "M"), ch(8, "M"), ch(5, "m")],
    [ch(0, "m7"), ch(5, "m7"), ch(10, "7"), ch(3, "M7")],
    [ch(0, "m"), ch(8, "M"), ch(10, "M"), ch(0, "m")],         # aeolian
    [ch(5, "m"), ch(7, "7"), ch(0, "m"), ch(0, "m")],
    [ch(0, "m"), ch(3, "M"), ch(8, "M"), ch(7, "M")],
]

QUALITY = {"M": [0, 4, 7], "m": [0, 3, 7], "d": [0, 3, 6], "7": [0, 4, 7, 10], "M7": [0, 4, 7, 11],
           "m7": [0, 3, 7, 10]}

# General MIDI programs by role.
CHORD_PROGS = [0, 1, 2, 4, 5, 6, 16, 17, 19, 24, 25, 26, 27, 48, 49, 50, 52, 61, 88, 89, 90, 91, 94]
BASS_PROGS = [32, 33, 34, 35, 36, 38, 39, 42, 43, 0]
LEAD_PROGS = [0, 11, 13, 40, 41, 56, 57, 60, 64, 65, 66, 68, 71, 73, 74, 80, 81, 22, 105, 8]


def note_on(ch_, n, v):
    return bytes([0x90 | ch_, n, v])


def note_off(ch_, n):
    return bytes([0x80 | ch_, n, 0])


def make_excerpt(rng, tonic, minor, style):
    tpq = 480
    events = []
    heldout = style == "heldout"
    progs = (HELD_MINOR if minor else HELD_MAJOR) if heldout else (TRAIN_MINOR if minor else TRAIN_MAJOR)
    offset = 0
    # Progression index 100 + i: the extra lists; 200 + i: the plain ones. Validation draws from all.
    pick = rng.random() if style in ("extra", "valid") else 1.0
    if (style == "extra" and pick < 0.7) or (style == "valid" and pick < 1 / 3):
        progs, offset = (EXTRA_MINOR if minor else EXTRA_MAJOR), 100
    elif style == "plain" or (style == "valid" and pick < 2 / 3):
        progs, offset = (PLAIN_MINOR if minor else PLAIN_MAJOR), 200
    prog_index = rng.randrange(len(progs))
    prog = progs[prog_index]
    tempo = rng.uniform(62, 168) if not heldout else rng.uniform(70, 150)
    beats_per_bar = 3 if rng.random() < 0.2 else 4
    seconds = rng.uniform(12, 30) if not heldout else rng.uniform(20, 30)
    beat_sec = 60.0 / tempo
    total_beats = int(seconds / beat_sec)
    chord_beats = beats_per_bar * rng.choice([1, 1, 2]) if rng.random() < 0.85 else beats_per_bar // 2 or 1
    if offset == 200:  # drawn after the general choice so that the generated sets stay as they are
        chord_beats = rng.choice([1, 1, 2, beats_per_bar])
    cents = rng.uniform(-45, 45)
    bend = int(round(8192 + cents / 200.0 * 8192))
    bend = max(0, min(16383, bend))

    events.append((0, b"\xff\x51\x03" + int(beat_sec * 1e6).to_bytes(3, "big")))
    chans = {"chord": 0, "bass": 1, "lead": 2, "pad": 3}
    programs = {"chord": rng.choice(CHORD_PROGS), "bass": rng.choice(BASS_PROGS), "lead": rng.choice(LEAD_PROGS),
                "pad": rng.choice([48, 49, 50, 52, 88, 89, 19, 16])}
    for role, c in chans.items():
        events.append((0, bytes([0xC0 | c, programs[role]])))
        events.append((0, bytes([0xE0 | c, bend & 0x7F, bend >> 7])))
        events.append((0, bytes([0xB0 | c, 7, rng.randrange(70, 120)])))

    use_bass = rng.random() < 0.85
    use_lead = rng.random() < 0.7
    use_pad = rng.random() < 0.3
    use_drums = rng.random() < (0.8 if offset == 200 else 0.65)
    chord_style = rng.choice(["block", "stabs", "arp", "block", "eighths"])
    bass_style = rng.choice(["roots", "quarters", "fifths", "eighths"])
    base_oct = rng.choice([48, 60, 60])
    scale = MAJOR if minor is False else (HARM_MINOR if rng.random() < 0.5 else NAT_MINOR)
    start = rng.randrange(len(prog)) if rng.random() < 0.3 else 0

    def add(c, t0, dur, n, v):
        a = int(t0 * tpq)
        b = max(a + 1, int((t0 + dur) * tpq) - 10)
        if 0 <= n < 128:
            events.append((a, note_on(c, n, v)))
            events.append((b, note_off(c, n)))

    beat = 0
    ci = start
    lead_note = tonic + 72
    while beat < total_beats:
        root, q = prog[ci % len(prog)]
        ci += 1
        dur = min(chord_beats, total_beats - beat)
        pcs = [(tonic + root + i) % 12 for i in QUALITY[q]]
        # Voicing: chord tones between base_oct and base_oct + 14.
        voice = sorted(base_oct + ((p - base_oct) % 12) for p in pcs)
        if rng.random() < 0.3:
            voice = voice[1:] + [voice[0] + 12]
        vel = rng.randrange(55, 100)
        if chord_style == "block":
            for n in voice:
                add(0, beat, dur, n, vel)
        elif chord_style == "stabs":
            for b in range(dur):
                for n in voice:
                    add(0, beat + b, 0.5, n, vel)
        elif chord_style == "eighths":
            for b in range(dur * 2):
                for n in voice:
                    add(0, beat + b * 0.5, 0.45, n, vel - 10 if b % 2 else vel)
        else:
            seq = voice + [voice[1] + 12] if len(voice) > 2 else voice
            for b in range(dur * 2):
                add(0, beat + b * 0.5, 0.9, seq[b % len(seq)], vel)
        if use_pad:
            for n in voice:
                add(3, beat, dur, n + 12, 50)
        if use_bass:
            r = 36 + ((tonic + root) % 12)
            fifth = r + 7
            if bass_style == "roots":
                add(1, beat, dur, r, 95)
            elif bass_style == "quarters":
                for b in range(dur):
                    add(1, beat + b, 0.9, r, 90)
            elif bass_style == "fifths":
                for b in range(dur):
                    add(1, beat + b, 0.9, r if b % 2 == 0 else fifth, 90)
            else:
                for b in range(dur * 2):
                    add(1, beat + b * 0.5, 0.45, r if b % 4 != 3 else r + 12, 85)
        if use_lead:
            t = 0.0
            while t < dur:
                step = rng.choice([0.5, 1, 1, 1, 2])
                if t == 0 or rng.random() < 0.4:
                    target = rng.choice(pcs)
                else:
                    target = (tonic + rng.choice(scale)) % 12
                cands = [n for n in range(lead_note - 7, lead_note + 8) if n % 12 == target]
                if cands:
                    lead_note = min(max(rng.choice(cands), 62), 88)
                add(2, beat + t, min(step, dur - t), lead_note, rng.randrange(60, 105))
                t += step
        beat += dur

    if use_drums:
        pattern = rng.choice(["rock", "four", "half", "shuffle"])
        for b in range(total_beats * 2):
            t = b * 0.5
            bar_pos = b % (beats_per_bar * 2)
            if pattern == "four" and b % 2 == 0:
                add(9, t, 0.4, 36, 100)
            if pattern in ("rock", "shuffle") and bar_pos in (0, 4 if beats_per_bar == 4 else 3):
                add(9, t, 0.4, 36, 100)
            if pattern == "half" and bar_pos == 0:
                add(9, t, 0.4, 36, 100)
            if bar_pos in (2, 6) or (pattern == "half" and bar_pos == 4):
                add(9, t, 0.4, 38, 90)
            if pattern != "shuffle" or b % 2 == 0:
                add(9, t, 0.3, 42, 60)
    end = int((total_beats + 2) * tpq)
    events.append((end, b"\xff\x01\x01x"))
    return events, tpq, cents, tempo, prog_index + offset


def main():
    out, count, seed, sf = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    style = sys.argv[sys.argv.index("--style") + 1] if "--style" in sys.argv else "train"
    synth = float(sys.argv[sys.argv.index("--synth") + 1]) if "--synth" in sys.argv else 0.0
    jobs = int(sys.argv[sys.argv.index("--jobs") + 1]) if "--jobs" in sys.argv else 4
    os.makedirs(out, exist_ok=True)
    rng = random.Random(seed)
    rows = []
    renders = []
    for i in range(count):
        key = i % 24  # balanced over the 24 keys
        tonic, minor = key % 12, key >= 12
        events, tpq, cents, tempo, prog = make_excerpt(rng, tonic, minor, style)
        name = "%05d" % i
        write_midi(os.path.join(out, name + ".mid"), events, tpq)
        gain = rng.uniform(0.3, 0.8)
        additive = synth > 0 and rng.random() < synth
        rows.append("%s\t%d\t%d\t%d\t%.2f\t%.1f\t%d" % (name, key, tonic, int(minor), cents, tempo, prog))
        renders.append((name, gain, (events, tpq, 60.0 / tempo, cents, seed * 100000 + i) if additive else None))

    def render(item):
        name, gain, additive = item
        wav = os.path.join(out, name + ".wav")
        if os.path.exists(wav):
            return
        if additive:
            import numpy as np
            import synth_render
            events, tpq, beat_sec, cents, item_seed = additive
            synth_render.render(events, tpq, beat_sec, cents, gain, wav + ".tmp", np.random.default_rng(item_seed))
            os.replace(wav + ".tmp", wav)
            return
        subprocess.run(["fluidsynth", "-ni", "-q", "-g", "%.2f" % gain, "-r", "22050", "-F", wav + ".tmp",
                        "-T", "wav", sf, os.path.join(out, name + ".mid")],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.replace(wav + ".tmp", wav)

    with ThreadPoolExecutor(jobs) as ex:
        list(ex.map(render, renders))
    with open(os.path.join(out, "labels.tsv"), "w") as f:
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
