// The page as a player, in each browser: its controls around the program's
// time indicator, the scrub bar's marks, play/pause, the time, volume and mute,
// the list of keys, Esc in full screen, the address of the moment and its link,
// a gamepad; the start screen, the page's name, icon and manifest, playing
// offline after one visit and ?loop; a phone-sized screen with touch.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, browserNames, startPage, waitFor, sleep, shown, textOf, watchErrors, decodePng } from './harness.mjs';

// m:ss as the page writes it.
const clock = (t) => {
  const s = Math.floor(Math.max(0, t) / 1000);
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
};

// The rows of the canvas (0..480) where the program's band has lit pixels, and
// those that each shown control covers, in the canvas's own rows.
const layout = (page) => page.evaluate(() => {
  const canvas = document.getElementById('screen');
  const data = canvas.getContext('2d').getImageData(0, 380, 640, 100).data;
  const lit = [];
  for (let y = 0; y < 100; ++y) {
    for (let x = 0; x < 640; ++x) {
      const p = 4 * (y * 640 + x);
      if (data[p] | data[p + 1] | data[p + 2]) { lit.push(380 + y); break; }
    }
  }
  const box = canvas.getBoundingClientRect();
  const row = (y) => (y - box.top) / box.height * 480;
  const controls = [...document.querySelectorAll('#scrub, #scrub-tip, #buttons > *')]
    .filter((e) => !e.closest('[hidden]') && getComputedStyle(e).display !== 'none' && e.getBoundingClientRect().width > 0)
    .map((e) => {
      const r = e.getBoundingClientRect();
      return { id: e.id || e.className, top: row(r.top), bottom: row(r.bottom), inView: r.bottom <= innerHeight && r.right <= innerWidth };
    });
  return { lit: lit.length ? [lit[0], lit[lit.length - 1]] : null, controls };
});

const paused = (page) => page.evaluate(() => window.Module._WebPaused());
const sceneNow = (page) => page.evaluate(() => window.Module._WebSceneTime());
// Animation frames of the page, to let it take a change (a gamepad's buttons).
const frames = (page, n = 3) => page.evaluate((k) => new Promise((done) => {
  const step = () => (--k <= 0 ? done() : requestAnimationFrame(step));
  requestAnimationFrame(step);
}), n);
// The place of scene n's mark on the bar and the bar's box, in page pixels.
const markAt = (page, n) => page.$$eval('#scrub .mark', (all, k) => {
  const box = all[k - 2].getBoundingClientRect(), bar = document.getElementById('scrub').getBoundingClientRect();
  return { x: box.left + box.width / 2, y: bar.top + bar.height / 2, left: bar.left, right: bar.right };
}, n);

// A gamepad with the standard mapping, its buttons set by the test through window.testPad.
function fakeGamepad() {
  const pad = { index: 0, id: 'test pad', mapping: 'standard', connected: true, timestamp: 0, axes: [0, 0, 0, 0],
    buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })) };
  window.testPad = pad;
  Object.defineProperty(navigator, 'getGamepads', { configurable: true, value: () => [pad, null, null, null] });
}
const padButton = (page, b, down) => page.evaluate((k, d) => {
  window.testPad.buttons[k] = { pressed: d, touched: d, value: d ? 1 : 0 };
}, b, down);

// A tap at a point of the page: the browser's own touch input, or where the
// headless browser has none (Firefox's refuses), the pointer events a tap makes,
// dispatched in the page.
async function tapAt(page, x, y) {
  try {
    await page.touchscreen.tap(x, y);
    return 'touch';
  } catch (e) {
    if (!/performActions/.test(String(e))) throw e;
    await page.evaluate((cx, cy) => {
      const target = document.elementFromPoint(cx, cy);
      const init = { bubbles: true, cancelable: true, composed: true, clientX: cx, clientY: cy, pointerId: 2,
        pointerType: 'touch', isPrimary: true, button: 0, buttons: 1 };
      target.dispatchEvent(new PointerEvent('pointerdown', init));
      target.dispatchEvent(new PointerEvent('pointerup', { ...init, buttons: 0 }));
      target.dispatchEvent(new MouseEvent('click', { ...init, buttons: 0, detail: 1 }));
    }, x, y);
    return 'pointer events';
  }
}
const tapOn = async (page, selector) => {
  const box = await (await page.$(selector)).boundingBox();
  return tapAt(page, box.x + box.width / 2, box.y + box.height / 2);
};

for (const name of browserNames) {
  test(`${name}: the player's controls stay clear of the indicator; the bar snaps to marks; pause, time, sound, keys, link, Esc, gamepad`,
    { timeout: 4 * 60 * 1000 }, async (t) => {
      const server = await startServer();
      const browser = await launchBrowser(name);
      t.after(async () => { await browser.close(); await server.close(); });
      const page = await browser.newPage();
      await page.setViewport({ width: 960, height: 540 });
      await page.evaluateOnNewDocument(fakeGamepad);
      const errors = watchErrors(page);
      await page.goto(`${server.url}?from=60000`);
      await waitFor(page, () => window.nightglow.phase === 'ready');
      await page.click('#cover');
      await waitFor(page, () => window.nightglow.frames > 3 && !window.Module._WebCatchingUp());

      // Paused, the program's indicator is up and so are the controls (a
      // paused player keeps them). At every size of window, no control lies
      // on a row the indicator lights.
      await page.keyboard.press(' ');
      await waitFor(page, () => window.Module._WebPaused() === 1);
      await page.mouse.move(300, 200);
      await page.mouse.move(310, 210);
      for (const viewport of [{ width: 960, height: 540 }, { width: 1280, height: 1024 }, { width: 640, height: 360 },
        { width: 390, height: 844 }, { width: 844, height: 390 }, { width: 320, height: 240 }]) {
        await page.setViewport(viewport);
        const at = await markAt(page, 5);
        await page.mouse.move(at.x + 30, at.y);  // the time under the pointer shows too
        await waitFor(page, () => !document.getElementById('scrub-tip').hidden, 5000);
        const { lit, controls } = await layout(page);
        assert.ok(lit && lit[0] >= 415 && lit[1] <= 445, `the indicator lights rows ${lit}`);
        assert.ok(controls.length >= 8, `${JSON.stringify(viewport)}: controls ${JSON.stringify(controls)}`);
        for (const c of controls) {
          assert.ok(c.bottom <= lit[0] - 1 || c.top >= lit[1] + 1,
            `${JSON.stringify(viewport)}: ${c.id} on rows ${c.top.toFixed(1)}..${c.bottom.toFixed(1)}, the indicator on ${lit}`);
          assert.ok(c.inView, `${JSON.stringify(viewport)}: ${c.id} is outside the window`);
        }
      }
      await page.setViewport({ width: 960, height: 540 });

      // The bar: the time under the pointer, and a click near a mark lands on it.
      const mark = await markAt(page, 5);
      await page.mouse.move(mark.x + 5, mark.y);
      assert.equal(await textOf(page, '#scrub-tip'), 'scene 5 \u00b7 1:22');
      for (const [dx, want] of [[5, 82000], [-4, 82000], [0, 82000]]) {
        await page.mouse.click(mark.x + dx, mark.y);
        assert.equal(await page.evaluate(() => window.nightglow.seeks.at(-1)), want, `a click ${dx} px from the mark`);
      }
      // Away from the marks the bar's own time; past its ends, its ends.
      await page.mouse.click(mark.x + 60, mark.y);
      const free = await page.evaluate(() => window.nightglow.seeks.at(-1));
      assert.ok(free > 82000 + 10000 && free < 113000 - 2000, `a click between marks went to ${free}`);
      await page.mouse.click(mark.right + 4, mark.y);
      assert.equal(await page.evaluate(() => window.nightglow.seeks.at(-1)), 193072);
      await page.mouse.click(mark.left - 4, mark.y);
      assert.equal(await page.evaluate(() => window.nightglow.seeks.at(-1)), -300);
      await page.mouse.click(mark.x, mark.y);
      await waitFor(page, () => !window.Module._WebCatchingUp() && Math.abs(window.Module._WebSceneTime() - 82000) < 100);
      assert.equal(await paused(page), 1, 'a jump while paused stays paused');

      // Play/pause and the time display.
      assert.equal(await textOf(page, '#time'), `${clock(await sceneNow(page))} / 3:13`);
      await page.click('#play');
      await waitFor(page, () => window.Module._WebPaused() === 0 && !document.body.hasAttribute('data-paused'), 5000);
      await waitFor(page, () => window.Module._WebSceneTime() > 83000);
      await page.click('#play');
      await waitFor(page, () => window.Module._WebPaused() === 1 && document.body.hasAttribute('data-paused'), 5000);
      const held = await sceneNow(page);
      await waitFor(page, (want) => document.getElementById('time').textContent === want, 5000, `${clock(held)} / 3:13`);
      // The address follows the moment; the link copied names it.
      await waitFor(page, (want) => location.hash === want, 5000, `#t=${clock(held)}`);
      await page.click('#copy');
      await waitFor(page, () => window.nightglow.link !== null, 5000);
      assert.equal(await page.evaluate(() => window.nightglow.link), `${server.url}#t=${clock(held)}`);
      assert.ok(await shown(page, '#toast'));
      // A moment typed into the address goes there.
      await page.evaluate(() => { location.hash = '#t=2:00'; });
      await waitFor(page, () => window.nightglow.seeks.at(-1) === 120000, 5000);

      // Volume and mute (M), the gain after the sound, kept for the next visit.
      const gain = () => page.evaluate(() => [window.Module.audioOutput.gain.value, window.nightglow.muted,
        localStorage.getItem('nightglow.volume'), localStorage.getItem('nightglow.muted')]);
      await page.$eval('#volume', (v) => { v.value = '40'; v.dispatchEvent(new Event('input', { bubbles: true })); });
      assert.deepEqual(await gain(), [0.4000000059604645, false, '0.4', '0']);
      await page.keyboard.press('m');
      assert.deepEqual(await gain(), [0, true, '0.4', '1']);
      await page.click('#mute');
      assert.deepEqual(await gain(), [0.4000000059604645, false, '0.4', '0']);

      // ? shows the keys, Esc closes them and only them; Space on a button
      // focused by the keyboard is that button's, not a second pause.
      await page.keyboard.press('?');
      assert.ok(await shown(page, '#help'));
      assert.match(await textOf(page, '#help'), /Space[\s\S]*Left, Right[\s\S]*M[\s\S]*Esc[\s\S]*gamepad/);
      await page.keyboard.press('Escape');
      assert.equal(await shown(page, '#help'), false);
      await page.focus('#play');
      await page.keyboard.press(' ');
      await waitFor(page, () => window.Module._WebPaused() === 0, 5000);
      await frames(page, 5);
      assert.equal(await paused(page), 0, 'Space on the play button paused twice');
      assert.equal(await page.evaluate(() => window.nightglow.phase), 'playing');

      // Esc in full screen leaves full screen and nothing else. Where the
      // headless browser refuses full screen, the page is told it is in it.
      await page.evaluate(() => document.activeElement.blur());
      await page.keyboard.press('f');
      let real = true;
      try {
        await waitFor(page, () => document.fullscreenElement !== null, 3000);
      } catch {
        real = false;
        await page.evaluate(() => {
          let full = document.documentElement;
          Object.defineProperty(document, 'fullscreenElement', { configurable: true, get: () => full });
          document.exitFullscreen = () => { full = null; document.dispatchEvent(new Event('fullscreenchange')); return Promise.resolve(); };
        });
      }
      await page.keyboard.press('Escape');
      await waitFor(page, () => document.fullscreenElement === null, 5000);
      const drawn = await page.evaluate(() => window.nightglow.frames);
      await waitFor(page, (f) => window.nightglow.frames > f + 10, 10000, drawn);
      assert.equal(await page.evaluate(() => window.nightglow.phase), 'playing', 'Esc in full screen ended the show');
      console.log(`${name}: Esc in full screen, ${real ? 'the real one' : 'as the page is told (the headless browser refuses it)'}`);

      // The gamepad: A pauses and goes on; a held RB jumps once on the press,
      // then once per repeat interval; Start asks for full screen; Back ends.
      await padButton(page, 0, true);
      await waitFor(page, () => window.Module._WebPaused() === 1, 5000);
      await padButton(page, 0, false);
      await frames(page);
      const before = await sceneNow(page);
      const pressedAt = await page.evaluate(() => performance.now());
      await padButton(page, 5, true);
      await sleep(1000);  // the button held for a second
      await padButton(page, 5, false);
      const heldMs = await page.evaluate((at) => performance.now() - at, pressedAt);
      await waitFor(page, () => !window.Module._WebCatchingUp());
      const moved = (await sceneNow(page)) - before, jumps = Math.round(moved / 10000);
      assert.ok(Math.abs(moved - 10000 * jumps) < 100 && jumps >= 2 && jumps <= 1 + Math.floor(heldMs / 300),
        `a held RB for ${heldMs.toFixed(0)} ms moved the show ${moved} ms`);
      await padButton(page, 0, true);
      await waitFor(page, () => window.Module._WebPaused() === 0, 5000);
      await padButton(page, 0, false);
      await page.evaluate(() => {
        window.fullscreenAsked = 0;
        document.documentElement.requestFullscreen = () => { ++window.fullscreenAsked; return Promise.reject(new Error('refused')); };
      });
      await padButton(page, 9, true);
      await waitFor(page, () => window.fullscreenAsked === 1, 5000);
      await waitFor(page, () => /press F/.test(document.getElementById('toast').textContent), 5000);
      await padButton(page, 9, false);
      await frames(page);
      await padButton(page, 8, true);
      await waitFor(page, () => window.nightglow.phase === 'ended', 10000);
      assert.equal(await page.evaluate(() => location.hash), '', 'the address kept the moment after the end');
      assert.deepEqual(errors, []);
    });

  test(`${name}: the start screen and the page's name, icon and manifest; offline after one visit; ?loop starts again`,
    { timeout: 4 * 60 * 1000 }, async (t) => {
      const server = await startServer();
      const browser = await launchBrowser(name);
      t.after(async () => { await browser.close(); await server.close(); });
      const page = await browser.newPage();
      await page.setViewport({ width: 960, height: 540 });
      const errors = watchErrors(page);
      // An address that is not a moment of the show is refused in one line.
      for (const hash of ['#t=99:99', '#t=abc', '#t=11:00']) {
        await page.goto(`${server.url}${hash}`);
        await waitFor(page, () => ['error', 'ready'].includes(window.nightglow.phase));
        assert.match(await page.evaluate(() => window.nightglow.error || ''),
          /^#t=\S+ is not a moment of the presentation: give m:ss from 0:00 to 10:00\.$/, hash);
      }
      await page.goto('about:blank');
      await page.goto(`${server.url}?from=60000#t=0:05`);
      await waitFor(page, () => window.nightglow.phase === 'ready');
      // The start screen: a named button with the focus, shown as such, and
      // the keys that start it in words.
      const start = await page.evaluate(() => {
        const b = document.activeElement;
        const described = b.getAttribute('aria-describedby').split(' ').map((id) => document.getElementById(id).textContent).join(' ');
        return { id: b.id, name: b.textContent.trim(), tag: b.tagName, outline: getComputedStyle(b).outlineStyle, described };
      });
      assert.deepEqual([start.id, start.name, start.tag], ['watch', 'watch', 'BUTTON']);
      assert.notEqual(start.outline, 'none');
      assert.match(start.described, /Enter[\s\S]*Space[\s\S]*Photosensitivity/);
      // The page's name, description, icon and manifest.
      const head = await page.evaluate(() => ({
        title: document.title,
        description: document.querySelector('meta[name=description]').content,
        icon: document.querySelector('link[rel=icon]').href,
        manifest: document.querySelector('link[rel=manifest]').href,
        preview: document.querySelector('meta[property="og:image"]').content,
      }));
      assert.equal(head.title, 'nightglow by emberline');
      assert.ok(head.description.length > 40);
      const png = async (url) => decodePng(Buffer.from(await (await fetch(url)).arrayBuffer()));
      assert.equal((await png(head.icon)).width, 48);
      const manifest = await (await fetch(head.manifest)).json();
      assert.equal(manifest.name, 'nightglow by emberline');
      assert.equal(manifest.start_url, './');
      for (const icon of manifest.icons) {
        const image = await png(new URL(icon.src, head.manifest));
        assert.equal(`${image.width}x${image.height}`, icon.sizes);
      }
      // Enter starts at the address's moment (it wins over ?from).
      await page.keyboard.press('Enter');
      await waitFor(page, () => window.nightglow.frames > 3);
      assert.equal(await page.evaluate(() => window.nightglow.from), 5000);
      assert.ok((await sceneNow(page)) >= 5000);

      // Offline: the service worker has kept the files; without the server
      // the page loads, starts and plays, with its options.
      await waitFor(page, async () => {
        const keys = await caches.keys();
        for (const key of keys) {
          const cache = await caches.open(key);
          if (await cache.match('nightglow.wasm', { ignoreSearch: true })) return navigator.serviceWorker.controller !== null;
        }
        return false;
      }, 30000);
      await server.close();
      await page.goto(`${server.url}?loop&from=193000`);
      await waitFor(page, () => window.nightglow.phase === 'ready');
      await page.click('#cover');
      await waitFor(page, () => window.nightglow.frames > 3);
      // After the fade to black the show starts again, picture and sound.
      await waitFor(page, () => window.nightglow.loops === 1 && !window.Module._WebCatchingUp() &&
        window.Module._WebSceneTime() > 500 && window.Module._WebSceneTime() < 20000, 60000);
      const sound = await page.evaluate(() => window.Module._WebSoundFrames());
      await waitFor(page, (s) => window.Module._WebSoundFrames() > s + 4410, 10000, sound);
      assert.equal(await page.evaluate(() => window.nightglow.phase), 'playing');
      assert.deepEqual(errors, []);
    });

  test(`${name}: on a phone-sized screen, a tap shows the controls and another hides them; they work by touch`,
    { timeout: 3 * 60 * 1000 }, async (t) => {
      const server = await startServer();
      const browser = await launchBrowser(name);
      t.after(async () => { await browser.close(); await server.close(); });
      const page = await browser.newPage();
      await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true });
      const errors = watchErrors(page);
      await page.goto(`${server.url}?from=30000`);
      await waitFor(page, () => window.nightglow.phase === 'ready');
      const how = await tapOn(page, '#watch');
      await waitFor(page, () => window.nightglow.frames > 3 && !window.Module._WebCatchingUp());
      assert.equal(await shown(page, '#controls'), false);
      const box = await (await page.$('#screen')).boundingBox();
      await tapAt(page, box.x + box.width / 2, box.y + box.height / 2);
      await waitFor(page, () => !document.getElementById('controls').hidden, 5000);
      // Below the picture, in reach of a thumb.
      const play = await (await page.$('#play')).boundingBox();
      assert.ok(play.y >= box.y + box.height && play.height >= 40, `the play button at ${JSON.stringify(play)}`);
      await tapOn(page, '#play');
      await waitFor(page, () => window.Module._WebPaused() === 1, 5000);
      // A finger near a mark lands on it.
      const mark = await markAt(page, 3);
      await tapAt(page, mark.x + 10, mark.y);
      assert.equal(await page.evaluate(() => window.nightglow.seeks.at(-1)), 40940);
      await tapOn(page, '#play');
      await waitFor(page, () => window.Module._WebPaused() === 0, 5000);
      await tapAt(page, box.x + box.width / 2, box.y + box.height / 2);
      await waitFor(page, () => document.getElementById('controls').hidden, 5000);
      // Shown by a tap, they go again on their own.
      await tapAt(page, box.x + box.width / 2, box.y + box.height / 2);
      await waitFor(page, () => !document.getElementById('controls').hidden, 5000);
      await waitFor(page, () => document.getElementById('controls').hidden, 10000);
      assert.equal(await page.evaluate(() => window.nightglow.phase), 'playing');
      console.log(`${name}: taps by ${how}`);
      assert.deepEqual(errors, []);
    });
}
