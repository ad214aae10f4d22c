#!/usr/bin/env python3
"""Checks the song's melodies against its harmony, bar by bar.

  harmony.py [SONG.txt]

The harmony of a bar is the chord the pads play in it (the `bars 4-6` line of
its pattern). Every note of a melody played with `play` on the lead and pluck
channels (10 to 13) that starts on a beat or sounds for a beat or longer must
be a tone of that chord or must not lie a semitone above one (a minor ninth
against it); shorter notes between the beats pass. Prints each clash and exits
1 if there is one.
"""
import os
import re
import sys

NAMES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]
ROWS = 64


def note(word):
    if len(word) == 3 and word[:2] in NAMES and word[2].isdigit():
        return int(word[2]) * 12 + NAMES.index(word[:2])
    return None


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "song.txt")
    chords, tracks, patterns = {}, {}, {}
    track = pattern = None
    for raw in open(path):
        line = re.sub(r"(^|\s)#.*", "", raw).split()
        if not line:
            continue
        head = line[0]
        if head == "chord":
            chords[line[1]] = {note(w) % 12 for w in line[2:]}
            track = pattern = None
        elif head == "track":
            track, pattern = line[1], None
            rows = [w for w in line[2:] if w.startswith("rows=")]
            tracks[track] = {"rows": int(rows[0][5:]) if rows else ROWS, "events": []}
        elif head == "pattern":
            pattern, track = int(line[1]), None
            patterns[pattern] = {"chords": [None] * 4, "melodies": []}
        elif track and head.isdigit():
            words = line[1:]
            n = note(words[0]) if words else None
            if n is not None or (words and words[0] == "off"):
                tracks[track]["events"].append((int(head), n))
        elif pattern is not None and head == "bars" and line[1] == "4-6":
            names = [w for w in line[3:] if "=" not in w]
            for bar, name in enumerate(names[:4]):
                if name != "-":
                    patterns[pattern]["chords"][bar] = name
        elif pattern is not None and head == "play":
            opts = dict(w.split("=", 1) for w in line[3:] if "=" in w)
            if "chord" in opts or line[2] not in tracks or not line[1].isdigit() or not 10 <= int(line[1]) <= 13:
                continue  # a chord-following figure, written from its chord
            patterns[pattern]["melodies"].append((line[1], line[2], int(opts.get("at", 0)),
                                                  int(opts.get("shift", 0))))
    clashes = 0
    for number, p in sorted(patterns.items()):
        for channel, name, at, shift in p["melodies"]:
            events = sorted(tracks[name]["events"])
            for k, (row, n) in enumerate(events):
                if n is None:
                    continue
                start = at + row
                end = at + (events[k + 1][0] if k + 1 < len(events) else tracks[name]["rows"])
                if start >= ROWS:
                    continue
                bar = start // 16
                chord = p["chords"][bar]
                if chord is None:
                    continue
                strong = start % 4 == 0 or end - start >= 4
                pitch = (n + shift) % 12
                tones = chords[chord]
                if strong and pitch not in tones and any((pitch - tone) % 12 == 1 for tone in tones):
                    clashes += 1
                    print("pattern %d row %d channel %s: %s%d against %s (%s)" %
                          (number, start, channel, NAMES[pitch], (n + shift) // 12, chord, name))
    print("harmony: %d clash%s" % (clashes, "" if clashes == 1 else "es"))
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main())
