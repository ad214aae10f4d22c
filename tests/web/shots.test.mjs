// Each browser draws the same frames as the native program: for a handful of
// SceneTimes across all eight scenes, the page's ?shot=MS canvas must equal,
// byte for byte, the PNG that `demo --shot MS` writes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer, launchBrowser, watchErrors, canvasRgb, decodePng, repoRoot, browserNames, waitFor } from './harness.mjs';

const nativeDemo = process.env.NATIVE_DEMO || join(repoRoot, 'build', 'demo');
// One time in each scene and the first frame; WEB_SHOT_TIMES=ms,ms,... for others.
const times = (process.env.WEB_SHOT_TIMES || '0,25000,50000,70000,90000,120000,140000,185000')
  .split(',').map((t) => parseInt(t, 10));

function run(program, args) {
  return new Promise((ok, fail) => {
    const child = spawn(program, args, { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('error', fail);
    child.on('close', (code) => (code === 0 ? ok() : fail(new Error(`${program} ${args.join(' ')}: status ${code}\n${stderr}`))));
  });
}

// Where two pictures of the same size differ: the count of pixels and the first one.
function differences(a, b, width) {
  let count = 0, first = null;
  for (let p = 0; p < a.length / 3; ++p) {
    if (a[3 * p] !== b[3 * p] || a[3 * p + 1] !== b[3 * p + 1] || a[3 * p + 2] !== b[3 * p + 2]) {
      if (first === null) first = { x: p % width, y: Math.floor(p / width),
        web: [...a.subarray(3 * p, 3 * p + 3)], native: [...b.subarray(3 * p, 3 * p + 3)] };
      ++count;
    }
  }
  return { count, first };
}

test('the page draws the frames of demo --shot byte for byte in every browser', { timeout: 20 * 60 * 1000 }, async (t) => {
  const dir = await mkdtemp(join(tmpdir(), 'web-shots-'));
  const server = await startServer();
  const browsers = new Map();
  t.after(async () => {
    for (const browser of browsers.values()) await browser.close();
    await server.close();
    await rm(dir, { recursive: true, force: true });
  });
  for (const name of browserNames) browsers.set(name, await launchBrowser(name));
  // The native shots run one after another beside the browser's.
  const native = new Map();
  let chain = Promise.resolve();
  for (const ms of times) {
    chain = chain.then(() => run(nativeDemo, ['--shot', String(ms), join(dir, `${ms}.png`)]));
    native.set(ms, chain);
  }
  chain.catch(() => {});

  let agreed = 0;
  for (const ms of times) for (const [name, browser] of browsers) {
    await t.test(`${name}, SceneTime ${ms}`, async () => {
      const page = await browser.newPage();
      const errors = watchErrors(page);
      await page.goto(`${server.url}?shot=${ms}`);
      await waitFor(page, () => ['shot', 'error'].includes(window.nightglow.phase), 5 * 60 * 1000);
      const state = await page.evaluate(() => ({ phase: window.nightglow.phase, error: window.nightglow.error,
        shotMs: window.nightglow.shotMs }));
      assert.equal(state.phase, 'shot', state.error);
      const web = await canvasRgb(page);
      await page.close();
      assert.deepEqual(errors, []);
      await native.get(ms);
      const png = decodePng(await readFile(join(dir, `${ms}.png`)));
      assert.deepEqual([web.width, web.height], [png.width, png.height]);
      const diff = differences(web.rgb, png.rgb, png.width);
      assert.equal(diff.count, 0, `${diff.count} pixels differ; the first: ${JSON.stringify(diff.first)}`);
      ++agreed;
      console.log(`${name} shot ${ms}: identical (${(state.shotMs / 1000).toFixed(1)} s in the browser)`);
    });
  }
  console.log(`shots agreeing with the native program: ${agreed} of ${times.length * browsers.size}`);
  assert.equal(agreed, times.length * browsers.size);
});
