// The sample script pages and template of RostaviaApp's web root, through rostavia serve in
// headless Chromium: they render with the app's stylesheet, read the request and the session,
// and list members for a signed-in member only.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startRostaviaWithLogIn } from './server.mjs';
import { launchBrowser } from './browser.mjs';

let server, browser;
const password = 'page scripts';

before(async () => {
  server = await startRostaviaWithLogIn('varnex-pages-', password);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function sessionCookie(context) {
  return (await context.cookies()).find((c) => c.name === 'QXSESSIONID')?.value;
}

test('the template page renders with the stylesheet and starts a session', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  const response = await page.goto(`${server.url}/welcome.vx`);
  assert.equal(response.status(), 200);
  assert.equal(await page.title(), 'About these pages · RostaviaApp');
  assert.equal(await page.textContent('#mode'), '3');
  assert.match(await page.textContent('#served'), /^\d\d\/\d\d\/\d{4}$/);
  const wash = await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
  assert.equal(wash, 'rgb(243, 245, 249)', 'the app stylesheet applies');
  assert.equal((await sessionCookie(context))?.length, 9);
  await context.close();
});

test('the request page shows the request and keeps values in the session', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${server.url}/request.vxs?a=1&b=<x>`);
  assert.equal(await page.title(), 'Your request · RostaviaApp');
  assert.equal(await page.textContent('#method'), 'GET');
  assert.equal(await page.textContent('#query'), 'a=1&b=%3Cx%3E');
  assert.match(await page.textContent('#browser'), /Chrome/);
  const id = await sessionCookie(context);
  assert.equal(await page.textContent('#session'), id, 'the page sees the session of its cookie');
  assert.equal(await page.textContent('#visits'), '1');

  await page.fill('#txtnote', 'Bring <b>cake</b>');
  await page.click('button:text("Keep it")');
  await page.waitForSelector('#method:text("POST")');
  assert.equal(await page.textContent('#note'), 'Bring <b>cake</b>', 'shown as text, not markup');
  assert.equal(await page.textContent('#visits'), '2');
  assert.equal(await sessionCookie(context), id, 'the same session');
  await context.close();
});

test('the member page lists members from the table for a signed-in member only', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${server.url}/members.vxs`);
  assert.equal(await page.title(), 'Members by city · RostaviaApp');
  assert.match(await page.textContent('.signin'), /for signed-in members/);
  assert.equal(await page.locator('.results tr').count(), 0);

  await page.click('a:text("Sign in on the member list")');
  await page.fill('#txtuserid', 'demo');
  await page.fill('#txtpwd', password);
  await page.click('button[type=submit]');
  await page.waitForSelector('h1:text("Members")');

  await page.goto(`${server.url}/members.vxs`);
  assert.equal(await page.locator('.results tr').count(), 51, 'a header row and the first 50 members');
  assert.equal(await page.textContent('.count'), 'The first 50 of 300 members.');
  assert.equal(await page.textContent('.results tr:nth-child(2) td:nth-child(2)'), 'Demo User');

  await page.fill('#city', 'exampleville');
  await page.click('button:text("Show")');
  await page.waitForSelector('.count:text("of 60 members")');
  const cities = await page.locator('.results td:nth-child(3)').allTextContents();
  assert.ok(cities.length > 0 && cities.every((c) => c === 'Exampleville'), cities.join());
  await page.click('.results a:text("Edit") >> nth=0');
  await page.waitForSelector('h1');
  assert.match(await page.url(), /MemberEdit\.drav\?Action=EDIT&Id=\d+$/);
  await context.close();
});
