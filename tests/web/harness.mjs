// What the browser tests share: a static server for build-web/, headless
// Chromium (DevTools protocol) and Firefox (WebDriver BiDi) through
// puppeteer-core, small waiting helpers, and a PNG reader for the native shots.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';
import { inflateSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

export const repoRoot = resolve(fileURLToPath(new URL('../..', import.meta.url)));
export const pageDir = process.env.WEB_DIR || join(repoRoot, 'build-web');

const isolation = { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' };
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png' };

// Serves pageDir on a free local port; records every request (the page must
// ask for nothing but its own files). The page is served cross-origin
// isolated unless `isolated` is false, as a host may serve it: Firefox's clock
// in the page then reads to 20 us rather than to 1 ms, and the sound's ring is
// memory shared with the worklet.
export async function startServer({ isolated = true } = {}) {
  const requests = [];
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    requests.push(path);
    const file = normalize(join(pageDir, path === '/' ? 'index.html' : path));
    if (!file.startsWith(pageDir)) { res.writeHead(403).end(); return; }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream', ...(isolated ? isolation : {}) }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const url = `http://127.0.0.1:${server.address().port}/`;
  let closed = null;
  // close() may be called again (a test takes the server away, then cleans up).
  const close = () => {
    if (!closed) {
      closed = new Promise((ok) => server.close(ok));
      server.closeAllConnections();
    }
    return closed;
  };
  return { url, requests, close };
}

// The browsers the tests run in: WEB_BROWSERS=chromium,firefox (the default) or one of them.
export const browserNames = (process.env.WEB_BROWSERS || 'chromium,firefox').split(',').filter(Boolean);
const executables = {
  chromium: process.env.CHROMIUM || '/usr/bin/chromium',
  firefox: process.env.FIREFOX || '/usr/bin/firefox-esr',
};

// A headless browser that reaches nothing outside this machine and lets the
// page make sound. Firefox's audio goes to its mock device (a machine without
// a sound card leaves a real one suspended); Chromium has a fake one.
export async function launchBrowser(name) {
  if (name === 'firefox') {
    return puppeteer.launch({
      browser: 'firefox', executablePath: executables.firefox, headless: true,
      extraPrefsFirefox: {
        'media.autoplay.default': 0, 'media.autoplay.block-webaudio': false, 'media.cubeb.force_mock_context': true,
        'network.proxy.type': 0, 'browser.safebrowsing.malware.enabled': false, 'browser.safebrowsing.phishing.enabled': false,
      },
    });
  }
  return puppeteer.launch({
    browser: 'chrome', executablePath: executables.chromium, headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage', '--autoplay-policy=no-user-gesture-required'],
  });
}

export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// Waits until fn(...args) is true in the page.
export function waitFor(page, fn, timeout = 60000, ...args) {
  return page.waitForFunction(fn, { timeout, polling: 50 }, ...args);
}

export const textOf = (page, selector) => page.$eval(selector, (e) => e.textContent);
export const shown = (page, selector) => page.$eval(selector, (e) => {
  const box = e.getBoundingClientRect();
  return !e.closest('[hidden]') && getComputedStyle(e).display !== 'none' && box.width > 0 && box.height > 0;
});

// The page's state, started: loads `query`, waits for the start screen and clicks it.
export async function startPage(browser, serverUrl, query = '', viewport = { width: 960, height: 540 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const errors = watchErrors(page);
  await page.goto(serverUrl + query);
  await waitFor(page, () => window.nightglow && window.nightglow.phase === 'ready');
  await page.click('#cover');
  await waitFor(page, () => window.nightglow.frames > 0);
  return { page, errors };
}

// Collects the page's console errors and uncaught exceptions.
export function watchErrors(page) {
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  return errors;
}

// An 8-bit RGB or RGBA PNG, without interlacing, as {width, height, rgb}.
export function decodePng(bytes) {
  const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  signature.forEach((b, i) => { if (bytes[i] !== b) throw new Error('not a PNG file'); });
  let width = 0, height = 0, channels = 0;
  const idat = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      const depth = data[8], colour = data[9], interlace = data[12];
      if (depth !== 8 || (colour !== 2 && colour !== 6) || interlace !== 0) throw new Error('unsupported PNG layout');
      channels = colour === 2 ? 3 : 4;
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? out[y * stride + i - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? out[(y - 1) * stride + i - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else if (filter !== 0) throw new Error('bad PNG filter ' + filter);
      out[y * stride + i] = (line[i] + predictor) & 0xff;
    }
  }
  if (channels === 3) return { width, height, rgb: out };
  const rgb = Buffer.alloc(width * height * 3);
  for (let p = 0; p < width * height; ++p) out.copy(rgb, p * 3, p * 4, p * 4 + 3);
  return { width, height, rgb };
}

// The canvas of the page as RGB bytes (the alpha is always 255 there).
export async function canvasRgb(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const rgb = new Uint8Array(canvas.width * canvas.height * 3);
    for (let p = 0, q = 0; p < rgba.length; p += 4, q += 3) {
      rgb[q] = rgba[p]; rgb[q + 1] = rgba[p + 1]; rgb[q + 2] = rgba[p + 2];
    }
    let text = '';
    for (let i = 0; i < rgb.length; i += 0x8000) text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
    return [canvas.width, canvas.height, btoa(text)];
  });
  return { width: base64[0], height: base64[1], rgb: Buffer.from(base64[2], 'base64') };
}
