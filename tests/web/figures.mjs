// Figures of the web build on this machine (not a test): download size, time
// from page load to the first frame, and the cost of each frame of a whole live
// run in headless Chromium, by scene.
//   node tests/web/figures.mjs [--runs N] [--until MS]
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { startServer, launchBrowser, pageDir } from './harness.mjs';

const option = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? parseInt(process.argv[i + 1], 10) : fallback;
};
const runs = option('--runs', 5);
const until = option('--until', 193500);
const sceneStarts = [-300, 20000, 40940, 66000, 82000, 113000, 128120, 179200];

let raw = 0, gz = 0;
for (const f of ['index.html', 'nightglow.js', 'nightglow.wasm']) {
  const bytes = await readFile(join(pageDir, f));
  const packed = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  gz += packed;
  console.log(`${f}: ${bytes.length} bytes, ${packed} gzipped`);
}
console.log(`download: ${raw} bytes, ${gz} gzipped`);

const server = await startServer();
const browser = await launchBrowser(['--autoplay-policy=no-user-gesture-required']);
const start = async (query) => {
  const page = await browser.newPage();
  await page.goto(server.url + query);
  await page.waitForFunction(() => window.nightglow.phase === 'ready', null, { timeout: 60000 });
  await page.click('#cover');
  await page.waitForFunction(() => window.nightglow.frames > 0, null, { timeout: 60000 });
  return page;
};

const median = (v) => v.slice().sort((a, b) => a - b)[v.length >> 1];
const firsts = [];
for (let i = 0; i < runs; ++i) {
  const page = await start('');
  firsts.push(await page.evaluate(() => [window.nightglow.loadToReadyMs, window.nightglow.clickToFirstFrameMs,
    window.nightglow.firstFrameMs]));
  await page.close();
}
console.log(`page load to ready (median of ${runs}): ${median(firsts.map((f) => f[0])).toFixed(0)} ms; ` +
  `click to first frame: ${median(firsts.map((f) => f[1])).toFixed(0)} ms; ` +
  `load to first frame with an immediate click: ${median(firsts.map((f) => f[2])).toFixed(0)} ms`);

// The whole run; every 250 ms the frames the play cursor has passed against
// the clock: how far the sound's pace strays from the picture's.
const page = await start('?stats');
let first = null, last = null, worstLag = 0, worstLead = 0;
for (;;) {
  const [frames, sceneTime] = await page.evaluate(() => [window.Module._WebSoundFrames(), window.Module._WebSceneTime()]);
  if (first === null) first = [frames, sceneTime];
  last = [frames, sceneTime];
  const drift = (frames - first[0]) / 44.1 - (sceneTime - first[1]);  // ms the sound is ahead of the picture
  worstLead = Math.max(worstLead, drift);
  worstLag = Math.min(worstLag, drift);
  if (sceneTime >= until) break;
  await page.waitForTimeout(250);
}
console.log(`sound over ${((last[1] - first[1]) / 1000).toFixed(2)} s of the clock: ` +
  `${((last[0] - first[0]) / 44100).toFixed(2)} s; it strayed from ${worstLag.toFixed(0)} to +${worstLead.toFixed(0)} ms`);
const { costs, times } = await page.evaluate(() => ({ costs: window.nightglow.frameCosts, times: window.nightglow.frameTimes }));
const line = (name, c) => {
  const sum = c.reduce((a, b) => a + b, 0);
  console.log(`${name}: ${c.length} frames, mean ${(sum / c.length).toFixed(2)} ms, median ${median(c).toFixed(2)} ms, ` +
    `worst ${Math.max(...c).toFixed(2)} ms`);
};
line('whole run', costs);
sceneStarts.forEach((s, i) => {
  const end = i + 1 < sceneStarts.length ? sceneStarts[i + 1] : Infinity;
  line(`scene ${i + 1}`, costs.filter((_, k) => times[k] >= s && times[k] < end));
});
await browser.close();
await server.close();
