#!/usr/bin/python3
"""Measures a video of the presentation against the general-flash and red-flash
thresholds for photosensitive viewers (no more than three flashes in any one
second over a large enough area), and prints every second that exceeds them.

    scripts/flashcheck.py VIDEO            # a capture, e.g. build/demo --capture run.mkv --size 640x480
    scripts/flashcheck.py --demo build/demo # makes that capture first (in a temporary folder)

The frames are decoded by ffmpeg at their own rate, scaled (area average) to
160x120 RGB. Per pixel:
  general flash: relative luminance L (sRGB decoded to linear light). A
    transition is a swing of L by at least 0.1 (a tenth of the maximum) from
    the last turning point, where the darker of the two states is below 0.80.
  red flash: the saturated-red value 320 * max(0, R - G - B) on linear R, G, B.
    A transition is a swing of more than 20 where one of the two states is a
    saturated red (R / (R + G + B) >= 0.8).
A frame carries a flash transition when the pixels that make one in that frame
cover more than a quarter of some 10-degree field of view somewhere on the
picture: the usual 341x256 rectangle of a 1024x768 screen, scaled to the
picture (here 53x40 of 160x120). A flash is a pair of opposing transitions, so a
second exceeds the threshold when any one-second stretch starting in it holds
more than six transitions (more than three flashes).

Status 0 when the measurement ran (whatever it found), 1 on errors. Needs
python3-numpy and ffmpeg.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

try:
    import numpy as np
except ImportError:
    sys.exit("flashcheck: numpy is missing (Debian package python3-numpy)")

WIDTH, HEIGHT = 160, 120
# The 10-degree field: 341x256 of 1024x768, scaled to the analysed picture.
FIELD_W, FIELD_H = round(341 * WIDTH / 1024), round(256 * HEIGHT / 768)
AREA_SHARE = 0.25
LUMINANCE_SWING, DARK_LIMIT = 0.1, 0.80
RED_SWING, RED_SATURATION = 20.0, 0.8
MAX_TRANSITIONS_PER_SECOND = 6  # three flashes


def linear(srgb):
    """sRGB components in 0..1 to linear light."""
    return np.where(srgb <= 0.04045, srgb / 12.92, ((srgb + 0.055) / 1.055) ** 2.4)


class Swings:
    """Per-pixel turning points of one quantity: reports the pixels whose value
    has moved far enough from the last extreme to count as a transition."""

    def __init__(self, first, swing):
        self.swing = swing
        self.low = first.copy()   # the lowest value since the last turn (while falling or unknown)
        self.high = first.copy()  # the highest (while rising or unknown)
        self.direction = np.zeros(first.shape, np.int8)  # +1 rising, -1 falling, 0 not yet known

    def step(self, value, qualifies):
        """value: this frame's values; qualifies(dark, light): whether a swing
        between those two states counts. Returns the mask of transitions."""
        self.high = np.where(self.direction >= 0, np.maximum(self.high, value), self.high)
        self.low = np.where(self.direction <= 0, np.minimum(self.low, value), self.low)
        # A fall from the high point (while rising or unknown) or a rise from the low point.
        falls = (self.direction >= 0) & (self.high - value >= self.swing) & qualifies(value, self.high)
        rises = (self.direction <= 0) & (value - self.low >= self.swing) & qualifies(self.low, value)
        rises &= ~falls
        self.direction = np.where(falls, -1, np.where(rises, 1, self.direction)).astype(np.int8)
        self.low = np.where(falls, value, self.low)
        self.high = np.where(rises, value, self.high)
        return falls | rises


def largest_field_share(mask):
    """The largest share of any FIELD_W x FIELD_H window that the mask covers."""
    s = np.zeros((HEIGHT + 1, WIDTH + 1), np.int32)
    s[1:, 1:] = np.cumsum(np.cumsum(mask, axis=0, dtype=np.int32), axis=1)
    windows = s[FIELD_H:, FIELD_W:] - s[:-FIELD_H, FIELD_W:] - s[FIELD_H:, :-FIELD_W] + s[:-FIELD_H, :-FIELD_W]
    return windows.max() / float(FIELD_W * FIELD_H)


def frame_rate(video):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=avg_frame_rate",
                          "-of", "default=nw=1:nk=1", video], capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"flashcheck: cannot read {video}: {out.stderr.strip().splitlines()[-1] if out.stderr.strip() else 'ffprobe failed'}")
    num, _, den = out.stdout.strip().partition("/")
    return float(num) / float(den or 1)


def frames(video):
    """RGB frames of the video as float arrays (HEIGHT, WIDTH, 3) in 0..1."""
    ffmpeg = subprocess.Popen(["ffmpeg", "-v", "error", "-i", video, "-an", "-vf", f"scale={WIDTH}:{HEIGHT}:flags=area",
                               "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], stdout=subprocess.PIPE)
    size = WIDTH * HEIGHT * 3
    try:
        while True:
            raw = ffmpeg.stdout.read(size)
            if len(raw) < size:
                break
            yield np.frombuffer(raw, np.uint8).reshape(HEIGHT, WIDTH, 3).astype(np.float32) / 255.0
    finally:
        ffmpeg.stdout.close()
        if ffmpeg.wait() != 0:
            sys.exit("flashcheck: ffmpeg could not decode the video")


def measure(rgb_frames):
    """The frame numbers that carry a general and a red flash transition over a
    large enough area, and the count of frames."""
    general, red = [], []
    count = 0
    luminance = redness = None
    for count, rgb in enumerate(rgb_frames):
        lin = linear(rgb)
        lum = 0.2126 * lin[..., 0] + 0.7152 * lin[..., 1] + 0.0722 * lin[..., 2]
        r, g, b = lin[..., 0], lin[..., 1], lin[..., 2]
        value = 320.0 * np.maximum(0.0, r - g - b)
        saturated = r >= RED_SATURATION * np.maximum(r + g + b, 1e-9)
        if luminance is None:
            luminance, redness = Swings(lum, LUMINANCE_SWING), Swings(value, np.nextafter(RED_SWING, np.inf))
            saturated_before = saturated
            continue
        moved = luminance.step(lum, lambda dark, light: np.minimum(dark, light) < DARK_LIMIT)
        # A saturated red in this frame or the one before.
        red_moved = redness.step(value, lambda low, high: np.ones_like(low, bool)) & (saturated | saturated_before)
        saturated_before = saturated
        if largest_field_share(moved) > AREA_SHARE:
            general.append(count)
        if largest_field_share(red_moved) > AREA_SHARE:
            red.append(count)
    return count + 1 if luminance is not None else 0, general, red


def seconds_over(events, fps, start_ms):
    """The seconds (of SceneTime) in which a one-second stretch starts that holds
    more transitions than allowed, with the most found in one stretch."""
    span = int(round(fps))
    worst = {}
    events = sorted(events)
    j = 0
    for i, f in enumerate(events):
        while j < len(events) and events[j] < f + span:
            j += 1
        n = j - i
        if n > MAX_TRANSITIONS_PER_SECOND:
            second = int((start_ms + f * 1000.0 / fps) // 1000)
            worst[second] = max(worst.get(second, 0), n)
    return worst


def self_test():
    """Made-up clips of 2 s at 60 fps, each with what the measurement must find."""
    def clip(period_frames, colour_a, colour_b, box=None):
        out = []
        for f in range(120):
            frame = np.zeros((HEIGHT, WIDTH, 3), np.float32)
            colour = colour_a if (f // period_frames) % 2 == 0 else colour_b
            if box is None:
                frame[...] = colour
            else:
                frame[box[1]:box[1] + box[3], box[0]:box[0] + box[2]] = colour
            out.append(frame)
        return out

    black, white, grey = (0, 0, 0), (1, 1, 1), (0.25, 0.25, 0.25)
    red, pale = (1, 0, 0), (0.94, 0.94, 0.94)  # pale: luminance about 0.87
    cases = [  # name, frames, general over, red over
        ("white/black at 5 Hz, whole picture", clip(6, black, white), True, False),
        ("white/black at 1 Hz", clip(30, black, white), False, False),
        ("white/black at 5 Hz in a fifth of a field", clip(6, black, white, (10, 10, 24, 18)), False, False),
        ("white/black at 5 Hz in half a field", clip(6, black, white, (10, 10, 40, 27)), True, False),
        ("black/dark grey at 5 Hz (a small swing)", clip(6, black, (0.1, 0.1, 0.1)), False, False),
        ("pale/white at 5 Hz (the darker state too light)", clip(6, pale, white), False, False),
        ("grey/white at 5 Hz", clip(6, grey, white), True, False),
        ("red/black at 5 Hz", clip(6, black, red), True, True),
        ("red/black at 1 Hz", clip(30, black, red), False, False),
    ]
    failures = 0
    for name, rgb, general_over, red_over in cases:
        _, general, reds = measure(rgb)
        found = (bool(seconds_over(general, 60, 0)), bool(seconds_over(reds, 60, 0)))
        ok = found == (general_over, red_over)
        failures += not ok
        print(f"{'ok ' if ok else 'BAD'} {name}: general {found[0]}, red {found[1]}")
    print(f"flashcheck self-test: {len(cases) - failures} of {len(cases)} as expected")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("video", nargs="?", help="a capture of the presentation")
    parser.add_argument("--demo", help="make the capture with this program first (640x480, 60 fps)")
    parser.add_argument("--start", type=int, default=-300, help="SceneTime of the video's first frame in ms (default -300)")
    parser.add_argument("--self-test", action="store_true", help="check the measurement on made-up frames and exit")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    if bool(args.video) == bool(args.demo):
        parser.error("give a VIDEO or --demo PROGRAM")
    for tool in ("ffmpeg", "ffprobe"):
        if not shutil.which(tool):
            sys.exit(f"flashcheck: {tool} is missing (Debian package ffmpeg)")
    with tempfile.TemporaryDirectory() as folder:
        video = args.video
        if args.demo:
            video = os.path.join(folder, "capture.mkv")
            print("flashcheck: capturing the presentation at 640x480, 60 fps ...", file=sys.stderr)
            if subprocess.run([args.demo, "--capture", video, "--size", "640x480", "--fps", "60"]).returncode != 0:
                sys.exit("flashcheck: the capture failed")
        elif not os.path.isfile(video):
            sys.exit(f"flashcheck: {video}: no such file")
        fps = frame_rate(video)
        count, general, red = measure(frames(video))
    if count == 0:
        sys.exit(f"flashcheck: no frames in {video}")
    print(f"{count} frames at {fps:g} fps ({count / fps:.1f} s); field {FIELD_W}x{FIELD_H} of {WIDTH}x{HEIGHT}, "
          f"area over {AREA_SHARE:.0%} of it")
    failed = False
    for name, events in (("general flash", general), ("red flash", red)):
        over = seconds_over(events, fps, args.start)
        print(f"{name}: {len(events)} frames with a transition over a large enough area; "
              f"{len(over)} seconds over the threshold")
        for second, n in sorted(over.items()):
            print(f"  second {second // 60}:{second % 60:02d} (SceneTime {second * 1000} ms): "
                  f"{n} transitions in one second ({n / 2:g} flashes)")
        failed = failed or bool(over)
    print("result: " + ("some seconds exceed the flash thresholds" if failed else "no second exceeds the flash thresholds"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
