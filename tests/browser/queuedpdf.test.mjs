// The member list's PDF prepared in the background, for a person with a browser: the page says
// "waiting" and looks again by itself, a queue worker prints, the page then links the file, and
// the link and the status are the submitting session's alone.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { startRostaviaWithLogIn } from './server.mjs';
import { launchBrowser, logInAsDemo } from './browser.mjs';

let server, browser, worker;
const password = 'queued key';

before(async () => {
  server = await startRostaviaWithLogIn('varnex-queuedpdf-', password);
  browser = await launchBrowser();
});

after(async () => {
  if (worker && worker.exitCode === null) {
    const gone = new Promise((resolve) => worker.once('exit', resolve));
    worker.kill('SIGTERM');
    await gone;
  }
  await browser?.close();
  await server?.stop();
});

async function logIn(context) {
  const page = await context.newPage();
  await logInAsDemo(page, server.url, password);
  return page;
}

test('a queued PDF waits, is printed by the worker and is linked for its session only', async () => {
  const mine = await browser.newContext({ acceptDownloads: true });
  const page = await logIn(mine);
  await page.selectOption('#cboOutput', 'PDFQUEUE');
  await page.click('button:text("Search")');
  assert.match(await page.textContent('body'), /waiting/);
  const status = new URL(page.url()).pathname === '/ExportStatus.drav'
    ? page.url()
    : `${server.url}/` + (await page.getAttribute('meta[http-equiv=Refresh]', 'content')).replace(/^2; URL=/, '');
  assert.match(status, /ExportStatus\.drav\?ID=\w+$/);

  // Only now a worker: the page goes on looking and turns into the link once it has printed.
  worker = spawn(process.env.ROSTAVIA, ['queue-worker', '--type', 'memberpdf', '--home', server.home],
    { stdio: ['ignore', 'ignore', 'inherit'] });
  const link = page.locator('a:text("Click here to open your PDF document.")');
  await link.waitFor({ timeout: 30000 });
  assert.equal(new URL(page.url()).pathname, '/ExportStatus.drav', 'the page came by its refresh');
  await page.screenshot({ path: join(server.home, 'queued-pdf.png'), fullPage: true });
  const href = new URL(await link.getAttribute('href'), page.url()).href;
  const pdf = await mine.request.get(href);
  assert.equal(pdf.status(), 200);
  assert.equal((await pdf.body()).subarray(0, 4).toString('latin1'), '%PDF');

  // Another person's session gets neither the file nor the status.
  const other = await browser.newContext();
  await logIn(other);
  assert.equal((await other.request.get(href)).status(), 404);
  assert.equal((await other.request.get(status)).status(), 404);
  await other.close();
  await mine.close();
});
