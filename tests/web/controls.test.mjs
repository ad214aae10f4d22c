// The viewer's controls in each browser, driven as a viewer would: Space
// pauses and resumes picture, clock and sound together; Left, Right and Home
// jump; the scrub bar shows on pointer movement, hides again and jumps where
// it is clicked (a scene's start when on its mark); F toggles the page's full screen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, browserNames, startPage, waitFor, sleep, shown } from './harness.mjs';

// SceneTime, sound frames passed, whether paused, and the lit pixels of the
// band below the picture (where the time indicator is drawn).
const now = (page) => page.evaluate(() => {
  const data = document.getElementById('screen').getContext('2d').getImageData(0, 380, 640, 100).data;
  let band = 0;
  for (let p = 0; p < data.length; p += 4) if (data[p] | data[p + 1] | data[p + 2]) ++band;
  return { time: window.Module._WebSceneTime(), sound: window.Module._WebSoundFrames(), paused: window.Module._WebPaused(),
    band, catching: window.Module._WebCatchingUp(), device: window.Module.audioContext.currentTime * 1000 };
});

// Waits for a jump to land: the catch-up over and frames drawn after it.
async function landed(page) {
  await waitFor(page, () => !window.Module._WebCatchingUp());
  const frames = await page.evaluate(() => window.nightglow.frames);
  await waitFor(page, (f) => window.nightglow.frames > f + 2, 60000, frames);
  return now(page);
}

for (const name of browserNames) {
  test(`${name}: Space pauses and resumes picture, clock and sound together`, { timeout: 3 * 60 * 1000 }, async (t) => {
    const server = await startServer();
    const browser = await launchBrowser(name);
    t.after(async () => { await browser.close(); await server.close(); });
    const { page, errors } = await startPage(browser, server.url, '?from=30000');
    await waitFor(page, () => !window.Module._WebCatchingUp() && window.nightglow.frames > 10);
    await sleep(500);
    await page.keyboard.press(' ');
    await sleep(300);  // the key's frame, and a report of the sound's cursor
    const held = await now(page);
    assert.equal(held.paused, 1);
    await sleep(1000);
    const later = await now(page);
    assert.equal(later.time, held.time, 'the clock ran while paused');
    assert.equal(later.sound, held.sound, 'the sound ran while paused');
    assert.ok(later.band > 100, 'no indicator in the band while paused');
    await page.keyboard.press(' ');
    await sleep(600);
    const resumed = await now(page);
    assert.equal(resumed.paused, 0);
    // On from where they stood, together: about 0.6 s more of each.
    const picture = resumed.time - held.time, sound = (resumed.sound - held.sound) / 44.1;
    assert.ok(picture > 300 && picture < 1000, `the clock went on by ${picture} ms`);
    assert.ok(sound > 200 && sound < 1100, `the sound went on by ${sound.toFixed(0)} ms`);
    assert.deepEqual(errors, []);
  });

  test(`${name}: Right, Left and Home jump through the catch-up; the page stays live`, { timeout: 3 * 60 * 1000 }, async (t) => {
    const server = await startServer();
    const browser = await launchBrowser(name);
    t.after(async () => { await browser.close(); await server.close(); });
    const { page, errors } = await startPage(browser, server.url, '?from=60000');
    const start = await landed(page);
    // Each jump from where the clock stands; the window between the key and the
    // reading lets the clock run on a little.
    for (const [key, shift] of [['ArrowRight', 10000], ['ArrowLeft', -10000], ['ArrowLeft', -10000]]) {
      const before = await now(page);
      await page.keyboard.press(key);
      const after = await landed(page);
      const moved = after.time - before.time;
      assert.ok(moved > shift - 200 && moved < shift + 1500, `${key}: SceneTime ${before.time} to ${after.time}`);
      assert.ok(after.band > 100, `${key}: no indicator in the band after the jump`);
      // Sound and picture start together at the new time: the sound goes on at
      // its device's pace (which is the clock's where the device keeps real
      // time; Firefox's mock device does not).
      await sleep(1000);
      const on = await now(page);
      const device = on.device - after.device, sound = (on.sound - after.sound) / 44.1;
      assert.ok(Math.abs(sound - device) < 150, `${key}: after the jump the device played ${device.toFixed(0)} ms and the sound moved ${sound.toFixed(0)} ms`);
    }
    await page.keyboard.press('Home');
    const home = await landed(page);
    assert.ok(home.time >= -300 && home.time < 1500, `Home: SceneTime ${home.time}`);
    // The indicator goes away 2 s after a jump lands.
    await sleep(2600);
    assert.equal((await now(page)).band, 0, 'the indicator stays after the jump');
    assert.ok(start.time >= 60000);
    assert.deepEqual(errors, []);
  });

  test(`${name}: the scrub bar shows on pointer movement, hides after 2 s, and jumps where clicked; F toggles full screen`,
    { timeout: 3 * 60 * 1000 }, async (t) => {
      const server = await startServer();
      const browser = await launchBrowser(name);
      t.after(async () => { await browser.close(); await server.close(); });
      const { page, errors } = await startPage(browser, server.url, '');
      assert.equal(await shown(page, '#scrub'), false);
      await page.mouse.move(200, 200);
      await page.mouse.move(260, 220);
      assert.ok(await shown(page, '#scrub'), 'the bar did not show');
      // Its marks: the starts of scenes 2 to 8, in order, inside the bar.
      const marks = await page.$$eval('#scrub .mark', (all) => all.map((m) => parseFloat(m.style.left)));
      assert.equal(marks.length, 7);
      assert.ok(marks.every((m, i) => m > 0 && m < 100 && (i === 0 || m > marks[i - 1])), `marks at ${marks}`);
      await sleep(2500);
      assert.equal(await shown(page, '#scrub'), false, 'the bar did not hide');
      // A click on the mark of scene 5 lands at its start, not a pixel's worth before it.
      await page.mouse.move(300, 300);
      const at = await page.$$eval('#scrub .mark', (all) => {
        const box = all[3].getBoundingClientRect();
        return [box.left + box.width / 2, box.top + box.height / 2];
      });
      await page.mouse.click(at[0], at[1]);
      assert.equal(await page.evaluate(() => window.nightglow.seeks.at(-1)), 82000);
      const after = await landed(page);
      assert.ok(after.time >= 82000 && after.time < 82000 + 1500, `SceneTime ${after.time} after a click on scene 5`);
      // The click leaves nothing holding the bar up: it hides again.
      await page.mouse.move(300, 100);
      await waitFor(page, () => document.getElementById('controls').hidden, 8000);
      // F: the page goes full screen and back (where the browser lets a headless page).
      await page.keyboard.press('f');
      await sleep(500);
      const full = await page.evaluate(() => document.fullscreenElement !== null);
      if (full) {
        await page.keyboard.press('f');
        await sleep(500);
        assert.equal(await page.evaluate(() => document.fullscreenElement), null, 'F did not leave full screen');
      } else {
        t.diagnostic('this headless browser refuses full screen');
      }
      console.log(`${name}: full screen by F ${full ? 'entered and left' : 'refused by the headless browser'}`);
      assert.deepEqual(errors, []);
    });
}
