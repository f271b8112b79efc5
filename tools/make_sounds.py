#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Composes the game's music and effects and writes them into assets/sounds/.

Stage tunes Bgm1.mid to Bgm6.mid: 32 bars each (sections A A B A), one chord a bar, looping on
the beat: every section ends on a chord that leads back to the first one, and the end of track
lies exactly at the end of the last bar. Each tune has its own key, mode, tempo, instruments and
drum groove (channel 10). The melodies are drawn from the chords by a fixed pseudo-random
sequence, so every run writes the same bytes.

Jingles Gameover.mid and Allclear.mid, and the effects Start.WAV, Clear.WAV, Spedup.WAV and
Speddown.WAV (mono, 16-bit, 44.1 kHz). Run it again after changing a piece; the files it writes
are committed.
"""
import math
import pathlib
import struct

OUT_DIR = pathlib.Path(__file__).resolve().parent.parent / "assets" / "sounds"

TICKS_PER_BEAT = 480
DRUMS = 9  # channel 10
BAR_BEATS = 4
SECTION_BARS = 8
WAV_RATE = 44100

SCALES = {
    "major": [0, 2, 4, 5, 7, 9, 11],
    "minor": [0, 2, 3, 5, 7, 8, 10],
    "dorian": [0, 2, 3, 5, 7, 9, 10],
    "mixolydian": [0, 2, 4, 5, 7, 9, 10],
    "harmonic": [0, 2, 3, 5, 7, 8, 11],
}

# General MIDI drum keys.
KICK, SIDE_STICK, SNARE, CLAP, CLOSED_HAT, OPEN_HAT, PEDAL_HAT = 36, 37, 38, 39, 42, 46, 44
LOW_TOM, MID_TOM, HIGH_TOM, CRASH, RIDE, TAMBOURINE, SHAKER = 45, 47, 50, 49, 51, 54, 70


class Random:
    """A small linear congruential generator: the same numbers on every Python."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state >> 8

    def below(self, n):
        return self.next() % n

    def choice(self, items):
        return items[self.below(len(items))]


class Song:
    """Notes on channels, in beats; written as a format 1 file with one track a channel."""

    def __init__(self, tempo_bpm):
        self.tempo_bpm = tempo_bpm
        self.tracks = {}  # channel -> list of (tick, order, bytes)

    def _event(self, channel, beat, order, data):
        self.tracks.setdefault(channel, []).append((round(beat * TICKS_PER_BEAT), order, data))

    def setup(self, channel, program, volume, pan=64, reverb=40):
        self._event(channel, 0, 0, bytes([0xB0 | channel, 7, volume]))
        self._event(channel, 0, 0, bytes([0xB0 | channel, 10, pan]))
        self._event(channel, 0, 0, bytes([0xB0 | channel, 91, reverb]))
        if channel != DRUMS:
            self._event(channel, 0, 0, bytes([0xC0 | channel, program]))

    def note(self, channel, beat, length, key, velocity):
        # Note offs sort before note ons at the same tick, so repeated keys retrigger.
        velocity = max(1, min(127, velocity))
        self._event(channel, beat, 2, bytes([0x90 | channel, key, velocity]))
        self._event(channel, beat + length, 1, bytes([0x80 | channel, key, 0]))

    def write(self, path, length_beats):
        end = round(length_beats * TICKS_PER_BEAT)
        usec = round(60_000_000 / self.tempo_bpm)
        conductor = [(0, 0, b"\xFF\x51\x03" + usec.to_bytes(3, "big")),
                     (0, 0, b"\xFF\x58\x04\x04\x02\x18\x08")]
        tracks = [conductor] + [self.tracks[c] for c in sorted(self.tracks)]
        chunks = []
        for events in tracks:
            body = bytearray()
            now = 0
            # A note still sounding at the end is ended there, so nothing hangs over the loop.
            kept = [(min(t, end), o, d) for t, o, d in events if t <= end or d[0] & 0xF0 == 0x80]
            for tick, _, data in sorted(kept):
                body += variable_length(tick - now) + data
                now = tick
            body += variable_length(end - now) + b"\xFF\x2F\x00"
            chunks.append(b"MTrk" + struct.pack(">I", len(body)) + bytes(body))
        header = b"MThd" + struct.pack(">IHHH", 6, 1, len(chunks), TICKS_PER_BEAT)
        path.write_bytes(header + b"".join(chunks))
        return length_beats * 60 / self.tempo_bpm


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


class Tune:
    """One stage tune: a key, chords, instruments, and the patterns that make its character."""

    def __init__(self, name, seed, tempo, root, scale, prog_a, prog_b, melody, bass, chords,
                 rhythms, bass_style, chord_style, groove, swing=False, counter=None):
        self.name, self.tempo, self.root, self.scale = name, tempo, root, SCALES[scale]
        self.prog_a, self.prog_b = prog_a, prog_b
        self.melody, self.bass, self.chords, self.counter = melody, bass, chords, counter
        self.rhythms, self.bass_style, self.chord_style = rhythms, bass_style, chord_style
        self.groove, self.swing = groove, swing
        self.random = Random(seed)

    def pitch(self, degree, octave_base):
        octave, step = divmod(degree, 7)
        return octave_base + 12 * octave + self.scale[step]

    def chord_degrees(self, chord):
        return [chord, chord + 2, chord + 4]

    def time(self, beat):
        """Swing delays every off-beat eighth to the last third of its beat."""
        if self.swing and abs(beat % 1 - 0.5) < 1e-6:
            return beat + 1 / 6
        return beat

    def phrase(self, progression, low, high, cadence):
        """Melody notes (beat in the phrase, length, degree) over the bars of progression."""
        r = self.random
        notes = []
        current = (low + high) // 2
        for bar, chord in enumerate(progression):
            tones = [d + 7 * k for d in self.chord_degrees(chord) for k in (-1, 0, 1, 2)]
            tones = [t for t in tones if low <= t <= high]
            rhythm = r.choice(self.rhythms) if bar < len(progression) - 1 else cadence
            beat = 0.0
            for length in rhythm:
                if length < 0:  # a rest
                    beat -= length
                    continue
                if beat in (0.0, 2.0) or length >= 1.5:
                    nearest = sorted(tones, key=lambda t: (abs(t - current), t))
                    current = nearest[min(r.below(3), 1)]
                else:
                    move = r.choice([-1, -1, 1, 1, 2, -2, 0])
                    if current + move < low or current + move > high:
                        move = -move
                    current += move
                notes.append((bar * BAR_BEATS + beat, length, current))
                beat += length
        if notes:  # end the phrase on a tone of its last chord
            beat, length, _ = notes[-1]
            last_tones = [d + 7 * k for d in self.chord_degrees(progression[-1])
                          for k in (0, 1) if low <= d + 7 * k <= high]
            notes[-1] = (beat, length, min(last_tones, key=lambda t: abs(t - current)))
        return notes

    def compose(self, path):
        song = Song(self.tempo)
        program, volume, pan = self.melody
        song.setup(0, program, volume, pan)
        song.setup(1, self.bass[0], self.bass[1], 64, 20)
        song.setup(2, self.chords[0], self.chords[1], self.chords[2], 60)
        if self.counter:
            song.setup(3, self.counter[0], self.counter[1], self.counter[2], 50)
        song.setup(DRUMS, 0, 100, 64, 30)

        cadence = [2, 2]
        # Melody range in scale degrees above the root: the bridge sits a third higher.
        theme = self.phrase(self.prog_a[:4], 2, 9, [1, 1, 2])
        answer = self.phrase(self.prog_a[4:], 2, 9, cadence)
        bridge = self.phrase(self.prog_b[:4], 4, 11, [1, 1, 2])
        bridge_end = self.phrase(self.prog_b[4:], 4, 11, cadence)
        section_a = theme + [(b + 16, l, d) for b, l, d in answer]
        section_b = bridge + [(b + 16, l, d) for b, l, d in bridge_end]
        # The second A keeps the theme and varies its answer a step higher.
        section_a2 = theme + [(b + 16, l, d + (1 if b < 12 else 0)) for b, l, d in answer]
        plan = [(self.prog_a, section_a), (self.prog_a, section_a2), (self.prog_b, section_b),
                (self.prog_a, section_a)]

        r = self.random
        for index, (progression, melody) in enumerate(plan):
            start = index * SECTION_BARS * BAR_BEATS
            for beat, length, degree in melody:
                accent = 12 if beat % 2 == 0 else 0
                song.note(0, start + self.time(beat), length * 0.92,
                          self.pitch(degree, self.root), 84 + accent + r.below(8))
            for bar, chord in enumerate(progression):
                bar_start = start + bar * BAR_BEATS
                self.bass_bar(song, bar_start, chord, progression[(bar + 1) % len(progression)])
                self.chord_bar(song, bar_start, chord)
                self.drum_bar(song, bar_start, bar, index)
        return song.write(path, len(plan) * SECTION_BARS * BAR_BEATS)

    def bass_base(self):
        """The tonic in the octave from C2: low enough for every bass program."""
        return 36 + self.root % 12

    def chord_base(self):
        """The tonic between F3 and E4, where close chords sound clear."""
        base = 48 + self.root % 12
        return base + 12 if base < 53 else base

    def bass_bar(self, song, start, chord, next_chord):
        root = self.pitch(chord, self.bass_base())
        fifth = self.pitch(chord + 4, self.bass_base())
        style = self.bass_style
        if style == "eighths":
            steps = [(i * 0.5, 0.45, root if i != 7 else fifth) for i in range(8)]
        elif style == "octaves":
            steps = [(i * 0.5, 0.4, root + (12 if i % 2 else 0)) for i in range(8)]
        elif style == "walking":
            target = self.pitch(next_chord, self.bass_base())
            third = self.pitch(chord + 2, self.bass_base())
            approach = target - 1 if target > root else target + 1
            steps = [(0, 0.95, root), (1, 0.95, third), (2, 0.95, fifth), (3, 0.95, approach)]
        elif style == "drive":
            steps = [(i * 0.5, 0.4, root) for i in range(8)]
            steps[3] = (1.5, 0.4, root + 12)
            steps[7] = (3.5, 0.4, fifth)
        else:  # "syncopated"
            steps = [(0, 1.4, root), (1.5, 0.9, fifth), (2.5, 0.4, root + 12), (3, 0.9, root)]
        for beat, length, key in steps:
            song.note(1, start + self.time(beat), length, key, 92 if beat == 0 else 80)

    def chord_bar(self, song, start, chord):
        keys = [self.pitch(d, self.chord_base()) for d in self.chord_degrees(chord)]
        style = self.chord_style
        if style == "pad":
            hits = [(0, 3.95)]
        elif style == "offbeat":
            hits = [(b + 0.5, 0.35) for b in range(4)]
        elif style == "comp":
            hits = [(0, 0.9), (1.5, 0.45), (2.5, 1.3)]
        elif style == "arpeggio":
            for i in range(8):
                key = keys[[0, 1, 2, 1][i % 4]] + (12 if i >= 4 else 0)
                song.note(2, start + self.time(i * 0.5), 0.45, key, 70)
            return
        else:  # "stabs"
            hits = [(0, 0.4), (0.75, 0.2), (2, 0.4), (3.5, 0.4)]
        for beat, length in hits:
            for key in keys:
                song.note(2, start + self.time(beat), length, key, 68)
        if self.counter:
            song.note(3, start, 3.9, self.pitch(chord + 2, self.root), 58)

    def drum_bar(self, song, start, bar, section):
        pattern = self.groove
        last = bar == SECTION_BARS - 1
        for part, key in (("kick", KICK), ("snare", SNARE), ("hat", CLOSED_HAT),
                          ("open", OPEN_HAT), ("stick", SIDE_STICK), ("ride", RIDE),
                          ("shaker", SHAKER), ("clap", CLAP), ("tom", LOW_TOM)):
            steps = pattern.get(part, "")
            if last and part in ("snare", "hat", "open", "ride", "stick", "tom", "clap"):
                steps = steps[:12]  # the fill replaces the last beat
            for i, c in enumerate(steps):
                if c in "xX":
                    song.note(DRUMS, start + self.time(i * 0.25), 0.2, key, 110 if c == "X" else 80)
        if bar == 0:
            song.note(DRUMS, start, 1.0, CRASH, 100 if section == 0 else 90)
        if last:
            for i, key in enumerate((HIGH_TOM, MID_TOM, LOW_TOM, SNARE)):
                song.note(DRUMS, start + 3 + i * 0.25, 0.2, key, 90 + 6 * i)


ROCK = {"kick": "X.....x.X.......", "snare": "....X.......X...", "hat": "x.x.x.x.x.x.x.x."}
DANCE = {"kick": "X...X...X...X...", "clap": "....x.......x...", "open": "..x...x...x...x.",
         "hat": "x.x.x.x.x.x.x.x."}
SWING = {"kick": "x.......x.......", "stick": "....x.......x...", "ride": "x...x.x.x...x.x."}
MYSTERY = {"kick": "x.........x.....", "shaker": "x.xxx.xxx.xxx.xx", "tom": "......x.......x.",
           "stick": "....x.......x..."}
FAST = {"kick": "X.x.X.x.X.x.X.x.", "snare": "....X.......X...", "hat": "xxxxxxxxxxxxxxxx"}
MARCH = {"kick": "X.......X.......", "snare": "x.xxx.x.x.xxx.xx", "hat": "....x.......x..."}

TUNES = [
    Tune("Bgm1.mid", 11, 140, 72, "major", [0, 4, 5, 3, 0, 4, 3, 4], [5, 3, 0, 4, 5, 3, 1, 4],
         melody=(80, 92, 56), bass=(33, 100), chords=(4, 70, 76),
         rhythms=[[1, 1, 1, 1], [0.5, 0.5, 1, 2], [1.5, 0.5, 1, 1], [1, 0.5, 0.5, 1, 1],
                  [-0.5, 0.5, 1, 0.5, 0.5, 1]],
         bass_style="eighths", chord_style="offbeat", groove=ROCK),
    Tune("Bgm2.mid", 23, 152, 69, "minor", [0, 5, 2, 6, 0, 5, 3, 4], [3, 4, 2, 5, 3, 6, 4, 4],
         melody=(81, 86, 64), bass=(38, 104), chords=(89, 72, 64),
         rhythms=[[0.5, 0.5, 0.5, 0.5, 1, 1], [1.5, 1.5, 1], [0.75, 0.75, 0.5, 2],
                  [0.5, 1, 0.5, 1, 1]],
         bass_style="octaves", chord_style="pad", groove=DANCE, counter=(99, 60, 40)),
    Tune("Bgm3.mid", 37, 124, 65, "mixolydian", [0, 3, 0, 4, 1, 4, 0, 4],
         [3, 3, 0, 5, 1, 4, 2, 4],
         melody=(11, 96, 50), bass=(32, 104), chords=(0, 66, 80),
         rhythms=[[0.5, 0.5, 0.5, 0.5, 2], [1, 0.5, 0.5, 1, 1], [-1, 0.5, 0.5, 2], [1.5, 0.5, 2]],
         bass_style="walking", chord_style="comp", groove=SWING, swing=True),
    Tune("Bgm4.mid", 41, 100, 62, "dorian", [0, 3, 0, 3, 6, 5, 3, 4], [2, 3, 0, 6, 2, 3, 6, 4],
         melody=(73, 94, 60), bass=(35, 100), chords=(12, 78, 72),
         rhythms=[[2, 1, 1], [1, 1, 2], [1.5, 0.5, 1.5, 0.5], [3, 1], [-1, 1, 1, 1]],
         bass_style="syncopated", chord_style="arpeggio", groove=MYSTERY,
         counter=(49, 56, 52)),
    Tune("Bgm5.mid", 53, 168, 64, "harmonic", [0, 0, 5, 4, 0, 3, 5, 4],
         [3, 3, 0, 0, 5, 5, 4, 4],
         melody=(29, 84, 60), bass=(34, 108), chords=(48, 70, 70),
         rhythms=[[0.5] * 8, [1, 0.5, 0.5, 1, 1], [0.5, 0.5, 1, 0.5, 0.5, 1], [2, 0.5, 0.5, 1]],
         bass_style="drive", chord_style="stabs", groove=FAST, counter=(61, 64, 56)),
    Tune("Bgm6.mid", 67, 120, 70, "major", [0, 3, 4, 0, 5, 1, 4, 4], [3, 4, 2, 5, 1, 4, 0, 4],
         melody=(56, 90, 64), bass=(58, 100), chords=(48, 76, 64),
         rhythms=[[1, 0.5, 0.5, 1, 1], [0.75, 0.25, 1, 2], [1, 1, 1, 1], [0.5, 0.5, 1, 1, 1]],
         bass_style="syncopated", chord_style="stabs", groove=MARCH, counter=(60, 66, 48)),
]


def game_over(path):
    """A slow fall in C minor: four sighing steps down over a darkening chord, then a low end."""
    song = Song(72)
    song.setup(0, 57, 100, 64, 60)  # trombone
    song.setup(1, 48, 80, 64, 70)   # strings
    song.setup(DRUMS, 0, 90)
    for i, key in enumerate((67, 66, 65, 64)):
        song.note(0, i * 0.75, 0.7, key, 96 - 6 * i)
    song.note(0, 3.0, 2.6, 60, 90)
    for key in (48, 55, 63):
        song.note(1, 0, 3.0, key, 70)
    for key in (36, 43, 51, 60):
        song.note(1, 3.0, 2.8, key, 76)
    song.note(DRUMS, 3.0, 1.0, LOW_TOM, 90)
    song.note(DRUMS, 3.0, 2.0, CRASH, 60)
    return song.write(path, 6.0)


def all_clear(path):
    """A brass fanfare in C major: a triplet run up to a long major chord under a drum roll."""
    song = Song(132)
    song.setup(0, 56, 110, 64, 60)  # trumpet
    song.setup(1, 61, 96, 50, 60)   # brass section
    song.setup(2, 48, 80, 78, 70)   # strings
    song.setup(3, 47, 100, 64, 40)  # timpani
    song.setup(DRUMS, 0, 96)
    third = 1 / 3
    run = [(0, 67), (third, 67), (2 * third, 67), (1, 72), (2, 67), (2.5, 72), (3, 76)]
    for beat, key in run:
        song.note(0, beat, 0.3 if beat < 3 else 0.9, key, 110)
    song.note(0, 4, 4.8, 79, 120)
    for beat, chord in ((0, (55, 60, 64)), (2, (53, 57, 60)), (3, (55, 59, 62))):
        for key in chord:
            song.note(1, beat, 0.9 if beat else 1.9, key, 96)
    for key in (48, 55, 60, 64, 67, 72):
        song.note(1 if key < 64 else 2, 4, 4.8, key, 100)
    for i in range(16):
        song.note(DRUMS, i * 0.25, 0.2, SNARE, 60 + 3 * i)
    song.note(DRUMS, 4, 2.0, CRASH, 120)
    for beat in (0, 2, 4):
        song.note(3, beat, 0.9, 36 if beat != 2 else 43, 110)
    song.note(3, 4, 0.9, 36, 120)
    return song.write(path, 9.0)


def write_wav(path, samples):
    data = b"".join(struct.pack("<h", max(-32767, min(32767, round(s * 32767)))) for s in samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, WAV_RATE, WAV_RATE * 2, 2, 16)
    path.write_bytes(header + b"data" + struct.pack("<I", len(data)) + data)


def envelope(i, count, attack=0.005, release=0.04):
    """Raised-cosine edges, so that no sound starts or ends with a click."""
    t, end = i / WAV_RATE, count / WAV_RATE
    if t < attack:
        return 0.5 - 0.5 * math.cos(math.pi * t / attack)
    if end - t < release:
        return 0.5 - 0.5 * math.cos(math.pi * (end - t) / release)
    return 1.0


def tone(hz, seconds, harmonics=(1.0, 0.0, 0.3, 0.0, 0.12), decay=0.0, level=0.5):
    """A tone with a few harmonics (odd ones give a soft square), decaying exponentially."""
    count = round(seconds * WAV_RATE)
    out = []
    for i in range(count):
        t = i / WAV_RATE
        v = sum(a * math.sin(2 * math.pi * hz * (k + 1) * t) for k, a in enumerate(harmonics) if a)
        out.append(level * v / sum(harmonics) * envelope(i, count) * math.exp(-decay * t))
    return out


def sweep(start_hz, end_hz, seconds, level=0.45):
    """A chirp gliding exponentially in pitch, with a light vibrato."""
    count = round(seconds * WAV_RATE)
    phase, out = 0.0, []
    for i in range(count):
        t = i / seconds / WAV_RATE
        hz = start_hz * (end_hz / start_hz) ** t * (1 + 0.02 * math.sin(2 * math.pi * 18 * t))
        phase += 2 * math.pi * hz / WAV_RATE
        v = math.sin(phase) + 0.25 * math.sin(2 * phase) + 0.1 * math.sin(3 * phase)
        out.append(level * v / 1.35 * envelope(i, count, 0.005, 0.06))
    return out


def mix(parts, seconds):
    """Adds (start in seconds, samples) parts into one buffer."""
    out = [0.0] * round(seconds * WAV_RATE)
    for start, samples in parts:
        first = round(start * WAV_RATE)
        for i, s in enumerate(samples[: len(out) - first]):
            out[first + i] += s
    return out


def effects():
    bright = (1.0, 0.5, 0.25, 0.12)
    return {
        # A two-note "go": a short low call and a longer answer an octave up.
        "Start.WAV": mix([(0.0, tone(660, 0.11)), (0.16, tone(1320, 0.26, decay=4.0))], 0.44),
        # A bright rising arpeggio, C E G C, ringing on the last note.
        "Clear.WAV": mix([(0.00, tone(1047, 0.30, bright, 9.0, 0.3)),
                          (0.07, tone(1319, 0.30, bright, 9.0, 0.3)),
                          (0.14, tone(1568, 0.30, bright, 9.0, 0.3)),
                          (0.21, tone(2093, 0.50, bright, 5.0, 0.35))], 0.72),
        # Speed back to normal: a quick chirp upward.
        "Spedup.WAV": sweep(300, 1200, 0.25),
        # Slowed down: a longer glide downward.
        "Speddown.WAV": sweep(1200, 250, 0.35),
    }


def main():
    OUT_DIR.mkdir(parents=True, exist_ok=True)
    for tune in TUNES:
        seconds = tune.compose(OUT_DIR / tune.name)
        assert 30 <= seconds <= 90, (tune.name, seconds)
        print(f"{tune.name}: {seconds:.1f} s")
    print(f"Gameover.mid: {game_over(OUT_DIR / 'Gameover.mid'):.1f} s")
    print(f"Allclear.mid: {all_clear(OUT_DIR / 'Allclear.mid'):.1f} s")
    for name, samples in effects().items():
        write_wav(OUT_DIR / name, samples)
        print(f"{name}: {len(samples) / WAV_RATE:.2f} s")


if __name__ == "__main__":
    main()
