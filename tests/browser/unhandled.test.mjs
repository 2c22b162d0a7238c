// Through the real front door: rostavia serve on a loopback port, read by headless Chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startRostavia } from './server.mjs';
import { launchBrowser } from './browser.mjs';

let server, browser, home;

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'varnex-browser-'));
  server = await startRostavia(home);
  mkdirSync(join(home, 'wwwroot'), { recursive: true });
  writeFileSync(join(home, 'wwwroot', 'hello.html'), '<!DOCTYPE html><title>Static</title><p id="p">static page</p>');
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  rmSync(home, { recursive: true, force: true });
});

test('an unknown extension shows the Unhandled Request page', async () => {
  const page = await browser.newPage();
  const response = await page.goto(`${server.url}/nosuch.xyz`);
  assert.equal(response.status(), 200);
  assert.equal(await page.title(), 'Unhandled Request');
  assert.match(await page.textContent('body'), /The server is not setup to handle this type of Request/);
});

test('static files come from the web root', async () => {
  const page = await browser.newPage();
  await page.goto(`${server.url}/hello.html`);
  assert.equal(await page.textContent('#p'), 'static page');
});
