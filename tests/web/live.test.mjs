// The live page in a real browser: the start screen, then picture and sound
// running together, and Esc ending it; and the messages for a browser without
// WebAssembly or Web Audio.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, watchErrors } from './harness.mjs';


test('live: a click starts picture and sound, Esc ends it', { timeout: 5 * 60 * 1000 }, async (t) => {
  const server = await startServer();
  const browser = await launchBrowser(['--autoplay-policy=no-user-gesture-required']);
  t.after(async () => { await browser.close(); await server.close(); });
  const page = await browser.newPage({ viewport: { width: 960, height: 540 } });
  const errors = watchErrors(page);
  await page.goto(`${server.url}?stats`);
  await page.waitForFunction(() => window.nightglow.phase === 'ready', null, { timeout: 60000 });
  assert.match(await page.textContent('#cover'), /nightglow[\s\S]*emberline[\s\S]*click to start/);

  await page.click('#cover');
  await page.waitForFunction(() => window.nightglow.frames > 0, null, { timeout: 60000 });
  // The audio graph's first blocks come in a burst once the start-up has let
  // the page go; the steady pace is measured after that.
  await page.waitForTimeout(1000);
  // The play cursor and the clock, read together every 250 ms, and the lit
  // pixels of the canvas in the bands and in the scene's rows (some moments of
  // the scene are black, but not all).
  const samples = [];
  for (let i = 0; i < 16; ++i) {
    samples.push(await page.evaluate(() => {
      const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data;
      let band = 0, picture = 0;
      for (let p = 0; p < 640 * 480; ++p) {
        if (data[4 * p] | data[4 * p + 1] | data[4 * p + 2]) {
          if (p < 640 * 100 || p >= 640 * 380) ++band; else ++picture;
        }
      }
      return [window.nightglow.playCursor(), window.Module._WebSceneTime(), band, picture, window.Module._WebSoundFrames()];
    }));
    await page.waitForTimeout(250);
  }
  const cursors = samples.map((s) => s[0]);
  assert.ok(samples.every((s) => s[2] === 0), 'the black bands are lit');
  assert.ok(samples.filter((s) => s[3] > 1000).length >= 3, `lit pixels: ${samples.map((s) => s[3])}`);
  const live = await page.evaluate(() => ({
    audio: window.nightglow.audioState(), frames: window.nightglow.frames, stats: window.nightglow.stats(),
    peak: window.Module.soundPeak || 0, sceneTime: window.Module._WebSceneTime(),
    rate: window.Module.audioContext.sampleRate, latency: [window.Module.audioContext.baseLatency,
      window.Module.audioContext.outputLatency], loadToReadyMs: window.nightglow.loadToReadyMs,
    clickToFirstFrameMs: window.nightglow.clickToFirstFrameMs, firstFrameMs: window.nightglow.firstFrameMs,
  }));
  assert.equal(live.audio, 'running');
  assert.ok(cursors.every((c) => c >= 0 && c < 65536 && c % 4 === 0), `play cursors ${cursors}`);
  const moves = cursors.slice(1).filter((c, i) => c !== cursors[i]).length;
  assert.ok(moves >= cursors.length - 4, `the play cursor should keep moving: ${cursors}`);
  // It moves 44.1 frames per ms of the clock, in steps of the audio graph's blocks.
  const first = samples[0], last = samples[samples.length - 1];
  assert.equal((first[0] + 4 * (last[4] - first[4])) % 65536, last[0], 'the cursor and its count of frames disagree');
  const rate = (last[4] - first[4]) / (last[1] - first[1]);
  assert.ok(rate > 44.1 * 0.9 && rate < 44.1 * 1.1, `the cursor moves ${rate.toFixed(1)} frames per ms of the clock`);
  assert.ok(live.peak > 0.01, `the music should be heard by now (peak ${live.peak})`);
  // About 4 s have passed: some frames must have been drawn, and the clock runs.
  assert.ok(live.frames >= 20, `only ${live.frames} frames drawn`);
  assert.ok(live.sceneTime > 2000 && live.sceneTime < 60000, `SceneTime ${live.sceneTime}`);
  const box = await page.locator('#screen').boundingBox();
  assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01 && box.height >= 539, `canvas shown at ${JSON.stringify(box)}`);
  console.log(`live: load to ready ${live.loadToReadyMs.toFixed(0)} ms, click to first frame ` +
    `${live.clickToFirstFrameMs.toFixed(0)} ms (load to first frame ${live.firstFrameMs.toFixed(0)} ms); ` +
    `${live.stats.frames} frames, cost mean ${live.stats.meanMs.toFixed(2)} ms, median ${live.stats.medianMs.toFixed(2)} ms, ` +
    `worst ${live.stats.worstMs.toFixed(2)} ms; audio ${live.rate} Hz, latency ${JSON.stringify(live.latency)} s, ` +
    `peak ${live.peak.toFixed(3)}, cursor ${rate.toFixed(2)} frames per ms`);

  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.nightglow.phase === 'ended', null, { timeout: 10000 });
  const framesAtEnd = await page.evaluate(() => window.nightglow.frames);
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.nightglow.frames), framesAtEnd, 'frames drawn after the end');
  assert.match(await page.textContent('#cover'), /ended/);
  assert.deepEqual(errors, []);
  assert.deepEqual([...new Set(server.requests)].sort(), ['/', '/nightglow.js', '/nightglow.wasm']);
});

// The page's visibility as the browser would report it (a headless page never hides).
function setHidden(page, hidden) {
  return page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

test('live: a later start, a hidden page holds clock and sound, the stop control ends it', { timeout: 2 * 60 * 1000 }, async (t) => {
  const server = await startServer();
  const browser = await launchBrowser(['--autoplay-policy=no-user-gesture-required']);
  t.after(async () => { await browser.close(); await server.close(); });
  const page = await browser.newPage();
  const errors = watchErrors(page);
  await page.goto(`${server.url}?from=40000`);
  await page.waitForFunction(() => window.nightglow.phase === 'ready', null, { timeout: 60000 });
  await page.click('#cover');
  await page.waitForFunction(() => window.nightglow.frames > 5, null, { timeout: 60000 });
  assert.ok(await page.evaluate(() => window.Module._WebSceneTime()) >= 40000);
  const now = () => page.evaluate(() => [window.Module._WebSceneTime(), window.Module._WebSoundFrames()]);
  await page.waitForTimeout(500);
  await setHidden(page, true);
  await page.waitForTimeout(100);  // a frame to take the message, a block of sound already asked for
  const hidden = await now();
  await page.waitForTimeout(1000);
  assert.deepEqual(await now(), hidden, 'the clock or the sound moved while the page was hidden');
  await setHidden(page, false);
  await page.waitForTimeout(500);
  const shown = await now();
  // On from where they stood: half a second more, not the hidden second as well.
  assert.ok(shown[0] - hidden[0] > 300 && shown[0] - hidden[0] < 800, `SceneTime ${hidden[0]} then ${shown[0]}`);
  assert.ok(shown[1] > hidden[1], 'the sound did not go on');
  await page.click('#stop');
  await page.waitForFunction(() => window.nightglow.phase === 'ended', null, { timeout: 10000 });
  assert.deepEqual(errors, []);
});

test('without WebAssembly the page says so', async (t) => {
  const server = await startServer();
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.close(); });
  const page = await browser.newPage();
  await page.addInitScript(() => { delete window.WebAssembly; });
  await page.goto(server.url);
  assert.match(await page.textContent('#note'), /cannot run WebAssembly/);
  assert.ok(await page.isVisible('#note'));
});

test('without Web Audio the page says so and plays silently', async (t) => {
  const server = await startServer();
  const browser = await launchBrowser();
  t.after(async () => { await browser.close(); await server.close(); });
  const page = await browser.newPage();
  await page.addInitScript(() => { delete window.AudioContext; delete window.webkitAudioContext; });
  const errors = watchErrors(page);
  await page.goto(server.url);
  await page.waitForFunction(() => window.nightglow.phase === 'ready', null, { timeout: 60000 });
  assert.match(await page.textContent('#note'), /no Web Audio/);
  await page.click('#cover');
  await page.waitForFunction(() => window.nightglow.frames > 5, null, { timeout: 60000 });
  assert.equal(await page.evaluate(() => window.nightglow.playCursor()), -1);
  assert.deepEqual(errors, []);
});
