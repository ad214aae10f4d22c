// Each browser draws the same frames as the native program: for a handful of
// SceneTimes across all eight scenes, the page's ?shot=MS canvas must equal,
// byte for byte, the PNG that `nightglow --shot MS` writes; and one frame of the
// reduced-flash mode (?shot=MS&gentle, `nightglow --shot MS --gentle`).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer, launchBrowser, watchErrors, canvasRgb, decodePng, repoRoot, browserNames, waitFor } from './harness.mjs';

const nativeDemo = process.env.NATIVE_DEMO || join(repoRoot, 'build', 'nightglow');
// One time in each scene and the first frame; WEB_SHOT_TIMES=ms,ms,... for others.
const times = (process.env.WEB_SHOT_TIMES || '0,25000,50000,70000,90000,120000,140000,185000')
  .split(',').map((t) => parseInt(t, 10));
// Each shot: its SceneTime and whether it is of the gentle mode (at 1:55 the
// bouncing symbol is elsewhere in it).
const shots = [...times.map((ms) => ({ ms, gentle: false })), { ms: 115000, gentle: true }];
const shotName = (s) => `${s.ms}${s.gentle ? '-gentle' : ''}`;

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

test('the page draws the frames of nightglow --shot byte for byte in every browser', { timeout: 20 * 60 * 1000 }, async (t) => {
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
  for (const shot of shots) {
    const args = ['--shot', String(shot.ms), join(dir, `${shotName(shot)}.png`), ...(shot.gentle ? ['--gentle'] : [])];
    chain = chain.then(() => run(nativeDemo, args));
    native.set(shotName(shot), chain);
  }
  chain.catch(() => {});

  let agreed = 0;
  for (const shot of shots) for (const [name, browser] of browsers) {
    const ms = shot.ms;
    await t.test(`${name}, SceneTime ${ms}${shot.gentle ? ', gentle' : ''}`, async () => {
      const page = await browser.newPage();
      const errors = watchErrors(page);
      await page.goto(`${server.url}?shot=${ms}${shot.gentle ? '&gentle' : ''}`);
      await waitFor(page, () => ['shot', 'error'].includes(window.nightglow.phase), 5 * 60 * 1000);
      const state = await page.evaluate(() => ({ phase: window.nightglow.phase, error: window.nightglow.error,
        shotMs: window.nightglow.shotMs }));
      assert.equal(state.phase, 'shot', state.error);
      const web = await canvasRgb(page);
      await page.close();
      assert.deepEqual(errors, []);
      await native.get(shotName(shot));
      const png = decodePng(await readFile(join(dir, `${shotName(shot)}.png`)));
      assert.deepEqual([web.width, web.height], [png.width, png.height]);
      const diff = differences(web.rgb, png.rgb, png.width);
      assert.equal(diff.count, 0, `${diff.count} pixels differ; the first: ${JSON.stringify(diff.first)}`);
      ++agreed;
      console.log(`${name} shot ${shotName(shot)}: identical (${(state.shotMs / 1000).toFixed(1)} s in the browser)`);
    });
  }
  console.log(`shots agreeing with the native program: ${agreed} of ${shots.length * browsers.size}`);
  assert.equal(agreed, shots.length * browsers.size);
});
