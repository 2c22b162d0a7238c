// RostaviaApp end to end for a person with a browser: log in, search, edit, save, export, delete.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startRostaviaWithLogIn } from './server.mjs';
import { launchBrowser } from './browser.mjs';

let server, browser, home;
const password = 'correct horse';

before(async () => {
  server = await startRostaviaWithLogIn('varnex-app-', password);
  home = server.home;
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function logIn(page, user = 'demo', secret = password.toUpperCase()) {
  await page.goto(`${server.url}/QueryMembers.drav`);
  assert.equal(await page.title(), 'RostaviaApp · Log in');
  await page.fill('#txtuserid', user);
  await page.fill('#txtpwd', secret);
  await page.click('button[type=submit]');
  await page.waitForSelector('h1:text("Members")');
}

test('a cookie of no live session ends at the log-in page with a new cookie', async () => {
  const context = await browser.newContext();
  await context.addCookies([{ name: 'DRAV', value: 'NoSuchOne', url: server.url }]);
  const page = await context.newPage();
  await page.goto(`${server.url}/QueryMembers.drav`);
  assert.equal(await page.title(), 'RostaviaApp · Log in');
  const cookie = (await context.cookies()).find((c) => c.name === 'DRAV');
  assert.notEqual(cookie.value, 'NoSuchOne');
  assert.equal(cookie.value.length, 9);
  await context.close();
});

test('a wrong password shows the log-in page again with the focus on the user id', async () => {
  const page = await browser.newPage();
  await page.goto(`${server.url}/MemberEdit.drav?Action=EDIT&ID=3`);
  assert.equal(await page.title(), 'RostaviaApp · Log in', 'no session: the log-in page, not the edit page');
  await page.fill('#txtuserid', 'demo');
  await page.fill('#txtpwd', 'wrong');
  await page.click('button[type=submit]');
  assert.equal(await page.title(), 'RostaviaApp · Log in');
  assert.equal(await page.getAttribute('#txtuserid', 'autofocus'), '');
});

test('log in, search, edit and save a member, then delete one', async () => {
  const page = await browser.newPage();
  await logIn(page);
  assert.match(await page.textContent('.results'), /Add a new record/);

  // The sample's last names: Smith for the keys 5, 25, ... 285.
  await page.fill('#m_lname', 'smi');
  await page.click('button:text("Search")');
  const rows = await page.locator('.results a:text("Edit")').count();
  assert.equal(rows, 15);

  await page.fill('#txtOrder', 'pk desc');
  await page.click('button:text("Search")');
  const first = await page.getAttribute('.results a:text("Edit") >> nth=0', 'href');
  assert.equal(first, 'MemberEdit.drav?Action=EDIT&Id=285', 'sorted by key, descending');

  await page.goto(`${server.url}/MemberEdit.drav?Action=EDIT&Id=12`);
  assert.match(await page.textContent('h1'), / Draper$/);
  await page.fill('input[name=M_CITY]', 'Newtown');
  await page.click('button:text("Save")');
  assert.match(await page.textContent('.notice'), /^Record Saved at /);
  assert.equal((await page.inputValue('input[name=M_CITY]')).trim(), 'Newtown');
  await page.screenshot({ path: join(home, 'edit.png'), fullPage: true });

  await page.goto(`${server.url}/MemberEdit.drav?Action=SHOW&ID=12`);
  assert.equal((await page.inputValue('input[name=M_CITY]')).trim(), 'Newtown', 'SHOW shows the edit page');

  await page.goto(`${server.url}/QueryMembers.drav`);
  await page.click('a:text("Add a new record")');
  assert.equal(await page.textContent('.notice'), 'New Record');
  await page.fill('input[name=M_FNAME]', 'Added');
  await page.fill('input[name=M_LNAME]', 'Newcomer');
  await page.click('button:text("Save")');
  assert.match(await page.textContent('.notice'), /^Record Saved at /);
  await page.goto(`${server.url}/QueryMembers.drav`);
  await page.fill('#m_lname', 'newcomer');
  await page.click('button:text("Search")');
  assert.equal(await page.locator('.results a:text("Edit")').count(), 1, 'the added member is in the list');

  await page.goto(`${server.url}/MemberEdit.drav?Action=EDIT&ID=26`);
  page.once('dialog', (dialog) => dialog.accept());
  await page.click('button:text("Delete")');
  assert.match(await page.textContent('body'), /The member record was deleted\./);
  await page.goto(`${server.url}/MemberEdit.drav?Action=EDIT&ID=26`);
  assert.match(await page.textContent('body'), /No member number to edit\./);
});

test('page scripts cannot read the session cookie, and Log out ends the session', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await logIn(page);
  const cookie = (await context.cookies()).find((c) => c.name === 'DRAV');
  assert.equal(cookie.httpOnly, true);
  assert.equal(cookie.sameSite, 'Lax');
  assert.equal(await page.evaluate(() => document.cookie.includes('DRAV')), false);
  await page.click('button:text("Log out")');
  assert.equal(await page.title(), 'RostaviaApp · Log in');
  await page.goto(`${server.url}/QueryMembers.drav`);
  assert.equal(await page.title(), 'RostaviaApp · Log in', 'the session is over');
  const after = (await context.cookies()).find((c) => c.name === 'DRAV');
  assert.notEqual(after.value, cookie.value);
  await context.close();
});

function stored(sql) {
  return execFileSync('sqlite3', [join(home, 'data', 'member.db'), sql], { encoding: 'utf8' }).trim();
}

test('names with quotes and markup are text on every page and save unchanged; no page holds a password hash', async () => {
  const page = await browser.newPage();
  await logIn(page);
  await page.goto(`${server.url}/MemberEdit.drav?Action=EDIT&ID=1`);
  assert.ok(!(await page.content()).includes('$y$'), 'the log-in member\'s edit page');
  assert.equal(await page.inputValue('#txtNewPassword'), '');

  const first = `Say "hi" <b>&amp; it's`;
  const last = 'Miller </td><i>';
  await page.goto(`${server.url}/MemberEdit.drav?Action=EDIT&ID=13`);
  await page.fill('input[name=M_FNAME]', first);
  await page.fill('input[name=M_LNAME]', last);
  await page.fill('input[name=CUSERID]', 'clerk');
  await page.fill('#txtNewPassword', 'second key');
  await page.click('button:text("Save")');
  const hash = stored('SELECT CPASSWORD FROM data WHERE PK = 13');
  assert.match(hash, /^\$y\$/, 'the new password is stored as its hash');
  for (const round of ['saved', 're-saved without a change']) {
    assert.equal((await page.inputValue('input[name=M_FNAME]')).trim(), first, round);
    assert.equal((await page.inputValue('input[name=M_LNAME]')).trim(), last, round);
    assert.equal(stored('SELECT rtrim(M_FNAME) || "|" || rtrim(M_LNAME) FROM data WHERE PK = 13'), `${first}|${last}`, round);
    assert.ok(!(await page.content()).includes('$y$'), round);
    await page.click('button:text("Save")');
  }
  assert.equal(stored('SELECT CPASSWORD FROM data WHERE PK = 13'), hash, 'an empty new password keeps the stored one');

  await page.goto(`${server.url}/QueryMembers.drav`);
  await page.fill('#m_lname', 'miller <');
  await page.click('button:text("Search")');
  const row = page.locator('.results tr', { hasText: 'Say "hi"' });
  assert.equal(await row.count(), 1);
  assert.deepEqual((await row.locator('td').allTextContents()).slice(1, 3), [first, last]);
  assert.equal(await page.locator('.results td b, .results td i').count(), 0, 'no markup from the data');

  const clerk = await browser.newPage();
  await logIn(clerk, 'clerk', 'SECOND KEY');
  await clerk.close();
  await page.close();
});

test('a session past its timeout returns to the log-in page', async () => {
  const page = await browser.newPage();
  await logIn(page);
  // Age every session beyond the 30-minute timeout, as if the user had been away.
  execFileSync('sqlite3', [join(home, 'qxSession.db'), "UPDATE data SET LASTON = '2000-01-01 00:00:00'"]);
  await page.goto(`${server.url}/QueryMembers.drav`);
  assert.equal(await page.title(), 'RostaviaApp · Log in');
  await page.close();
});

test('the search result as XML, spreadsheet and PDF', async () => {
  const page = await browser.newPage();
  await logIn(page);
  await page.fill('#m_lname', 'smith');
  await page.selectOption('#cboOutput', 'EXCEL');
  await page.click('button:text("Search")');
  assert.match(await page.textContent('body'), /Here is your Excel file\./);
  const xls = await page.getAttribute('a:text("Click here to open your Excel document.")', 'href');
  const download = await page.request.get(new URL(xls, page.url()).href);
  assert.equal(download.status(), 200);
  assert.equal(download.headers()['content-type'], 'application/vnd.ms-excel');
  const sheet = join(home, 'download.xls');
  writeFileSync(sheet, await download.body());
  const read = execFileSync('/usr/bin/python3', ['-c',
    'import sys, xlrd; s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); ' +
    'print(s.nrows, s.cell_value(0, 2), s.cell_value(1, 2))', sheet], { encoding: 'utf8' });
  assert.equal(read.trim(), '16 M_LNAME Smith', 'a header row and the fifteen members');

  await page.goto(`${server.url}/QueryMembers.drav`);
  await page.fill('#m_lname', 'smith');
  await page.selectOption('#cboOutput', 'PDF');
  await page.click('button:text("Search")');
  assert.match(await page.textContent('body'), /Here is your PDF document/);
  const pdfLink = await page.getAttribute('a:text("Click here to open your PDF document.")', 'href');
  const pdf = await page.request.get(new URL(pdfLink, page.url()).href);
  assert.equal(pdf.headers()['content-type'], 'application/pdf');
  writeFileSync(join(home, 'download.pdf'), await pdf.body());
  const text = execFileSync('pdftotext', ['-layout', join(home, 'download.pdf'), '-'], { encoding: 'utf8' });
  assert.match(text, /Smith/);
  assert.match(text, /Members listed:\s+15/);

  await page.goto(`${server.url}/QueryMembers.drav`);
  const token = await page.getAttribute('form.search input[name=vxFormToken]', 'value');
  const xml = await page.request.post(`${server.url}/QueryMembers.drav`, {
    form: { m_lname: 'smith', cboOutput: 'XML', vxFormToken: token },
  });
  assert.match(xml.headers()['content-type'], /^text\/xml/);
  const body = await xml.text();
  assert.match(body, /^<\?xml/);
  assert.match(body, /<xsd:schema/);
  assert.equal((body.match(/<c_member>/g) || []).length, 15);
  assert.ok(existsSync(join(home, 'edit.png')));
});
