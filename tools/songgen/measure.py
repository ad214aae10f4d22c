#!/usr/bin/env python3
"""Listening by measurement: renders nothing itself, but reads a rendered song
(44100 Hz 16-bit stereo WAV from build/modrender) and the cue list that
`songgen --cues` writes, and prints peak, clipped samples, integrated and
per-10-second loudness (ffmpeg's ebur128) and, with aubioonset, how far each
cue is from the nearest onset of the render.

  tools/songgen/measure.py SONG.wav CUES.txt
"""
import re
import subprocess
import sys
import wave
from array import array


def samples(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getframerate() != 44100:
            sys.exit("measure: %s is not 44100 Hz 16-bit" % path)
        data = array("h", w.readframes(w.getnframes()))
    return data, w.getnchannels()


def loudness(path, start=None, length=None):
    cmd = ["ffmpeg", "-hide_banner", "-nostats"]
    if start is not None:
        cmd += ["-ss", str(start), "-t", str(length)]
    cmd += ["-i", path, "-af", "ebur128", "-f", "null", "-"]
    out = subprocess.run(cmd, capture_output=True, text=True).stderr
    found = re.findall(r"I:\s+(-?[\d.]+|-inf) LUFS", out)
    return float(found[-1]) if found else float("nan")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    wav, cue_path = sys.argv[1], sys.argv[2]
    data, channels = samples(wav)
    seconds = len(data) / channels / 44100
    peak = max(max(data), -min(data))
    clipped = sum(1 for v in data if abs(v) >= 32500)
    print("length %.2f s, peak %d (%.2f dBFS), samples at the rails (+-32500) %d" %
          (seconds, peak, 20 * __import__("math").log10(max(peak, 1) / 32768), clipped))
    print("integrated loudness %.1f LUFS" % loudness(wav))
    parts = []
    for k in range(int(seconds // 10) + 1):
        length = min(10, seconds - 10 * k)
        if length >= 1:
            parts.append("%d-%ds %.1f" % (10 * k, 10 * k + int(length), loudness(wav, 10 * k, length)))
    print("per 10 s (LUFS): " + ", ".join(parts))

    cues = []
    with open(cue_path) as f:
        for line in f:
            table, cue, hit = line.split()[:3]
            cues.append((table, int(cue), int(hit)))
    onsets = [float(x) * 1000 for x in
              subprocess.run(["aubioonset", "-i", wav, "-B", "256", "-H", "64", "-M", "0.012"],
                             capture_output=True, text=True).stdout.split()]
    if not onsets:
        sys.exit("measure: aubioonset found no onsets")
    worst = {}
    for table, cue, hit in cues:
        nearest = min(onsets, key=lambda t: abs(t - cue))
        d = abs(nearest - cue)
        w = worst.get(table, (0, 0, 0))
        if d > w[0]:
            worst[table] = (d, cue, hit)
        else:
            worst.setdefault(table, w)
    print("onsets found: %d" % len(onsets))
    for table, (d, cue, hit) in sorted(worst.items()):
        print("%-7s cues: largest distance to an onset %.1f ms (cue %d ms, hit placed at %d ms)" % (table, d, cue, hit))


if __name__ == "__main__":
    main()
