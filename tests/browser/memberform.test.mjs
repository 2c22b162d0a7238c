// The member form: a form model rendered as the page, posted back to. Typing, switching tabs and
// Save run the server's Click method; a forged event name runs nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startRostaviaWithLogIn } from './server.mjs';
import { launchBrowser, logInAsDemo } from './browser.mjs';

let server, browser, context;
const password = 'correct horse';
const shots = () => process.env.VARNEX_SCREENSHOT_DIR || server.home;

before(async () => {
  server = await startRostaviaWithLogIn('varnex-form-', password);
  browser = await launchBrowser();
  context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await logInAsDemo(page, server.url, password);
  await page.close();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// The member's fields as the member's own page reads them from the member table.
async function storedMember(id) {
  const page = await context.newPage();
  await page.goto(`${server.url}/MemberEdit.drav?Action=SHOW&ID=${id}`);
  const text = await page.textContent('body');
  const values = await page.$$eval('input, textarea', (all) => all.map((e) => e.value).join('|'));
  await page.close();
  return text + '|' + values;
}

const visible = (page, id) => page.$eval(`#${id}`, (e) => getComputedStyle(e).display !== 'none' &&
                                                        getComputedStyle(e).visibility !== 'hidden');

test('without a session the member form is the log-in page', async () => {
  const page = await browser.newPage();
  await page.goto(`${server.url}/MemberForm.drav?ID=12`);
  assert.equal(await page.title(), 'RostaviaApp · Log in');
  await page.close();
});

test('type, switch tabs and Save: the Click ran on the server and the page keeps its state', async () => {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${server.url}/MemberForm.drav?ID=12`);
  assert.equal(await page.title(), 'Member');
  assert.ok(await visible(page, 'pgfMain_Page1'), 'the first tab shows after the page loads');
  assert.ok(!(await visible(page, 'pgfMain_Page2')));
  // The grid lists member 12's phones only: its home number.
  const phones = await page.$$eval('#pgfMain_Page2_grdPhones tbody tr', (rows) => rows.map((r) => r.textContent));
  assert.deepEqual(phones, ['home+1 555 0112', 'mobile+1 555 0712']);
  await page.screenshot({ path: join(shots(), 'memberform-desktop.png'), fullPage: true });

  await page.fill('#pgfMain_Page1_txtFName', 'Zelda');
  await page.click('#btn_pgfMain_Page2');
  assert.ok(await visible(page, 'pgfMain_Page2'), 'the tab click shows the second page');
  assert.ok(!(await visible(page, 'pgfMain_Page1')));
  await page.fill('#pgfMain_Page2_txtCity', 'Lakeside <b>');
  await Promise.all([page.waitForNavigation(), page.click('#CMDSAVE')]);

  assert.match(await page.textContent('body'), /Saved\./);
  assert.equal(await page.inputValue('#pgfMain_Page1_txtFName'), 'Zelda');
  assert.equal(await page.inputValue('#pgfMain_Page2_txtCity'), 'Lakeside <b>');
  assert.ok(await visible(page, 'pgfMain_Page2'), 'the tab shown before the post shows after it');
  assert.ok(!(await visible(page, 'pgfMain_Page1')));
  await page.click('#btn_pgfMain_Page1');
  assert.ok(await visible(page, 'pgfMain_Page1'), 'and the other tab still switches');
  assert.deepEqual(errors, []);
  const stored = await storedMember(12);
  assert.match(stored, /Zelda/);
  assert.match(stored, /Lakeside <b>/);

  // Next shows the following member without saving what was typed.
  await page.fill('#pgfMain_Page1_txtFName', 'Unsaved');
  await Promise.all([page.waitForNavigation(), page.click('#CMDNEXT')]);
  assert.match(await page.$eval('form', (f) => f.getAttribute('action')), /MemberForm\.drav\?ID=13$/);
  assert.notEqual(await page.inputValue('#pgfMain_Page1_txtFName'), 'Unsaved');
  assert.doesNotMatch(await storedMember(12), /Unsaved/);
  await page.close();
});

test('a forged post naming a framework or handler method changes nothing', async () => {
  const before = await storedMember(14);
  // Posted with the session's form token, as the page's own form does: only the event is forged.
  const page = await (await context.request.get(`${server.url}/MemberForm.drav?ID=14`)).text();
  const token = page.match(/name="vxFormToken" value="([0-9A-Za-z]+)"/)[1];
  for (const event of ['RELEASE', 'CMDSAVE_RELEASE', 'CMDSAVE_DESTROY', 'PGFMAIN_ADDOBJECT', 'PGFMAIN_RELEASE',
                       'CMDSAVE_INIT', 'SHOWTITLE_CLICK', 'MEMBERFORM_CLICK', 'X_MEMBEREDIT', 'PROCESS_LOGIN',
                       'CMDSAVE_PARENT_RELEASE', 'CMDSAVE.CLICK', 'cmdSave_Click_']) {
    const reply = await context.request.post(`${server.url}/MemberForm.drav?ID=14`, {
      form: { txtEventAction: event, pgfMain_Page1_txtFName: 'Forged', pgfMain_ActivePage: '2', vxFormToken: token },
    });
    assert.equal(reply.status(), 200, event);
    const body = await reply.text();
    assert.doesNotMatch(body, /Saved\./, event);
    assert.match(body, /ID="CMDSAVE"/, `${event}: the form is whole`);
  }
  assert.equal(await storedMember(14), before);
});

test('the member form at a phone\'s width', async () => {
  const phone = await browser.newContext({ viewport: { width: 375, height: 740 }, storageState: await context.storageState() });
  const page = await phone.newPage();
  await page.goto(`${server.url}/MemberForm.drav?ID=15`);
  await page.click('#btn_pgfMain_Page2');
  await page.screenshot({ path: join(shots(), 'memberform-phone.png'), fullPage: true });
  await phone.close();
});
