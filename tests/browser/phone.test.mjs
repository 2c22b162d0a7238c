// The member list on a phone 390 px wide: the whole table, Action column and page links
// included, fits the screen without scrolling sideways.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startRostaviaWithLogIn } from './server.mjs';
import { launchBrowser, logInAsDemo } from './browser.mjs';

let server, browser;
const password = 'phone key';

before(async () => {
  server = await startRostaviaWithLogIn('varnex-phone-', password);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

test('a list of two pages fits a 390 px phone', async () => {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 } });
  const page = await context.newPage();
  await logInAsDemo(page, server.url, password);
  // "Example" is the longest first name of the sample, and 37 of them take two pages.
  await page.fill('#m_fname', 'e');
  await page.click('button:text("Search")');
  await page.waitForSelector('.results a:text("Edit")');
  const fit = await page.evaluate(() => {
    const results = document.querySelector('.results');
    const rights = [...results.querySelectorAll('tr > :last-child')].map((cell) => cell.getBoundingClientRect().right);
    return {
      overflow: results.scrollWidth - results.clientWidth,
      page: document.documentElement.scrollWidth,
      right: Math.max(...rights),
      paging: results.querySelector('td[colspan]')?.textContent.replace(/\s+/g, ' ').trim(),
    };
  });
  assert.equal(fit.overflow, 0, 'the list does not scroll sideways');
  assert.equal(fit.page, 390);
  assert.ok(fit.right <= 390, `the Action column ends at ${fit.right}`);
  // The application's words in the renderer's page links.
  assert.match(fit.paging, /^Page 1 2 1\.\.2 ← Previous Next →$/);
  await context.close();
});
