// The live page in each browser: the start screen, then picture and sound
// running together, and Esc ending it; a later start, a hidden page, the
// page's time range; and the messages for a browser without WebAssembly or
// Web Audio.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdir } from 'node:fs/promises';
import { sep } from 'node:path';
import { startServer, launchBrowser, watchErrors, browserNames, startPage, waitFor, sleep, textOf, shown, pageDir } from './harness.mjs';

// The server and one browser of each kind, shared by the tests of that browser.
async function session(t, name, serving) {
  const server = await startServer(serving);
  const browser = await launchBrowser(name);
  t.after(async () => { await browser.close(); await server.close(); });
  return { server, browser };
}

// The play cursor, the clock and the sound's frame count, read together, with
// the lit pixels of the canvas in the bands and in the picture's rows.
const sample = (page) => page.evaluate(() => {
  const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data;
  let band = 0, picture = 0;
  for (let p = 0; p < 640 * 480; ++p) {
    if (data[4 * p] | data[4 * p + 1] | data[4 * p + 2]) {
      if (p < 640 * 100 || p >= 640 * 380) ++band; else ++picture;
    }
  }
  return { cursor: window.nightglow.playCursor(), sceneTime: window.Module._WebSceneTime(), band, picture,
    soundFrames: window.Module._WebSoundFrames() };
});

for (const name of browserNames) {
  test(`${name}: a click starts picture and sound on the worklet, together; Esc ends it`, { timeout: 5 * 60 * 1000 }, async (t) => {
    const { server, browser } = await session(t, name);
    const page = await browser.newPage();
    await page.setViewport({ width: 960, height: 540 });
    const errors = watchErrors(page);
    await page.goto(`${server.url}?stats`);
    await waitFor(page, () => window.nightglow.phase === 'ready');
    assert.match(await textOf(page, '#cover'), /nightglow[\s\S]*emberline[\s\S]*click to start/);
    await page.click('#cover');
    await waitFor(page, () => window.nightglow.frames > 0);
    // The audio graph's first blocks may come in a burst once the start-up has
    // let the page go; the steady pace is measured after that.
    await sleep(1000);
    const samples = [];
    for (let i = 0; i < 16; ++i) {
      samples.push(await sample(page));
      await sleep(250);
    }
    assert.ok(samples.every((s) => s.band === 0), 'the black bands are lit');
    assert.ok(samples.filter((s) => s.picture > 1000).length >= 3, `lit pixels: ${samples.map((s) => s.picture)}`);
    const contextAt = () => page.evaluate(() => [window.Module.audioContext.currentTime, window.Module._WebSoundFrames(), performance.now()]);
    const contextStart = await contextAt();
    await sleep(2000);
    const contextEnd = await contextAt();
    const live = await page.evaluate(() => ({
      startOffset: window.Module.soundRenderedMs - window.nightglow.clockStartedMs,
      heardOffset: window.Module.soundStartedMs - window.nightglow.clockStartedMs,
      audio: window.nightglow.audioState(), path: window.Module.soundPath, frames: window.nightglow.frames,
      stats: window.nightglow.stats(), peak: window.Module.soundPeak || 0, rate: window.Module.audioContext.sampleRate,
      clickToFirstFrameMs: window.nightglow.clickToFirstFrameMs,
    }));
    live.contextTime = [contextStart[0], contextEnd[0], contextEnd[2], contextStart[2]];
    live.contextFrames = [contextStart[1], contextEnd[1]];
    assert.equal(live.audio, 'running');
    assert.equal(live.path, 'AudioWorklet, shared ring');
    const cursors = samples.map((s) => s.cursor);
    assert.ok(cursors.every((c) => c >= 0 && c < 65536 && c % 4 === 0), `play cursors ${cursors}`);
    const moves = cursors.slice(1).filter((c, i) => c !== cursors[i]).length;
    assert.ok(moves >= cursors.length - 4, `the play cursor should keep moving: ${cursors}`);
    const first = samples[0], last = samples[samples.length - 1];
    assert.equal((first.cursor + 4 * (last.soundFrames - first.soundFrames)) % 65536, last.cursor,
      'the cursor and its count of frames disagree');
    // The worklet plays 44100 ring frames per second of its device, and the
    // sound started with the clock, within a block (20 ms; the device's own
    // output latency comes after that). Against the page's
    // clock the pace is the device's: Chromium's stand-in device keeps real
    // time, Firefox's mock device runs slower than real time, so there only the
    // device's own pace is checked.
    const contextSeconds = live.contextTime[1] - live.contextTime[0];
    const perContextSecond = (live.contextFrames[1] - live.contextFrames[0]) / contextSeconds;
    assert.ok(Math.abs(perContextSecond / 44100 - 1) < 0.02, `${perContextSecond.toFixed(0)} ring frames per second of the device`);
    // One block is the aim (the figure is printed below); a busy test machine can
    // hold the first mixing pass back by an animation frame or two.
    assert.ok(Math.abs(live.startOffset) < 60, `the sound started ${live.startOffset.toFixed(1)} ms after the clock`);
    const rate = (last.soundFrames - first.soundFrames) / (last.sceneTime - first.sceneTime);
    const deviceKeepsTime = Math.abs(contextSeconds * 1000 / (live.contextTime[2] - live.contextTime[3]) - 1) < 0.01;
    if (deviceKeepsTime) {
      assert.ok(rate > 44.1 * 0.98 && rate < 44.1 * 1.02, `the cursor moves ${rate.toFixed(2)} frames per ms of the clock`);
    }
    assert.ok(live.peak > 0.01, `the music should be heard by now (peak ${live.peak})`);
    assert.ok(live.frames >= 20, `only ${live.frames} frames drawn`);
    assert.ok(last.sceneTime > 2000 && last.sceneTime < 60000, `SceneTime ${last.sceneTime}`);
    const box = await (await page.$('#screen')).boundingBox();
    assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01 && box.height >= 539, `canvas shown at ${JSON.stringify(box)}`);
    console.log(`${name} live: click to first frame ${live.clickToFirstFrameMs.toFixed(0)} ms; ${live.stats.frames} frames, ` +
      `cost mean ${live.stats.meanMs.toFixed(2)} ms, worst ${live.stats.worstMs.toFixed(2)} ms; audio ${live.rate} Hz ` +
      `on ${live.path}, peak ${live.peak.toFixed(3)}, cursor ${rate.toFixed(2)} frames per ms, ` +
      `sound rendered from ${live.startOffset.toFixed(1)} ms after the clock started, heard from ${live.heardOffset.toFixed(1)} ms`);

    await page.keyboard.press('Escape');
    await waitFor(page, () => window.nightglow.phase === 'ended', 10000);
    const framesAtEnd = await page.evaluate(() => window.nightglow.frames);
    await sleep(300);
    assert.equal(await page.evaluate(() => window.nightglow.frames), framesAtEnd, 'frames drawn after the end');
    assert.match(await textOf(page, '#cover'), /ended/);
    assert.deepEqual(errors, []);
    // Nothing but the page's own files (the service worker fetches them all once).
    const own = new Set(['/', ...(await readdir(pageDir, { recursive: true })).map((f) => '/' + f.split(sep).join('/'))]);
    const asked = [...new Set(server.requests)];
    assert.deepEqual(asked.filter((r) => !own.has(r)), []);
    for (const f of ['/', '/nightglow.js', '/nightglow.wasm', '/manifest.webmanifest', '/sw.js']) {
      assert.ok(asked.includes(f), `${f} was not asked for: ${asked}`);
    }
  });

  // The page's visibility as the browser would report it (a headless page never hides).
  const setHidden = (page, hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);

  // Served without cross-origin isolation: the sound goes to the worklet in messages.
  test(`${name}: a later start catches up without blocking; a hidden page holds clock and sound; the stop control ends it`,
    { timeout: 3 * 60 * 1000 }, async (t) => {
      const { server, browser } = await session(t, name, { isolated: false });
      const page = await browser.newPage();
      const errors = watchErrors(page);
      await page.goto(`${server.url}?from=150000`);
      await waitFor(page, () => window.nightglow.phase === 'ready');
      await page.click('#cover');
      await waitFor(page, () => window.nightglow.frames > 5);
      // The catch-up reports at every animation frame it takes: the page runs
      // on in between (the start-up before it is one piece of work). It may
      // also be done within a frame or two: frames nobody sees draw nothing.
      const { reports, firstFrame } = await page.evaluate(() => ({ reports: window.nightglow.catchUps,
        firstFrame: window.nightglow.firstFrameMs }));
      const steps = [...reports, firstFrame].slice(1).map((at, i) => at - reports[i]);
      const worstGap = steps.length ? Math.max(...steps) : 0;
      assert.ok(worstGap < 500, `catch-up steps, ms: ${steps.map((g) => g.toFixed(0))}`);
      const now = () => page.evaluate(() => [window.Module._WebSceneTime(), window.Module._WebSoundFrames()]);
      const [startTime, startFrames] = await now();
      assert.ok(startTime >= 150000 && startTime < 151000, `SceneTime ${startTime}`);
      // The sound starts with the picture at the new time: nothing played during the catch-up.
      const startOffset = await page.evaluate(() => window.Module.soundRenderedMs - window.nightglow.clockStartedMs);
      assert.ok(Math.abs(startOffset) < 60, `the sound started ${startOffset.toFixed(1)} ms after the clock`);
      assert.ok(startFrames / 44.1 < startTime - 150000 + 60, `${startFrames} sound frames at SceneTime ${startTime}`);
      assert.equal(await page.evaluate(() => window.Module.soundPath), 'AudioWorklet');
      await sleep(500);
      await setHidden(page, true);
      await sleep(100);  // a frame to take the message
      const hidden = await now();
      await sleep(1000);
      assert.deepEqual(await now(), hidden, 'the clock or the sound moved while the page was hidden');
      await setHidden(page, false);
      await sleep(500);
      const shownAgain = await now();
      // On from where they stood: half a second more, not the hidden second as well.
      assert.ok(shownAgain[0] - hidden[0] > 300 && shownAgain[0] - hidden[0] < 800, `SceneTime ${hidden[0]} then ${shownAgain[0]}`);
      assert.ok(shownAgain[1] > hidden[1], 'the sound did not go on');
      const peak = await page.evaluate(() => window.Module.soundPeak || 0);
      assert.ok(peak > 0.01, `the music should be heard by now (peak ${peak})`);
      console.log(`${name}: catch-up to 150000 in ${steps.length} steps, the longest ${worstGap.toFixed(0)} ms`);
      await page.click('#stop');
      await waitFor(page, () => window.nightglow.phase === 'ended', 10000);
      assert.deepEqual(errors, []);
    });

  test(`${name}: the gentle choice beside "click to start", chosen already when reduced motion is asked for`, { timeout: 2 * 60 * 1000 }, async (t) => {
    const { server, browser } = await session(t, name);
    let page = await browser.newPage();
    const errors = watchErrors(page);
    await page.goto(server.url);
    await waitFor(page, () => window.nightglow.phase === 'ready', 60000);
    assert.equal(await page.$eval('#gentle', (e) => e.checked), false);
    await page.click('#gentle');
    assert.equal(await page.$eval('#gentle', (e) => e.checked), true);
    await sleep(300);
    assert.equal(await page.evaluate(() => window.nightglow.phase), 'ready', 'a click on the choice does not start');
    assert.deepEqual(errors, []);
    await page.close();
    page = await browser.newPage();
    await page.evaluateOnNewDocument(() => {
      const real = window.matchMedia.bind(window);
      window.matchMedia = (query) => (query === '(prefers-reduced-motion: reduce)' ? { matches: true, media: query } : real(query));
    });
    await page.goto(server.url);
    await waitFor(page, () => window.nightglow.phase === 'ready', 60000);
    assert.equal(await page.$eval('#gentle', (e) => e.checked), true);
    await page.close();
  });

  test(`${name}: SceneTime options outside the presentation's range are refused in one line`, { timeout: 3 * 60 * 1000 }, async (t) => {
    const { server, browser } = await session(t, name);
    const page = await browser.newPage();
    for (const query of ['shot=99999999999', 'shot=2147483647', 'shot=600001', 'shot=-301', 'shot=1e5', 'from=99999999999',
      'from=2000000', 'from=-301', 'from=abc', 'from=']) {
      await page.goto(`${server.url}?${query}`);
      await waitFor(page, () => ['error', 'ready', 'shot'].includes(window.nightglow.phase));
      const state = await page.evaluate(() => ({ phase: window.nightglow.phase, error: window.nightglow.error }));
      assert.equal(state.phase, 'error', query);
      assert.match(state.error, /^\?(shot|from)=\S* is not a SceneTime of the presentation: give whole ms from -300 to 600000\.$/, query);
      assert.equal(await textOf(page, '#note'), state.error);
    }
    // The last accepted time, far past the fade to black: a black frame, drawn
    // without running the black frames before it.
    await page.goto(`${server.url}?shot=600000`);
    await waitFor(page, () => ['error', 'shot'].includes(window.nightglow.phase), 120000);
    assert.equal(await page.evaluate(() => window.nightglow.phase), 'shot');
    const lit = await page.evaluate(() => {
      const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data;
      let n = 0;
      for (let p = 0; p < data.length; p += 4) if (data[p] | data[p + 1] | data[p + 2]) ++n;
      return n;
    });
    assert.equal(lit, 0);
  });

  test(`${name}: without WebAssembly or Web Audio the page says so`, { timeout: 2 * 60 * 1000 }, async (t) => {
    const { server, browser } = await session(t, name);
    let page = await browser.newPage();
    await page.evaluateOnNewDocument(() => { delete window.WebAssembly; });
    await page.goto(server.url);
    assert.match(await textOf(page, '#note'), /cannot run WebAssembly/);
    assert.ok(await shown(page, '#note'));
    await page.close();

    page = await browser.newPage();
    await page.evaluateOnNewDocument(() => { delete window.AudioContext; delete window.webkitAudioContext; });
    const errors = watchErrors(page);
    await page.goto(server.url);
    await waitFor(page, () => window.nightglow.phase === 'ready');
    assert.match(await textOf(page, '#note'), /no Web Audio/);
    await page.click('#cover');
    await waitFor(page, () => window.nightglow.frames > 5);
    assert.equal(await page.evaluate(() => window.nightglow.playCursor()), -1);
    assert.deepEqual(errors, []);
  });

  test(`${name}: without AudioWorklet the sound takes the script processor`, { timeout: 2 * 60 * 1000 }, async (t) => {
    const { server, browser } = await session(t, name);
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => { delete window.AudioWorkletNode; });
    const errors = watchErrors(page);
    await page.goto(server.url);
    await waitFor(page, () => window.nightglow.phase === 'ready');
    await page.click('#cover');
    await waitFor(page, () => window.nightglow.frames > 5);
    await sleep(1500);
    const s = await page.evaluate(() => [window.Module.soundPath, window.Module._WebSoundFrames(), window.Module.soundPeak || 0]);
    assert.equal(s[0], 'ScriptProcessor');
    assert.ok(s[1] > 20000 && s[2] > 0.01, `sound frames ${s[1]}, peak ${s[2]}`);
    assert.deepEqual(errors, []);
  });
}
