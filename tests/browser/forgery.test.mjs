// Forged requests in a real browser: a logged-in member visits another site's page (a second
// loopback server on its own port), whose form and image try to delete a member of RostaviaApp.
// Chromium sends the member's cookie along (the two sites share their host, and SameSite does not
// look at ports); the framework's origin check and the POST-only rule stop both.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { startRostaviaWithLogIn } from './server.mjs';
import { launchBrowser, logInAsDemo } from './browser.mjs';

let server, browser, attacker, attackerUrl;
const password = 'forged requests';

function listen(handler) {
  return new Promise((resolve) => {
    const s = createServer(handler);
    s.listen(0, '127.0.0.1', () => resolve(s));
  });
}

before(async () => {
  server = await startRostaviaWithLogIn('varnex-forgery-', password);
  browser = await launchBrowser();
  // The other site: one page that posts a delete at once, one that asks for it by an image.
  attacker = await listen((req, res) => {
    res.setHeader('Content-Type', 'text/html');
    if (req.url === '/post') {
      res.end(`<!DOCTYPE html><title>Win a prize</title>
<form method="post" action="${server.url}/MemberEdit.drav?ID=7"><input name="btnAction" value="DELETE"></form>
<script>document.forms[0].submit();</script>`);
    } else {
      res.end(`<!DOCTYPE html><title>Cute cats</title>
<img id="cat" src="${server.url}/MemberEdit.drav?Action=DELETE&amp;ID=8">`);
    }
  });
  attackerUrl = `http://127.0.0.1:${attacker.address().port}`;
});

after(async () => {
  await browser?.close();
  await server?.stop();
  attacker?.close();
});

async function logIn(page) {
  await logInAsDemo(page, server.url, password);
}

async function memberExists(page, id) {
  await page.goto(`${server.url}/MemberEdit.drav?Action=EDIT&ID=${id}`);
  return !(await page.textContent('body')).includes('No member number to edit.');
}

test("another site's form and image delete nothing; the member's own Delete button does", async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await logIn(page);

  const refused = page.waitForResponse((r) => r.url().startsWith(`${server.url}/MemberEdit.drav`));
  await page.goto(`${attackerUrl}/post`);
  const reply = await refused;
  assert.equal(reply.status(), 403, 'the cross-site post is refused');
  assert.equal(reply.request().headers()['origin'], attackerUrl, 'Chromium names the other site');
  await page.waitForSelector('text=The request came from a page of another site.');

  // The browser asks for the image with the member's cookie (and, seeing a page rather than an
  // image, may not even hand the answer to the page).
  const image = page.waitForRequest((r) => r.url().includes('Action=DELETE'));
  await page.goto(`${attackerUrl}/image`);
  await image;
  await page.waitForLoadState('load');

  assert.ok(await memberExists(page, 7), 'member 7 is still there');
  assert.ok(await memberExists(page, 8), 'member 8 is still there');

  page.once('dialog', (dialog) => dialog.accept());
  await page.click('button:text("Delete")');
  assert.match(await page.textContent('body'), /The member record was deleted\./);
  assert.equal(await memberExists(page, 8), false);
  await context.close();
});
