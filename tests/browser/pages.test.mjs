// A newcomer's walk through every page at phone width: nothing scrolls sideways, every page has a
// way back to the member list, a refused log-in says so, a new member is not offered a Delete,
// and every link of the console's start page leads to a page rather than "Unhandled Method".
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startRostavia } from './server.mjs';
import { launchBrowser, logInAsDemo } from './browser.mjs';

let server, browser, home;
const password = 'walk key';
const phone = { viewport: { width: 390, height: 844 } };

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'varnex-pages-'));
  execFileSync(process.env.ROSTAVIA, ['passwd', 'DEMO', '--home', home], { input: password + '\n' });
  const users = execFileSync(process.env.ROSTAVIA, ['webuser', 'admin'], { input: 'console key\n', encoding: 'utf8' });
  writeFileSync(join(home, 'users.txt'), users);
  writeFileSync(join(home, 'vx.ini'),
    `[qxcgi]\r\nAdminAccount = admin\r\nAdminPage = /admin.htm\r\nUserFile = ${join(home, 'users.txt')}\r\n`);
  server = await startRostavia(home, ['--workers', '1']);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  if (home) rmSync(home, { recursive: true, force: true });
});

async function logIn(page) {
  await logInAsDemo(page, server.url, password);
}

async function search(page, output) {
  await page.goto(`${server.url}/QueryMembers.drav`);
  await page.fill('#m_lname', 'smi');
  await page.selectOption('#cboOutput', output);
  await page.click('button:text("Search")');
}

// Each page but the list itself: how to reach it once logged in.
const memberPages = {
  'a member to edit': (p) => p.goto(`${server.url}/MemberEdit.drav?Action=EDIT&ID=12`),
  'a new member': (p) => p.goto(`${server.url}/MemberEdit.drav?Action=ADD`),
  'members by city': (p) => p.goto(`${server.url}/MembersByCity.drav`),
  'the member form': (p) => p.goto(`${server.url}/MemberForm.drav?ID=12`),
  'the spreadsheet export': (p) => search(p, 'EXCEL'),
  'the PDF export': (p) => search(p, 'PDF'),
  'the PDF prepared in the background': (p) => search(p, 'PDFQUEUE'),
  'the welcome page': (p) => p.goto(`${server.url}/welcome.vx`),
  'the request page': (p) => p.goto(`${server.url}/request.vxs`),
  'the member script page': (p) => p.goto(`${server.url}/members.vxs`),
  'the error page': (p) => p.goto(`${server.url}/MemberEdit.drav?Action=EDIT&ID=99999`),
  'an unknown page': (p) => p.goto(`${server.url}/NoSuchPage.drav`),
};

test('every member page fits a phone and leads back to the member list', async () => {
  const context = await browser.newContext(phone);
  const page = await context.newPage();
  await logIn(page);
  await search(page, 'HTML');
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 390, 'the list');
  for (const [name, open] of Object.entries(memberPages)) {
    await open(page);
    const seen = await page.evaluate(() => ({
      wide: document.documentElement.scrollWidth,
      back: [...document.querySelectorAll('a[href^="QueryMembers.drav"]')]
        .map((a) => a.textContent.trim()).filter((text) => /back|member list/i.test(text)),
    }));
    assert.equal(seen.wide, 390, `${name}: no sideways scroll`);
    assert.ok(seen.back.length > 0, `${name}: a link back to the member list`);
  }
  await context.close();
});

test('a refused log-in says so, and a new member has nothing to delete', async () => {
  const page = await browser.newPage();
  await page.goto(`${server.url}/QueryMembers.drav`);
  assert.equal(await page.$('.notice'), null, 'the first visit shows no complaint');
  await page.fill('#txtuserid', 'demo');
  await page.fill('#txtpwd', 'not it');
  await page.click('button[type=submit]');
  assert.match(await page.textContent('.notice'), /user id or the password is not right/);

  await logIn(page);
  await page.goto(`${server.url}/MemberEdit.drav?Action=ADD`);
  assert.equal(await page.textContent('h1'), 'New member');
  assert.equal(await page.title(), 'New member · RostaviaApp');
  assert.equal(await page.$('button:text("Delete")'), null);
  await page.goto(`${server.url}/MemberEdit.drav?Action=EDIT&ID=12`);
  assert.ok(await page.$('button:text("Delete")'), 'a stored member keeps its Delete');
  await page.close();
});

test("every link of the console's start page opens a page, which fits a phone", async () => {
  const context = await browser.newContext({ ...phone, httpCredentials: { username: 'admin', password: 'console key' } });
  const page = await context.newPage();
  await page.goto(`${server.url}/admin.htm`);
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 390);
  // The links that stop, restart or empty something are left to the console's own tests.
  const acting = /ClearLog|ClearSessions|Restart|Start|Kill/;
  const links = (await page.$$eval('a[href]', (as) => as.map((a) => a.getAttribute('href'))))
    .filter((href) => !acting.test(href));
  assert.ok(links.length >= 15, links.join(' '));
  for (const href of links) {
    const reply = await page.goto(new URL(href, `${server.url}/admin.htm`).href);
    assert.equal(reply.status(), 200, href);
    assert.doesNotMatch(await page.textContent('body'), /Unhandled Method/, href);
  }
  await context.close();
});

test("the list's banners are kept from the banner administration, by the administrator alone", async () => {
  const member = await browser.newContext();
  const page = await member.newPage();
  await logIn(page);
  // The browser gives up on a page that asks for credentials it has not got: the context's own
  // request, with the same cookie, shows the status.
  assert.equal((await member.request.get(`${server.url}/Banner.drav?`)).status(), 401,
    'a member who is not the administrator');
  await member.close();

  const admin = await browser.newContext({ httpCredentials: { username: 'admin', password: 'console key' } });
  const desk = await admin.newPage();
  await logIn(desk);
  await desk.goto(`${server.url}/admin.htm`);
  await desk.click('a:text("Banners of the member list")');
  assert.equal(await desk.title(), 'Banner Administration');
  assert.equal(await desk.locator('a:text("Edit")').count(), 3, 'the three sample banners');
  await desk.click('a:text("Edit") >> nth=0');
  await desk.fill('input[name=Redirect]', '/welcome.vx?from=banner');
  await desk.click('input[value="Update Banner"]');
  assert.match(await desk.textContent('body'), /\/welcome\.vx\?from=banner/);
  await desk.click('a:text("Back to the member list")');
  await desk.waitForSelector('h1:text("Members")');
  await admin.close();
});
