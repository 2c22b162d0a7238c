// The member list's banner for a person with a browser: it rotates through the sample banners
// page after page, and a click on it is counted and lands on the banner's own target.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startRostavia } from './server.mjs';
import { launchBrowser, logInAsDemo } from './browser.mjs';

let server, browser, home;
const password = 'banner key';

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'varnex-banner-'));
  execFileSync(process.env.ROSTAVIA, ['passwd', 'DEMO', '--home', home], { input: password + '\n' });
  // One worker: the rotation is the server's, so one server shows it in order.
  server = await startRostavia(home, ['--workers', '1']);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  rmSync(home, { recursive: true, force: true });
});

function banners(sql) {
  return execFileSync('sqlite3', [join(home, 'data', 'qxBanners.db'), sql], { encoding: 'utf8' }).trim();
}

test('the list page rotates its banners and a click lands on the stored target', async () => {
  const page = await browser.newPage();
  await logInAsDemo(page, server.url, password);

  const shown = [await page.getAttribute('.banner img', 'src')];
  for (let i = 0; i < 3; ++i) {
    await page.fill('#m_lname', 'smi');
    await page.click('button:text("Search")');
    shown.push(await page.getAttribute('.banner img', 'src'));
  }
  assert.deepEqual(shown, ['/banners/welcome.svg', '/banners/members.svg', '/banners/request.svg',
    '/banners/welcome.svg'], 'in order, then from the first again');
  const box = await page.locator('.banner img').boundingBox();
  assert.ok(box.width > 100 && box.height > 20, `the image is drawn (${box.width}x${box.height})`);
  await page.screenshot({ path: join(home, 'banner.png'), fullPage: true });

  await page.click('.banner a');
  await page.waitForLoadState();
  assert.equal(new URL(page.url()).pathname, '/welcome.vx');
  assert.equal(banners("SELECT rtrim(BANNERID) || ':' || HITS || ':' || CLICKS FROM data ORDER BY \"ORDER\""),
    'welcome:2:1\nmembers:1:0\nrequest:1:0');

  // The target is the stored one whatever the address adds; an unknown banner sends nobody on.
  await page.goto(`${server.url}/Banner.drav?Action=Click&ID=members&Redirect=http://example.org/`);
  assert.equal(new URL(page.url()).pathname, '/members.vxs');
  await page.goto(`${server.url}/Banner.drav?Action=Click&ID=nosuch`);
  assert.match(await page.textContent('body'), /No such banner\./);
  assert.equal(banners('SELECT sum(CLICKS) FROM data'), '2');
  await page.close();
});
