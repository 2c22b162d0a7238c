// Reflected script in headless Chromium: pages that quote the request show the payload as text,
// and no script of it runs (a script that ran would set window.__attacked or a document title).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startRostaviaWithLogIn } from './server.mjs';
import { launchBrowser, logInAsDemo } from './browser.mjs';

let server, browser;
const password = 'reflect me';

before(async () => {
  server = await startRostaviaWithLogIn('varnex-attacks-', password);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

const script = '<script>window.__attacked=document.cookie||1</script>';
const img = '<img src=x onerror="window.__attacked=document.cookie||1">';
// Upper-casing turns the script's names into ones that do not exist; an entity would undo that.
const entity = '&#X3C;img src=x onerror=&#X61;lert(1)&#X3E;';

// target: the request; shown: the text the page must show for it.
const cases = [
  { name: 'Unhandled Request, script', target: `/x.zzz?${encodeURIComponent(script)}`, shown: script.toUpperCase() },
  { name: 'Unhandled Request, img onerror', target: `/x.zzz?${encodeURIComponent(img)}`, shown: img.toUpperCase() },
  { name: 'Unhandled Request, entity', target: `/x.zzz?${encodeURIComponent(entity)}`, shown: entity.toUpperCase() },
  { name: 'missing template', target: `/${encodeURIComponent(img)}.vx`, shown: `/${img}.vx` },
  { name: 'missing script page', target: `/${encodeURIComponent(script)}.vxs`, shown: `/${script}.vxs` },
  { name: 'unhandled method', target: `/x.drav?RVProcess~${encodeURIComponent(img)}`, shown: 'Src=x Onerror=', logIn: true },
];

async function logIn(page) {
  await logInAsDemo(page, server.url, password);
}

for (const c of cases) {
  test(`${c.name}: the payload is text and no script runs`, async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    const dialogs = [];
    page.on('dialog', async (d) => {
      dialogs.push(d.message());
      await d.dismiss();
    });
    if (c.logIn) await logIn(page);
    await page.goto(server.url + c.target);
    await page.waitForLoadState('load');
    assert.equal(await page.evaluate(() => window.__attacked), undefined, 'a script of the request ran');
    assert.deepEqual(dialogs, []);
    assert.equal(await page.locator('script, img').count(), 0, 'the payload became markup');
    assert.ok((await page.textContent('body')).includes(c.shown), `shows ${c.shown}`);
    await context.close();
  });
}
