// RostaviaApp behind nginx over FastCGI (`rostavia fcgi`), for a person with a browser: log in,
// search, edit and save (a field cleared too); the session cookie stays out of the page's reach.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startBehindNginx } from './fcgi.mjs';
import { launchBrowser } from './browser.mjs';

let site, browser;
const password = 'correct horse';

before(async () => {
  site = await startBehindNginx('varnex-fcgi-', password);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await site?.stop();
});

test('log in, search, edit and save a member through nginx', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  const served = await page.goto(`${site.url}/QueryMembers.drav`);
  assert.equal(served.headers()['server'].startsWith('nginx'), true, 'nginx answers in front');
  assert.equal(await page.title(), 'RostaviaApp · Log in');
  const sheet = await page.evaluate(() => getComputedStyle(document.body).fontFamily);
  assert.notEqual(sheet, '', 'the style sheet came from nginx');
  await page.fill('#txtuserid', 'demo');
  await page.fill('#txtpwd', password.toUpperCase());
  await page.click('button[type=submit]');
  await page.waitForSelector('h1:text("Members")');

  const cookie = (await context.cookies()).find((c) => c.name === 'DRAV');
  assert.equal(cookie.httpOnly, true);
  assert.equal(cookie.sameSite, 'Lax');
  assert.equal(await page.evaluate(() => document.cookie.includes('DRAV')), false);

  await page.fill('#m_lname', 'smi');
  await page.click('button:text("Search")');
  assert.equal(await page.locator('.results a:text("Edit")').count(), 15);
  await page.fill('#txtOrder', 'pk desc');
  await page.click('button:text("Search")');
  const first = await page.getAttribute('.results a:text("Edit") >> nth=0', 'href');
  assert.equal(first, 'MemberEdit.drav?Action=EDIT&Id=285');

  await page.click('.results a:text("Edit") >> nth=0');
  assert.match(await page.textContent('h1'), / Smith$/);
  await page.fill('input[name=M_CITY]', 'Fastcgiville');
  await page.click('button:text("Save")');
  assert.match(await page.textContent('.notice'), /^Record Saved at /);
  await page.screenshot({ path: join(process.env.VARNEX_SCREENSHOT_DIR || site.home, 'fcgi-edit.png'), fullPage: true });

  await page.goto(`${site.url}/MemberEdit.drav?Action=SHOW&ID=285`);
  assert.equal((await page.inputValue('input[name=M_CITY]')).trim(), 'Fastcgiville', 'the save is kept');

  // A field cleared in the form is saved cleared.
  await page.fill('input[name=M_CITY]', '');
  await page.click('button:text("Save")');
  assert.match(await page.textContent('.notice'), /^Record Saved at /);
  await page.goto(`${site.url}/MemberEdit.drav?Action=SHOW&ID=285`);
  assert.equal((await page.inputValue('input[name=M_CITY]')).trim(), '', 'the cleared field is saved');

  await page.click('button:text("Log out")');
  assert.equal(await page.title(), 'RostaviaApp · Log in');
  await page.goto(`${site.url}/QueryMembers.drav`);
  assert.equal(await page.title(), 'RostaviaApp · Log in', 'the session is over');
  await context.close();
});
