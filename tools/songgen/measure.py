#!/usr/bin/env python3
"""Listening by measurement: the song as an audience meets it.

  measure.py [--check] [--modrender EXE] IMAGE CUES
      IMAGE: the module with its decoded samples (songgen --image), CUES: the cue
      list of songgen --cues. Renders one pass and two passes with modrender,
      and every instrument alone (the others' decoded samples zeroed) into the
      second pass, then prints: the true peak; the loop point (silence before it,
      the step across it); the second pass against the first; clicks at tick
      starts (mix and each instrument); cue hits against their onsets in heard
      time; loudness per order and integrated; the kick against the tonal
      instruments in 40-150 Hz, the snare against the kick; left/right
      correlation; shares of energy; the low end and the level per section; the
      greetings against the theme; the likeness of the four-bar units; the
      kick's ticks in the intro; the level of the ending.
      --check: exit 1 on more than 20 clicks in the mix, more than 10 in an
      instrument alone, a cue hit heard more than 15 ms from its cue, a step
      across the loop point above -50 dBFS, a second pass that differs from the
      first, an instrument that sounds on from the loop point where the first
      pass is silent (a note held past the fade), a true peak above -1 dBTP, a
      pass whose length is not where the program loops (song-end-clock), or
      a miss of the targets below (low end, greetings, near-copies, kick ticks).
  measure.py --capture TRACK.wav CUES [--fps N]
      TRACK: the sound track of a capture (nightglow --wav), which starts at the
      first SceneTime (the cue list's first-scene-time, -300); prints the onsets
      of the cue hits found in it against the cues, and
      against the frames that first show them in a capture at N fps (default 60).

A click: at a tick start (every 882 frames), the second difference of the mono
mix exceeds 8 times the RMS of the second difference over the 5 ms before it,
counted only where that RMS is above 0.5.
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 44100
TICK = 882  # frames of one 20 ms tick at tempo 125
ORDER_MS = 10240
KINDS_TONAL = ("bass", "pad", "stab", "lead", "pluck", "sweep")


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getframerate() != RATE or w.getnchannels() != 2:
            sys.exit("measure: %s is not 44100 Hz 16-bit stereo" % path)
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
    return data.reshape(-1, 2).astype(np.float64)


# The moments of the program's timeline that songgen --cues writes ahead of the
# hits ('# NAME MS'): the SceneTime a capture's sound track starts at, the one
# from which the picture is black, and the clock at which the program loops.
TIMELINE = ("first-scene-time", "black-from", "song-end-clock")


def read_cues(path):
    """The heard lag, the cue hits and the timeline's moments of a cue list."""
    lag, cues, timeline = None, [], {}
    with open(path) as f:
        for line in f:
            w = line.split()
            if line.startswith("# heard-lag"):
                lag = float(w[2])
            elif line.startswith("#") and len(w) == 3 and w[1] in TIMELINE:
                timeline[w[1]] = int(w[2])
            else:
                cues.append((w[0], int(w[1]), int(w[2]), int(w[7]) if len(w) > 7 else 0))
    if lag is None:
        sys.exit("measure: %s has no heard-lag line (songgen --cues writes it)" % path)
    missing = [name for name in TIMELINE if name not in timeline]
    if missing:
        sys.exit("measure: %s has no %s line (songgen --cues writes it)" % (path, missing[0]))
    return lag, cues, timeline


def clicks(stereo):
    """Tick starts at which the mono mix jumps (the definition above)."""
    x = stereo.mean(axis=1)
    d2 = np.zeros_like(x)
    d2[2:] = x[2:] - 2 * x[1:-1] + x[:-2]
    found = []
    span = RATE * 5 // 1000
    for n0 in range(TICK, len(x) - 2, TICK):
        rms = np.sqrt(np.mean(d2[n0 - span:n0] ** 2))
        if rms > 0.5 and max(abs(d2[n0]), abs(d2[n0 + 1])) > 8 * rms:
            found.append(n0 // TICK)
    return found


def onset_ms(mono, expected_ms):
    """The onset of the sound that starts nearest expected_ms: in a 2 ms envelope
    of the first difference, of the steep rises from -30 to +40 ms the one
    nearest expected_ms, traced back to where the envelope first reaches halfway
    up that rise."""
    d1 = np.abs(np.diff(mono, prepend=mono[:1]))
    hop, width, back = 22, 88, 8  # 0.5 ms steps, 2 ms windows, rises over 4 ms
    start = int((expected_ms - 30) * RATE / 1000) - back * hop
    end = int((expected_ms + 40) * RATE / 1000)
    if start < 0 or end + width > len(d1):
        return None
    env = np.sqrt(np.convolve(d1[start:end + width] ** 2, np.ones(width) / width, mode="valid"))[::hop]
    low = np.array([env[max(0, i - back):i + 1].min() for i in range(len(env))])
    rise = env - low
    # The attacks: peaks of the rise that lift the envelope by half or more, and
    # are at least half as steep as the steepest. In a full mix a drum of the
    # groove a few tens of ms from the hit may rise more steeply than the hit;
    # of the attacks, the hit is the one nearest to where it is expected.
    steep = rise >= 2 + 0.5 * low
    steep[:back] = False
    if not steep.any():
        return None
    strongest = rise[steep].max()
    attacks, run = [], []
    for i in range(back, len(rise) + 1):
        if i < len(rise) and steep[i] and rise[i] >= 0.5 * strongest:
            run.append(i)
        elif run:
            attacks.append(max(run, key=lambda k: rise[k]))
            run = []
    at = (expected_ms * RATE / 1000 - start - width / 2) / hop
    top = min(attacks, key=lambda i: abs(i - at))
    half = low[top] + 0.5 * rise[top]
    i = top
    while i > top - back and env[i - 1] >= half:
        i -= 1
    return (start + i * hop + width / 2) * 1000 / RATE


def ebur128(path, start=None, length=None):
    cmd = ["ffmpeg", "-hide_banner", "-nostats"]
    if start is not None:
        cmd += ["-ss", "%.3f" % start, "-t", "%.3f" % length]
    cmd += ["-i", path, "-af", "ebur128", "-f", "null", "-"]
    out = subprocess.run(cmd, capture_output=True, text=True).stderr
    found = re.findall(r"I:\s+(-?[\d.]+|-inf) LUFS", out)
    return float(found[-1]) if found and found[-1] != "-inf" else float("-inf")


def true_peak(path):
    """The true peak in dBTP (ffmpeg's ebur128 filter, four times oversampled)."""
    cmd = ["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af", "ebur128=peak=true", "-f", "null", "-"]
    out = subprocess.run(cmd, capture_output=True, text=True).stderr
    found = re.findall(r"Peak:\s+(-?[\d.]+|-inf) dBFS", out)
    return float(found[-1]) if found and found[-1] != "-inf" else float("-inf")


# The module: instrument records, their sample headers and the SampleTable.
def instruments(image):
    count = struct.unpack_from("<I", image, 0x14)[0]
    out = []
    for i in range(count):
        record = struct.unpack_from("<I", image, 0x150 + 4 * i)[0]
        header = record + 0x100
        flags = image[header + 8]
        index = struct.unpack_from("<H", image, header + 0xD)[0]
        first = struct.unpack_from("<I", image, 0x750 + 4 * index)[0]
        out.append({"number": i + 1, "first": first, "sixteen": bool(flags & 4)})
    starts = sorted(s["first"] for s in out if not s["sixteen"])
    for s in out:
        later = [f for f in starts if f > s["first"]]
        s["stop"] = later[0] if later else len(image)
    return out


def render(modrender, image_bytes, wav_path, frames=None):
    """One pass of the song, or `frames` frames of it (two passes and more)."""
    with tempfile.NamedTemporaryFile(suffix=".mxm", delete=False) as f:
        f.write(image_bytes)
        name = f.name
    try:
        length = [] if frames is None else ["--seconds", repr(frames / RATE)]
        subprocess.run([modrender] + length + [name, wav_path], check=True, capture_output=True)
    finally:
        os.unlink(name)
    return read_wav(wav_path)


def alone(image, kit, keep):
    """The image with every 8-bit sample but those of `keep` zeroed."""
    b = bytearray(image)
    for s in kit:
        if not s["sixteen"] and s["number"] not in keep:
            b[s["first"]:s["stop"]] = bytes(s["stop"] - s["first"])
    return bytes(b)


def db(x):
    return 10 * np.log10(max(x, 1e-12))


def rms_frames(x, frames):
    n = len(x) // frames
    return np.sqrt(np.mean(x[: n * frames].reshape(n, frames) ** 2, axis=1))


def band_energy(x, lo, hi):
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x)))) ** 2
    f = np.fft.rfftfreq(len(x), 1 / RATE)
    return spectrum[(f >= lo) & (f <= hi)].sum()


# The song's sections, as orders [first, last).
SECTIONS = (("intro", 0, 2), ("stripped beat", 2, 4), ("theme", 4, 7), ("drive", 7, 8), ("scene five", 8, 11),
            ("breakdown", 11, 12), ("build", 12, 13), ("greetings", 13, 17), ("outro", 17, 18), ("fade", 18, 19))
# The sections that carry a beat, and what their low end must carry: 30-120 Hz at
# least LOW_SHARE of the energy, and 30-60 Hz no more than LOW_BELOW_MID dB under
# 500-1000 Hz.
BEAT_SECTIONS = ("stripped beat", "theme", "drive", "scene five", "greetings", "outro")
LOW_SHARE = 0.30
LOW_BELOW_MID = 3.0
GREETINGS_LIFT_DB = 2.0   # the quietest greetings order over the loudest theme order, RMS
TRUE_PEAK_DBTP = -1.0
# Likeness of two four-bar units (orders): the correlation of their spectrograms
# (mono, 2048-value Hann windows every 1024 values, energy in 24 bands spaced
# evenly in log frequency from 40 Hz to 16 kHz, in dB, floored 60 dB under the
# song's loudest band), frame by frame. Units at NEAR_COPY or more are nearly
# unchanged copies; a unit may have at most MOST_COPIES of them.
NEAR_COPY = 0.85
MOST_COPIES = 2
SEAM_CLICK_DBFS = -50.0   # no step of the mix this large across the loop point


def dbfs(x):
    return 20 * np.log10(max(x, 1e-9) / 32768)


def rms(x):
    return float(np.sqrt(np.mean(np.asarray(x, dtype=np.float64) ** 2))) if len(x) else 0.0


def order_span(k, length):
    return int(k * ORDER_MS * RATE / 1000), int(min((k + 1) * ORDER_MS * RATE / 1000, length))


def seam_report(two, frames):
    """The loop point of a two-pass render: the loudest sample in the 0.5 s before
    it; the largest step of either channel across it (from the sample before it to
    the second after it), where a sound that starts out of silence without a click
    has barely left zero; and the peak in the first 1 and 10 ms after it."""
    before = np.abs(two[max(0, frames - RATE // 2):frames]).max()
    step = np.abs(np.diff(two[max(0, frames - 1):frames + 2], axis=0)).max()
    return (dbfs(before), dbfs(step), dbfs(np.abs(two[frames:frames + RATE // 1000]).max()),
            dbfs(np.abs(two[frames:frames + RATE // 100]).max()))


def pass_difference(two, frames):
    """The second pass against the first from the loop point: frames that differ,
    the first of them (s after the loop point) and the difference's RMS against
    the first pass's, in dB."""
    n = min(frames, len(two) - frames)
    d = two[frames:frames + n] - two[:n]
    differ = np.nonzero(np.abs(d).max(axis=1))[0]
    if not len(differ):
        return 0, None, float("-inf"), n
    return len(differ), differ[0] / RATE, 20 * np.log10(max(rms(d), 1e-9) / max(rms(two[:n]), 1e-9)), n


def band_shares(mono):
    """Energy of 30-120 Hz as a share of 20 Hz-20 kHz, and 30-60 Hz and 500-1000 Hz
    in dB of the total."""
    spectrum = np.abs(np.fft.rfft(mono)) ** 2
    f = np.fft.rfftfreq(len(mono), 1 / RATE)
    total = spectrum[(f >= 20) & (f <= 20000)].sum() or 1e-9
    part = lambda lo, hi: spectrum[(f >= lo) & (f < hi)].sum()
    return part(30, 120) / total, db(part(30, 60) / total), db(part(500, 1000) / total)


def unit_features(mono):
    edges = np.geomspace(40, 16000, 25)
    f = np.fft.rfftfreq(2048, 1 / RATE)
    window = np.hanning(2048)
    count = (len(mono) - 2048) // 1024 + 1
    frames = np.stack([mono[i * 1024:i * 1024 + 2048] * window for i in range(count)])
    spectrum = np.abs(np.fft.rfft(frames, axis=1)) ** 2
    bands = np.stack([spectrum[:, (f >= edges[k]) & (f < edges[k + 1])].sum(axis=1) for k in range(24)], axis=1)
    return 10 * np.log10(bands + 1e-3)


def likeness(mono, units):
    """The likeness matrix of the first `units` orders (see NEAR_COPY)."""
    features = [unit_features(mono[slice(*order_span(k, len(mono)))]) for k in range(units)]
    top = max(x.max() for x in features)
    features = [np.maximum(x, top - 60).ravel() for x in features]
    return np.array([[np.corrcoef(a, b)[0, 1] for b in features] for a in features])


def above_4k(x):
    spectrum = np.fft.rfft(x)
    spectrum[np.fft.rfftfreq(len(x), 1 / RATE) < 4000] = 0
    return np.fft.irfft(spectrum, len(x))


def high_ticks(kick, rest, first_s, last_s):
    """The kick's ticks: 5 ms windows in which the kick alone, above 4 kHz, stands
    10 dB or more over the rest of the mix there (above 4 kHz, 5 ms RMS) and over
    -60 dBFS. Returns their count (one per 100 ms) and the loudest one's level
    (dBFS) and height over the rest (dB)."""
    a, b = int(first_s * RATE), int(last_s * RATE)
    tick = rms_frames(above_4k(kick[a:b]), 220)
    floor = rms_frames(above_4k(rest[a:b]), 220)
    found, loudest, height, last = 0, float("-inf"), float("-inf"), -100
    for i in range(len(tick)):
        up = 20 * np.log10(max(tick[i], 1e-9) / max(floor[i], 1e-9))
        if dbfs(tick[i]) > -60 and up >= 10:
            if i - last >= 20:
                found += 1
            last = i
            loudest, height = max(loudest, dbfs(tick[i])), max(height, up)
    return found, loudest, height


def flash_frame_ms(cue, fps, track_start_ms):
    """When the frame that first shows a cue is on screen in a capture at fps: frame
    k is drawn at clock floor(k * 1000 / fps) (SceneTime - track_start_ms) and shown
    from k * 1000 / fps, and the first frame drawn at or after the cue shows it."""
    clock = cue - track_start_ms
    k = max(0, clock * fps // 1000)
    while k * 1000 // fps < clock:
        k += 1
    while k > 0 and (k - 1) * 1000 // fps >= clock:
        k -= 1
    return k * 1000 / fps + track_start_ms


def cue_report(cues, lag, signal, track_start_ms, fps=None):
    """Distances of the hits' onsets (heard time) from their cues, by table.
    signal(instrument) gives the mono sound to look in: the instrument alone in
    a render, the whole track in a capture. With fps, the distances are taken
    from the frame that first shows the cue (a capture at that rate)."""
    # The instruments struck together for one cue make one hit, heard from the
    # first of their onsets.
    moments = {}
    for table, cue, song_ms, instrument in cues:
        # Where to look in the render: the song time of the hit, or in a capture
        # track the cue's own time.
        expected = song_ms if track_start_ms is None else cue - track_start_ms
        t = onset_ms(signal(instrument), expected)
        found = moments.setdefault((table, cue), [])
        if t is not None:
            found.append(t + lag if track_start_ms is None else t + track_start_ms)
    by_table, worst = {}, 0.0
    for (table, cue), heard in sorted(moments.items()):
        seen = cue if fps is None else flash_frame_ms(cue, fps, track_start_ms)
        by_table.setdefault(table, []).append(min(heard) - seen if heard else None)
    lines = []
    everything = [x for d in by_table.values() for x in d]
    for table, d in sorted(by_table.items()) + [("all", everything)]:
        got = np.array([x for x in d if x is not None])
        missing = sum(x is None for x in d)
        if len(got):
            worst = max(worst, np.abs(got).max())
            lines.append("  %-6s %3d hits: heard - %s median %+.1f ms, 10-90%% %+.1f..%+.1f, worst %+.1f%s" %
                         (table, len(d), "cue" if fps is None else "frame", np.median(got), np.percentile(got, 10), np.percentile(got, 90),
                          got[np.abs(got).argmax()], ", %d without an onset" % missing if missing else ""))
        if missing:
            worst = max(worst, float("inf"))
    return lines, worst


def main():
    args = sys.argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    modrender = "build/modrender"
    if "--modrender" in args:
        i = args.index("--modrender")
        modrender = args[i + 1]
        del args[i:i + 2]
    fps = 60
    if "--fps" in args:
        i = args.index("--fps")
        fps = int(args[i + 1])
        del args[i:i + 2]
    if args and args[0] == "--capture" and len(args) == 3:
        lag, cues, timeline = read_cues(args[2])
        start = timeline["first-scene-time"]
        track = read_wav(args[1])
        mono = track.mean(axis=1)
        lines, worst = cue_report(cues, lag, lambda instrument: mono, start)
        print("cue hits in the capture track (heard time = track time - %d ms), against the cue:" % -start)
        print("\n".join(lines))
        lines, worst = cue_report(cues, lag, lambda instrument: mono, start, fps)
        print("the same against the frame that first shows the cue at %d fps:" % fps)
        print("\n".join(lines))
        return 0
    if len(args) != 2 or args[0].startswith("-"):
        sys.exit(__doc__)
    image = open(args[0], "rb").read()
    lag, cues, timeline = read_cues(args[1])
    kinds = {}
    song_txt = os.path.join(os.path.dirname(os.path.abspath(__file__)), "song.txt")
    with open(song_txt) as f:
        for line in f:
            w = line.split()
            if len(w) >= 3 and w[0] == "instrument":
                kinds[int(w[1])] = w[2]
    kit = instruments(image)
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "song.wav")
        mix = render(modrender, image, wav)
        mono = mix.mean(axis=1)
        frames = len(mix)
        seconds = frames / RATE
        # The program starts the show again (--loop) when one pass has played.
        if abs(seconds * 1000 - timeline["song-end-clock"]) > 1:
            failures.append("one pass is %.1f ms but the program loops at %d ms (kSongEndClock)" %
                            (seconds * 1000, timeline["song-end-clock"]))
        peak = np.abs(mix).max()
        tp = true_peak(wav)
        print("one pass %.2f s, peak %d (%.2f dBFS), true peak %.1f dBTP, samples at the rails (+-32500): %d" %
              (seconds, peak, 20 * np.log10(max(peak, 1) / 32768), tp, int((np.abs(mix) >= 32500).sum())))
        if tp > TRUE_PEAK_DBTP:
            failures.append("true peak %.1f dBTP above %.1f" % (tp, TRUE_PEAK_DBTP))

        # Two passes back to back: the loop point, and the second pass against the first.
        two = render(modrender, image, os.path.join(tmp, "two.wav"), 2 * frames)
        if not np.array_equal(two[:frames], mix):
            failures.append("the first of two passes differs from one pass")
        before, step, after1, after10 = seam_report(two, frames)
        print("loop point: loudest in the 0.5 s before %.1f dBFS; step across it %.1f dBFS; peak in the 1 ms after %.1f dBFS, in the 10 ms after %.1f dBFS" %
              (before, step, after1, after10))
        if step > SEAM_CLICK_DBFS:
            failures.append("a click at the loop point (a step of %.1f dBFS)" % step)
        differ, first, level, compared = pass_difference(two, frames)
        if differ:
            print("second pass against the first: %d of %d frames differ, from %.3f s after the loop point; difference %.1f dB" %
                  (differ, compared, first, level))
            failures.append("the second pass differs from the first %.3f s after the loop point" % first)
        else:
            print("second pass against the first: equal, sample for sample, over %.2f s" % (compared / RATE))

        # Clicks.
        c = clicks(mix)
        print("clicks at tick starts: mix %d%s" % (len(c), (" (ticks %s)" % " ".join(map(str, c[:12]))) if c else ""))
        if len(c) > 20:
            failures.append("%d clicks in the mix" % len(c))
        solo = {}
        parts, held = [], []
        for s in kit:
            if s["sixteen"]:
                continue
            n = s["number"]
            both = render(modrender, alone(image, kit, {n}), os.path.join(tmp, "solo.wav"),
                          frames + 2 * ORDER_MS * RATE // 1000)
            solo[n] = both[:frames]
            k = clicks(solo[n])
            parts.append("%d %s %d" % (n, kinds.get(n, "?"), len(k)))
            if len(k) > 10:
                failures.append("%d clicks in instrument %d alone" % (len(k), n))
            # A note still held when the global fade ends comes back with the
            # volume: the instrument alone sounds from the loop point on where the
            # first pass does not (two orders of the second pass are compared).
            differ, first, level, _ = pass_difference(both, frames)
            if differ:
                held.append("%d %s from %.3f s (%.1f dB)" % (n, kinds.get(n, "?"), first, level))
                if first < 0.1 and not both[:RATE // 10].any():
                    failures.append("instrument %d (%s) sounds past the fade" % (n, kinds.get(n, "?")))
        print("clicks, each instrument alone: " + ", ".join(parts))
        print("each instrument alone, second pass against the first: " + (", ".join(held) if held else "all equal"))

        # Cue hits in heard time, each in its instrument alone.
        solo_mono = {n: x.mean(axis=1) for n, x in solo.items()}
        lines, worst = cue_report(cues, lag, lambda instrument: solo_mono.get(instrument, mono), None)
        print("cue hits, onset heard (song time + %.2f ms) against the cue:" % lag)
        print("\n".join(lines))
        if worst > 15:
            failures.append("a cue hit is heard %.1f ms from its cue" % worst)

        # Loudness.
        print("integrated loudness %.1f LUFS" % ebur128(wav))
        orders = int(round(seconds * 1000 / ORDER_MS + 0.49))
        per = []
        for k in range(orders):
            length = min(ORDER_MS / 1000, seconds - k * ORDER_MS / 1000)
            if length > 1:
                per.append("%d %.1f" % (k, ebur128(wav, k * ORDER_MS / 1000, length)))
        print("loudness per order (LUFS): " + ", ".join(per))

        # Shares of energy.
        energy = {n: float(np.sum(x.astype(np.float64) ** 2)) for n, x in solo.items()}
        total = sum(energy.values()) or 1
        print("shares of energy: " + ", ".join("%s %.1f%%" % (kinds.get(n, "?"), 100 * e / total)
                                               for n, e in sorted(energy.items(), key=lambda kv: -kv[1])))

        by_kind = {kinds.get(n): n for n in solo}
        if "kick" in by_kind and "snare" in by_kind:
            kick = solo[by_kind["kick"]].mean(axis=1)
            snare = solo[by_kind["snare"]].mean(axis=1)
            tonal = sum(solo[n] for n in solo if kinds.get(n) in KINDS_TONAL).mean(axis=1)
            # Kick hits: where the kick alone rises from quiet (the softest kick,
            # v25 under global volume 60, peaks near 1900 in 10 ms RMS).
            env = rms_frames(kick, 441)
            hits = [i for i in range(1, len(env)) if env[i] > 1500 and env[i] > 4 * env[i - 1]]
            win = int(0.06 * RATE)
            above = sum(band_energy(kick[i * 441:i * 441 + win], 40, 150) >
                        band_energy(tonal[i * 441:i * 441 + win], 40, 150) for i in hits)
            print("kick above the tonal instruments in 40-150 Hz in its first 60 ms: %d of %d hits (%.0f%%)" %
                  (above, len(hits), 100 * above / max(len(hits), 1)))
            k95 = np.percentile(rms_frames(kick, 2205), 95)
            s95 = np.percentile(rms_frames(snare, 2205), 95)
            print("snare against kick, 95th percentile of 50 ms RMS: %+.1f dB" % (20 * np.log10(s95 / k95)))

        # Width and brightness, per order.
        corr, centroid = [], []
        for k in range(orders):
            a, b = int(k * ORDER_MS * RATE / 1000), int(min((k + 1) * ORDER_MS * RATE / 1000, len(mix)))
            seg = mix[a:b]
            if len(seg) < RATE:
                continue
            if seg[:, 0].std() > 0 and seg[:, 1].std() > 0:
                corr.append("%d %.2f" % (k, np.corrcoef(seg[:, 0], seg[:, 1])[0, 1]))
            spec = np.abs(np.fft.rfft(seg.mean(axis=1))) ** 2
            f = np.fft.rfftfreq(len(seg), 1 / RATE)
            centroid.append("%d %.0f" % (k, (spec * f).sum() / max(spec.sum(), 1e-9)))
        print("left/right correlation per order: " + ", ".join(corr))
        print("spectral centroid per order (Hz): " + ", ".join(centroid))

        # The low end, and the level of each order and section (RMS, both channels).
        print("low end per section: 30-120 Hz share of the energy, 30-60 Hz and 500-1000 Hz in dB of the total (RMS):")
        order_rms = [dbfs(rms(mix[slice(*order_span(k, frames))])) for k in range(orders)]
        for name, a, b in SECTIONS:
            span = slice(order_span(a, frames)[0], order_span(b - 1, frames)[1])
            share, low, mid = band_shares(mono[span])
            target = ""
            if name in BEAT_SECTIONS:
                target = " (target: %.0f%% or more, 30-60 Hz at most %.0f dB under 500-1000 Hz)" % (100 * LOW_SHARE, LOW_BELOW_MID)
                if share < LOW_SHARE or low < mid - LOW_BELOW_MID:
                    failures.append("the low end of the %s: %.0f%%, %.1f against %.1f dB" % (name, 100 * share, low, mid))
            print("  %-13s %4.0f%%  %6.1f  %6.1f  %6.1f dBFS%s" % (name, 100 * share, low, mid, dbfs(rms(mix[span])), target))
        print("level per order (dBFS RMS): " + ", ".join("%d %.1f" % (k, v) for k, v in enumerate(order_rms)))
        theme = [order_rms[k] for k in range(4, 7)]
        greetings = [order_rms[k] for k in range(13, 17)]
        lift = min(greetings) - max(theme)
        print("greetings %.1f..%.1f dBFS against the theme %.1f..%.1f: the quietest greetings order %+.1f dB over the loudest theme order (target %+.1f)" %
              (min(greetings), max(greetings), min(theme), max(theme), lift, GREETINGS_LIFT_DB))
        if lift < GREETINGS_LIFT_DB:
            failures.append("the greetings only %+.1f dB over the theme" % lift)

        # Repeats: the likeness of the four-bar units (every order before the fade).
        units = SECTIONS[-1][1]
        like = likeness(mono, units)
        copies = [[j for j in range(units) if j != k and like[k, j] >= NEAR_COPY] for k in range(units)]
        groups, seen = [], set()
        for k in range(units):
            if k in seen:
                continue
            group, todo = set(), [k]
            while todo:
                j = todo.pop()
                if j not in group:
                    group.add(j)
                    todo += copies[j]
            seen |= group
            groups.append(sorted(group))
        print("repeats: %d four-bar units, %d distinct at likeness %.2f; each unit's likest other: %s" %
              (units, len(groups), NEAR_COPY,
               ", ".join("%d~%d %.2f" % (k, max((j for j in range(units) if j != k), key=lambda j: like[k, j]),
                                         max(like[k, j] for j in range(units) if j != k)) for k in range(units))))
        print("  alike groups: " + " ".join("{%s}" % ",".join(map(str, g)) for g in groups if len(g) > 1))
        worst = max(range(units), key=lambda k: len(copies[k]))
        if len(copies[worst]) > MOST_COPIES:
            failures.append("order %d has %d near-copies (%s)" % (worst, len(copies[worst]), " ".join(map(str, copies[worst]))))

        # The kick's tick in the intro: its attack above 4 kHz against the rest.
        if "kick" in by_kind:
            kick = solo[by_kind["kick"]].mean(axis=1)
            count, loudest, height = high_ticks(kick, mono - kick, 0, 2 * ORDER_MS / 1000)
            print("the kick's ticks in the intro (orders 0-1): %d bursts above 4 kHz standing 10 dB over the rest%s" %
                  (count, " (loudest %.1f dBFS, %.1f dB up)" % (loudest, height) if count else ""))
            if count:
                failures.append("%d ticks of the kick in the intro" % count)

        # The ending: the level heard from the moment the picture is black.
        black = timeline["black-from"] - lag
        n0 = int(black * RATE / 1000)
        tail = rms_frames(mono[n0:], 4410)
        level = 20 * np.log10(max(tail.max(), 1e-9) / 32768) if len(tail) else float("-inf")
        fade = rms_frames(mono[int(183 * RATE):n0], 44100)
        print("ending: loudest 100 ms heard after SceneTime %d: %.1f dBFS; per second before it: %s" %
              (timeline["black-from"], level, " ".join("%.0f" % (20 * np.log10(max(v, 1e-9) / 32768)) for v in fade)))
    if check and failures:
        print("measure: " + "; ".join(failures), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
