"""Progressions of the kinds of songs that key finders get wrong, each labelled by its tonal centre
(the chord a song rests on and returns to): modal vamps, jazz, songs that lean on the relative key,
natural minor without a leading tone.

A chord is (root semitones above the tonic, quality) or (root, quality, length), length in units of
the excerpt's chord duration (default 1): a vamp dwells on its tonic chord. Every kind has training
progressions and held-out ones; a held-out progression is neither a training progression of any
list (these or gen_data.py's) nor one of their rotations.
"""

# Chord qualities as semitones above the root. Extensions reach past the octave.
QUALITY = {
    "M": [0, 4, 7], "m": [0, 3, 7], "d": [0, 3, 6], "7": [0, 4, 7, 10], "M7": [0, 4, 7, 11], "m7": [0, 3, 7, 10],
    "m9": [0, 3, 7, 10, 14], "9": [0, 4, 7, 10, 14], "13": [0, 4, 10, 14, 21], "M9": [0, 4, 7, 11, 14],
    "m11": [0, 3, 7, 10, 14, 17], "7b9": [0, 4, 7, 10, 13], "7#9": [0, 4, 7, 10, 15], "m7b5": [0, 3, 6, 10],
    "sus4": [0, 5, 7], "7sus4": [0, 5, 7, 10], "add9": [0, 4, 7, 14], "6": [0, 4, 7, 9], "m6": [0, 3, 7, 9],
    "M7#11": [0, 4, 7, 11, 18], "6/9": [0, 4, 9, 14], "dim7": [0, 3, 6, 9], "madd9": [0, 3, 7, 14],
}

# Scales of the melodies (semitones above the tonic).
MAJOR = [0, 2, 4, 5, 7, 9, 11]
AEOLIAN = [0, 2, 3, 5, 7, 8, 10]
HARMONIC = [0, 2, 3, 5, 7, 8, 11]
DORIAN = [0, 2, 3, 5, 7, 9, 10]
MIXOLYDIAN = [0, 2, 4, 5, 7, 9, 10]
PHRYGIAN = [0, 1, 3, 5, 7, 8, 10]
LYDIAN = [0, 2, 4, 6, 7, 9, 11]


class Kind:
    """mode: "major", "minor" or "both" (the label's mode); scales: (major scale, minor scale)."""

    def __init__(self, mode, train, held, scales, pedal=0.0, jazz=False, chord_a_beat=0.0):
        self.mode, self.train, self.held, self.scales, self.pedal, self.jazz = mode, train, held, scales, pedal, jazz
        self.chord_a_beat = chord_a_beat  # share of songs that change chord every beat


KINDS = {
    # D Dorian is D minor: i7-IV7 and its relatives.
    "dorian": Kind("minor", [
        [(0, "m7", 2), (5, "7", 2)],
        [(0, "m7"), (5, "7")],
        [(0, "m9", 2), (5, "13", 2)],
        [(0, "m", 2), (5, "M"), (0, "m")],
        [(0, "m7"), (5, "7"), (0, "m7"), (10, "M")],
        [(0, "m", 2), (3, "M"), (5, "M")],
        [(0, "m7", 2), (7, "m7"), (5, "7")],
        [(0, "m11", 3), (5, "9")],
    ], [
        [(0, "m7", 2), (5, "9", 1), (5, "7", 1)],
        [(0, "m", 2), (2, "m"), (5, "M")],
        [(0, "m7", 3), (5, "7sus4"), (5, "7")],
    ], (DORIAN, DORIAN), pedal=0.3),
    # G Mixolydian is G major: I-bVII-IV.
    "mixolydian": Kind("major", [
        [(0, "M", 2), (10, "M"), (5, "M")],
        [(0, "M"), (10, "M"), (5, "M"), (0, "M")],
        [(0, "M", 2), (10, "M", 2)],
        [(0, "7", 2), (5, "M"), (10, "M")],
        [(0, "M"), (7, "m"), (10, "M"), (5, "M")],
        [(0, "M"), (5, "M"), (10, "M"), (5, "M")],
        [(0, "M", 3), (10, "M")],
    ], [
        [(0, "M"), (5, "M"), (10, "M"), (0, "M", 2)],
        [(0, "M"), (10, "M"), (0, "M"), (5, "M")],
        [(0, "7", 2), (10, "M"), (7, "m")],
    ], (MIXOLYDIAN, MIXOLYDIAN), pedal=0.3),
    # E Phrygian is E minor: i-bII.
    "phrygian": Kind("minor", [
        [(0, "m", 2), (1, "M", 2)],
        [(0, "m"), (1, "M")],
        [(0, "m", 2), (1, "M"), (0, "m")],
        [(0, "m"), (1, "M"), (3, "M"), (1, "M")],
        [(0, "m", 2), (10, "m"), (1, "M")],
        [(0, "m7", 2), (1, "M7", 2)],
    ], [
        [(0, "m"), (1, "M"), (5, "m"), (1, "M")],
        [(0, "m"), (1, "M"), (10, "m"), (1, "M")],
        [(0, "m", 2), (1, "M"), (3, "M")],
    ], (PHRYGIAN, PHRYGIAN), pedal=0.4),
    # A minor down to E major: i-bVII-bVI-V.
    "andalusian": Kind("minor", [
        [(0, "m"), (10, "M"), (8, "M"), (7, "M")],
        [(0, "m", 2), (10, "M"), (8, "M"), (7, "M", 2)],
        [(0, "m"), (10, "M"), (8, "M"), (7, "7")],
        [(0, "m", 2), (10, "M", 2), (8, "M", 2), (7, "M", 2)],
        [(0, "m"), (10, "M"), (8, "M"), (7, "M"), (0, "m", 2)],
    ], [
        [(0, "m"), (10, "M"), (8, "M7"), (7, "7b9")],
        [(0, "m", 2), (10, "M"), (8, "M"), (7, "sus4"), (7, "M")],
    ], (AEOLIAN, HARMONIC), pedal=0.1),
    # F Lydian is F major: I-II.
    "lydian": Kind("major", [
        [(0, "M", 2), (2, "M", 2)],
        [(0, "M"), (2, "M")],
        [(0, "M7", 2), (2, "7", 2)],
        [(0, "M"), (2, "M"), (4, "m"), (2, "M")],
        [(0, "M", 2), (2, "M"), (11, "m")],
        [(0, "M7#11", 2), (2, "M", 2)],
        [(0, "add9", 2), (2, "add9")],
    ], [
        [(0, "M7", 3), (2, "M")],
        [(0, "M"), (2, "M"), (0, "M"), (7, "M")],
        [(0, "6/9", 2), (2, "7"), (2, "M")],
    ], (LYDIAN, LYDIAN), pedal=0.3),
    # ii-V-I with extensions, turnarounds, minor ii-V-i. No I-vi-ii-V: the original held-out set has it.
    "jazz": Kind("both", [
        [(2, "m9"), (7, "13"), (0, "M9", 2)],
        [(2, "m7"), (7, "7"), (0, "M7"), (0, "6")],
        [(4, "m7"), (9, "7"), (2, "m7"), (7, "7"), (0, "M7", 2)],
        [(0, "M7"), (9, "7b9"), (2, "m9"), (7, "13")],
        [(0, "6"), (1, "dim7"), (2, "m7"), (7, "7")],
        [(5, "m7"), (10, "7"), (0, "M7", 2)],
        [(2, "m7"), (1, "7"), (0, "M9", 2)],
        [(0, "M7"), (5, "M7"), (2, "m7"), (7, "7sus4"), (7, "7")],
        [(2, "m7b5"), (7, "7b9"), (0, "m7", 2)],
        [(0, "m6", 2), (2, "m7b5"), (7, "7#9")],
        [(0, "m9"), (5, "m9"), (2, "m7b5"), (7, "7b9")],
        [(0, "m7"), (8, "M7"), (2, "m7b5"), (7, "7")],
    ], [
        [(2, "m9", 2), (7, "9", 2), (0, "6/9", 4)],
        [(0, "M9"), (4, "m7"), (2, "m9"), (7, "7b9")],
        [(2, "m7b5"), (7, "7#9"), (0, "m9", 2)],
        [(0, "m7"), (5, "m7"), (2, "m7b5"), (7, "13"), (0, "m6", 2)],
    ], (MAJOR, HARMONIC), jazz=True),
    # Songs that dwell on the relative key's chord but rest on their own tonic.
    "relative": Kind("both", [
        [(9, "m"), (5, "M"), (2, "m"), (7, "M"), (0, "M", 2)],
        [(0, "M"), (9, "m"), (4, "m"), (9, "m"), (5, "M"), (7, "M"), (0, "M", 2)],
        [(9, "m"), (7, "M"), (5, "M"), (7, "M"), (0, "M", 2)],
        [(9, "m", 2), (2, "m"), (7, "7"), (0, "M", 2)],
        [(0, "M"), (9, "m", 2), (5, "M"), (7, "7"), (0, "M")],
        [(3, "M"), (8, "M"), (5, "m"), (0, "m", 2)],
        [(0, "m"), (3, "M", 2), (10, "M"), (5, "m"), (7, "M"), (0, "m", 2)],
        [(3, "M", 2), (10, "M"), (5, "m"), (0, "m", 2)],
        [(3, "M"), (10, "M"), (8, "M"), (7, "M"), (0, "m", 2)],
    ], [
        [(9, "m", 2), (4, "m"), (5, "M"), (7, "M"), (0, "M", 2)],
        [(0, "M"), (9, "m"), (9, "m"), (2, "m"), (7, "M"), (0, "M")],
        [(3, "M", 2), (8, "M"), (7, "7"), (0, "m", 2)],
        [(0, "m"), (3, "M"), (8, "M"), (3, "M"), (5, "m"), (0, "m", 2)],
    ], (MAJOR, AEOLIAN)),
    # The pop turnaround I-vi-ii-V and its kin, often one chord a beat: every chord but the dominant
    # is also the relative minor's. Training only; the original held-out set keeps its seventh-chord
    # form IM7-vi7-ii7-V7.
    "turnaround": Kind("major", [
        [(0, "M"), (9, "m"), (2, "m"), (7, "7")],
        [(0, "M"), (9, "m"), (2, "m"), (7, "M")],
        [(0, "M"), (4, "m"), (9, "m"), (2, "m"), (7, "7")],
        [(0, "M", 2), (9, "m"), (2, "m"), (7, "7", 2)],
        [(0, "add9"), (9, "m"), (2, "m"), (7, "sus4"), (7, "7")],
    ], [], (MAJOR, MAJOR), chord_a_beat=0.6),
    # Pop loops that start and rest on I: the same chords, in the same order, as a natural-minor
    # loop starting on vi (I-V-vi-IV is vi-IV-I-V from the relative minor's i-VI-III-VII), so only
    # where the song starts, cadences and ends tells them apart. Training only: the original
    # held-out set and the engine's tests hold such loops.
    "pop": Kind("major", [
        [(0, "M"), (7, "M"), (9, "m"), (5, "M")],
        [(0, "M", 2), (7, "M"), (9, "m"), (5, "M", 2)],
        [(0, "add9"), (7, "M"), (9, "m7"), (5, "M7")],
        [(0, "M"), (5, "M"), (9, "m"), (7, "M")],
        [(0, "M"), (7, "M"), (9, "m"), (4, "m"), (5, "M"), (0, "M"), (5, "M"), (7, "M")],
        [(0, "M"), (4, "m"), (9, "m"), (5, "M")],
    ], [], (MAJOR, MAJOR), chord_a_beat=0.2),
    # Natural minor, no leading tone anywhere: v is minor, VII major.
    "natural": Kind("minor", [
        [(0, "m"), (5, "m"), (7, "m"), (0, "m")],
        [(0, "m"), (8, "M"), (3, "M"), (10, "M")],
        [(0, "m", 2), (7, "m"), (5, "m")],
        [(0, "m"), (10, "M"), (5, "m"), (7, "m")],
        [(0, "m"), (3, "M"), (7, "m"), (8, "M")],
        [(0, "m7", 2), (5, "m7"), (10, "M"), (0, "m7")],
    ], [
        [(0, "m", 2), (5, "m"), (10, "M"), (8, "M"), (7, "m")],
        [(0, "m"), (7, "m"), (10, "M"), (5, "m")],
    ], (AEOLIAN, AEOLIAN)),
}


def progressions(kind, held):
    return KINDS[kind].held if held else KINDS[kind].train


def chord(entry):
    """(root, quality, length) of a progression entry."""
    return (entry[0], entry[1], entry[2] if len(entry) > 2 else 1)
