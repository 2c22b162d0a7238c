// RostaviaApp on three nodes behind nginx, on one PostgreSQL database: a person logs in,
// searches, edits and saves through nginx; the session holds whichever node is left, and a
// member saved through one node reads the same through every other.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { startCluster, postgresBinaries } from './cluster.mjs';
import { launchBrowser, logInAsDemo } from './browser.mjs';

const password = 'many nodes';
let cluster, browser;
const skip = postgresBinaries() ? false : 'PostgreSQL server binaries are not installed';

before(async () => {
  if (skip) return;
  cluster = await startCluster(3, password);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await cluster?.stop();
});

async function logIn(page) {
  await page.goto(`${cluster.url}/QueryMembers.drav`);
  assert.equal(await page.title(), 'RostaviaApp · Log in');
  await logInAsDemo(page, cluster.url, password);
}

test('log in, search, edit and save through nginx; the session and the member on every node', { skip }, async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await logIn(page);

  // The sample's last names: Smith for the keys 5, 25, ... 285.
  await page.fill('#m_lname', 'smi');
  await page.click('button:text("Search")');
  assert.equal(await page.locator('.results a:text("Edit")').count(), 15);

  await page.goto(`${cluster.url}/MemberEdit.drav?Action=EDIT&Id=12`);
  assert.match(await page.textContent("h1"), / Draper$/);
  await page.fill('input[name=M_CITY]', 'Clusterton');
  await page.click('button:text("Save")');
  assert.match(await page.textContent('.notice'), /^Record Saved at /);
  await page.screenshot({ path: join(process.env.VARNEX_SCREENSHOT_DIR || cluster.nodes[0].home, 'scale-edit.png'), fullPage: true });
  assert.equal(cluster.pg.query("SELECT trim(m_city) FROM member WHERE pk = 12"), 'Clusterton');

  // Each node on its own port (the browser sends the same cookie to every port of the host):
  // the session is known there and the member reads as saved.
  for (const node of cluster.nodes) {
    await page.goto(`${node.url}/MemberEdit.drav?Action=EDIT&Id=12`);
    assert.notEqual(await page.title(), 'RostaviaApp · Log in', `node ${node.port} knows the session`);
    assert.equal((await page.inputValue('input[name=M_CITY]')).trim(), 'Clusterton', `node ${node.port}`);
  }

  // Through nginx with one node stopped at a time: the session survives each of them.
  for (const node of cluster.nodes) {
    await node.stop('SIGTERM');
    await page.goto(`${cluster.url}/QueryMembers.drav`);
    await page.waitForSelector('h1:text("Members")');
    await page.fill('#m_lname', 'smi');
    await page.click('button:text("Search")');
    assert.equal(await page.locator('.results a:text("Edit")').count(), 15, `without node ${node.port}`);
    await page.goto(`${cluster.url}/MemberEdit.drav?Action=EDIT&Id=12`);
    assert.equal((await page.inputValue('input[name=M_CITY]')).trim(), 'Clusterton', `without node ${node.port}`);
    await node.start();
  }
  await context.close();
});

test('a member list PDF queued through nginx is printed by a queue worker of another node', { skip }, async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await logIn(page);
  await page.fill('#m_lname', 'smi');
  await page.selectOption('select[name=cboOutput]', 'PDFQUEUE');
  await page.click('button:text("Search")');
  assert.match(await page.textContent('body'), /The export is waiting\./);
  assert.equal(cluster.pg.query("SELECT count(*) FROM qxAsyncWebRequest WHERE type = 'memberpdf'"), '1',
    'queued on the database every node shares');
  // The worker of the third node's start directory; the page looks again every 2 seconds.
  const worker = spawn(process.env.ROSTAVIA, ['queue-worker', '--type', 'memberpdf', '--home', cluster.homes[2]],
    { stdio: 'ignore' });
  try {
    await page.waitForSelector('a:text("Click here to open your PDF document.")', { timeout: 30000 });
  } finally {
    worker.kill('SIGTERM');
  }
  assert.equal(cluster.pg.query("SELECT trim(status) FROM qxAsyncWebRequest WHERE type = 'memberpdf'"), 'completed');
  await context.close();
});
