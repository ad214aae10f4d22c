// Figures of the web build on this machine (not a test): download size, time
// from page load to the first frame, and over a whole live run in each
// browser the cost of each frame by scene (mean, 99th percentile, worst), the
// animation frames that came late, and how the sound kept pace with the clock.
// The run is probed from here every --probe ms (default 1000); each of the
// costliest frames says how far it was from a probe, so that a hitch the
// probing itself caused would show.
//   node tests/web/figures.mjs [--runs N] [--until MS] [--probe MS]   (WEB_BROWSERS as for the tests)
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { startServer, launchBrowser, pageDir, browserNames, startPage, sleep } from './harness.mjs';

const option = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? parseInt(process.argv[i + 1], 10) : fallback;
};
const runs = option('--runs', 3);
const until = option('--until', 193500);
const probeMs = option('--probe', 1000);

let raw = 0, gz = 0;
for (const f of ['index.html', 'nightglow.js', 'nightglow.wasm']) {
  const bytes = await readFile(join(pageDir, f));
  const packed = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  gz += packed;
  console.log(`${f}: ${bytes.length} bytes, ${packed} gzipped`);
}
console.log(`download: ${raw} bytes, ${gz} gzipped`);

const sorted = (v) => v.slice().sort((a, b) => a - b);
const median = (v) => sorted(v)[v.length >> 1];
const summary = (c) => {
  if (!c.length) return 'no frames';
  const s = sorted(c);
  const mean = c.reduce((a, b) => a + b, 0) / c.length;
  return `${c.length} frames, mean ${mean.toFixed(2)} ms, p99 ${s[Math.floor(s.length * 0.99)].toFixed(2)} ms, ` +
    `worst ${s[s.length - 1].toFixed(2)} ms`;
};

const server = await startServer();
for (const name of browserNames) {
  const browser = await launchBrowser(name);
  const version = await browser.version();
  const firsts = [];
  for (let i = 0; i < runs; ++i) {
    const { page } = await startPage(browser, server.url, '');
    firsts.push(await page.evaluate(() => [window.nightglow.loadToReadyMs, window.nightglow.clickToFirstFrameMs,
      window.nightglow.firstFrameMs]));
    await page.close();
  }
  console.log(`\n${name} (${version})`);
  console.log(`page load to ready (median of ${runs}): ${median(firsts.map((f) => f[0])).toFixed(0)} ms; ` +
    `click to first frame: ${median(firsts.map((f) => f[1])).toFixed(0)} ms`);

  // The whole run; every second the sound's frames against the clock and
  // against the audio device's own clock.
  const { page } = await startPage(browser, server.url, '?stats');
  const probe = () => page.evaluate(() => [window.Module._WebSoundFrames(), window.Module._WebSceneTime(),
    window.Module.audioContext.currentTime * 1000, window.Module.soundRenderedMs - window.nightglow.clockStartedMs,
    window.Module.soundStartedMs - window.nightglow.clockStartedMs]);
  let first = null, last = null;
  const probedAt = [];
  let lead = -Infinity, lag = Infinity;
  for (;;) {
    last = await probe();
    probedAt.push(last[1]);
    if (first === null) first = last;
    const drift = last[0] / 44.1 - (last[1] + 300);  // ms the sound is ahead of the picture since the start
    lead = Math.max(lead, drift);
    lag = Math.min(lag, drift);
    if (last[1] >= until) break;
    await sleep(probeMs);
  }
  const clockMs = last[1] - first[1], soundMs = (last[0] - first[0]) / 44.1, deviceMs = last[2] - first[2];
  console.log(`sound rendered from ${last[3].toFixed(1)} ms after the clock started, heard from ${last[4].toFixed(1)} ms; over ${(clockMs / 1000).toFixed(1)} s of the clock ` +
    `the sound played ${(soundMs / 1000).toFixed(3)} s (drift ${(soundMs - clockMs).toFixed(0)} ms, ` +
    `from ${lag.toFixed(0)} to ${lead.toFixed(0)} ms over the run) and its device's clock ran ${(deviceMs / 1000).toFixed(3)} s ` +
    `(sound minus device ${(soundMs - deviceMs).toFixed(0)} ms)`);
  const { costs, times, at, parts } = await page.evaluate(() => ({ costs: window.nightglow.frameCosts,
    times: window.nightglow.frameTimes, at: window.nightglow.frameAt, parts: window.nightglow.frameParts }));
  // Late animation frames: a gap to the previous frame of more than one and a
  // half of the usual interval.
  const gaps = at.slice(1).map((t, i) => t - at[i]);
  const interval = median(gaps);
  const late = gaps.filter((g) => g > 1.5 * interval).length;
  console.log(`animation frames: interval ${interval.toFixed(2)} ms, ${late} of ${gaps.length} late by more than half an ` +
    `interval (${(100 * late / gaps.length).toFixed(3)} %), the longest gap ${Math.max(...gaps).toFixed(1)} ms`);
  console.log(`frame cost, whole run: ${summary(costs)}`);
  const starts = [];
  const count = await page.evaluate(() => window.Module._WebSceneCount());
  for (let n = 1; n <= count; ++n) starts.push(await page.evaluate((k) => window.Module._WebSceneStart(k), n));
  starts.forEach((s, i) => {
    const end = i + 1 < starts.length ? starts[i + 1] : Infinity;
    console.log(`  scene ${i + 1}: ${summary(costs.filter((_, k) => times[k] >= s && times[k] < end))}`);
  });
  // The first frames of each scene against the scene's median: work done once per scene shows here.
  const firstFrames = starts.map((s, i) => {
    const k = times.findIndex((t) => t >= s);
    const inScene = costs.filter((_, j) => times[j] >= s && times[j] < (starts[i + 1] ?? Infinity));
    return k < 0 ? '-' : `${Math.max(...costs.slice(k, k + 3)).toFixed(1)}/${median(inScene).toFixed(1)}`;
  });
  console.log(`the costliest of each scene's first three frames / the scene's median, ms: ${firstFrames.join(', ')}`);
  const worst = costs.map((c, k) => [c, times[k], parts[k] || [0, 0]]).sort((a, b) => b[0] - a[0]).slice(0, 8);
  console.log(`the costliest frames (present, mixing pass): ${worst.map(([c, t, [p, m]]) =>
    `${c.toFixed(1)} ms at ${t} (${p.toFixed(1)}, ${m.toFixed(1)}; probe ${Math.min(...probedAt.map((q) => Math.abs(q - t)))})`).join(', ')}`);
  const presents = parts.map((p) => p[0]), mixes = parts.map((p) => p[1]);
  console.log(`present: ${summary(presents)}; mixing pass: ${summary(mixes)}`);
  await browser.close();
}
await server.close();
