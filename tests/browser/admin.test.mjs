// The maintenance console through rostavia serve with basic authentication, read by headless
// Chromium: the administrator check on every page, the secure-link rule, a restart of the
// workers while requests go on, and clearing the log.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startRostavia } from './server.mjs';
import { launchBrowser } from './browser.mjs';

const PUBLIC = ['ShowLog', 'ShowStatus', 'FastHit', 'ProgLevel', 'SlowHit~1'];
const ADMIN = ['ClearLog', 'ServerStatus', 'EditConfig', 'ScriptMode', 'Sessions~Show', 'FileUpload',
  'ShowTextFile', 'vxDLLErrorLog', 'CompileVXS', 'ReindexSystemFiles', 'ExecuteCode', 'FileDialog'];

let server, browser, home, admin, other;

function userLine(name, password) {
  return execFileSync(process.env.ROSTAVIA, ['webuser', name], { input: password + '\n', encoding: 'utf8' });
}

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'varnex-admin-'));
  writeFileSync(join(home, 'users.txt'), userLine('admin', 'console-pw') + userLine('bob', 'bob-pw'));
  writeFileSync(join(home, 'vx.ini'),
    `[qxcgi]\r\nAdminAccount = admin\r\nAdminPage = /admin.htm\r\nUserFile = ${join(home, 'users.txt')}\r\n`);
  // One worker: the log is cleared only while no other server process has it open.
  server = await startRostavia(home, ['--workers', '1']);
  browser = await launchBrowser();
  admin = await browser.newContext({ httpCredentials: { username: 'admin', password: 'console-pw' } });
  other = await browser.newContext({ httpCredentials: { username: 'bob', password: 'bob-pw' } });
});

after(async () => {
  await browser?.close();
  await server?.stop();
  rmSync(home, { recursive: true, force: true });
});

const page = (name) => `${server.url}/vx.dll?qxMaint~${name}`;

test('a user who is not the administrator is refused every administrator page, not the public ones', async () => {
  // The browser gives up on a page that refuses its credentials: the context's own requests,
  // which send the same credentials, show the status.
  for (const name of ADMIN) assert.equal((await other.request.get(page(name))).status(), 401, name);
  const p = await other.newPage();
  for (const name of PUBLIC) assert.equal((await p.goto(page(name))).status(), 200, name);
  await p.close();
  const anonymous = await fetch(page('ClearLog'));
  assert.equal(anonymous.status, 401);
  assert.match(anonymous.headers.get('www-authenticate'), /^basic/i);
});

test('every page renders for the administrator, with the way back to the start page', async () => {
  const p = await admin.newPage();
  const titles = { ShowLog: 'Varnex Log', ShowStatus: 'Varnex Server Settings', FastHit: 'Hello World',
    ServerStatus: 'Varnex Server Status', EditConfig: '',
    ScriptMode: 'Varnex Script Mode Settings', 'Sessions~Show': 'Active Varnex Sessions',
    CompileVXS: 'Scripts Compiled', ReindexSystemFiles: 'System File Reindexing Complete' };
  for (const [name, title] of Object.entries(titles)) {
    const r = await p.goto(page(name));
    assert.equal(r.status(), 200, name);
    assert.equal(await p.title(), title, name);
    assert.equal(await p.getAttribute('text=Return to Admin page', 'href'), '/admin.htm', name);
  }
  const start = await p.goto(`${server.url}/admin.htm`);
  assert.equal(start.status(), 200);
  for (const name of PUBLIC.concat(ADMIN).filter((n) => !['FileUpload', 'ShowTextFile'].includes(n)))
    assert.ok(await p.$(`a[href^="vx.dll?qxMaint~${name.split('~')[0]}"]`), name);
  // The status form saves the settings it shows.
  await p.goto(page('ServerStatus'));
  await p.click('input[value="Save Server Settings"]');
  assert.match(await p.textContent('body'), /The server settings have been saved/);
  await p.close();
});

test('ExecuteCode over plain HTTP is refused', async () => {
  const p = await admin.newPage();
  await p.goto(page('ExecuteCode~&Code=RETURN%206*7'));
  assert.equal(await p.title(), 'Access Denied');
  assert.match(await p.textContent('body'), /must be run in SSL mode/);
  assert.doesNotMatch(await p.textContent('body'), /42/);
  await p.close();
});

// Records of the last hours (one every 1900 seconds, a password in their query) and one of
// three days ago, written beside the running server as another process would.
const SEEDED = 30;
function seedLog() {
  const script = join(home, 'seed.hsc');
  writeFileSync(script, [
    'LPARAMETERS tcTable',
    'USE (tcTable) SHARED ALIAS seedlog',
    `FOR lnI = 1 TO ${SEEDED}`,
    '  APPEND BLANK',
    '  REPLACE time WITH DATETIME() - lnI * 1900, querystr WITH "rvprocess~Login~&cPassword=hunter2", ' +
      'script WITH "rostavia", remoteaddr WITH "127.0.0.1", duration WITH 0.05, memused WITH "1200"',
    'ENDFOR',
    'APPEND BLANK',
    'REPLACE time WITH DATETIME() - 3 * 86400, querystr WITH "old~request", script WITH "rostavia", ' +
      'remoteaddr WITH "127.0.0.1", duration WITH 0.05, memused WITH "1200"',
    'USE',
  ].join('\n'));
  execFileSync(process.env.VARNEX, ['exec', script, join(home, 'qxRequestLog')]);
}

test('ShowLog charts the hits by hour and never shows a password', async () => {
  seedLog();
  const p = await admin.newPage();
  await p.goto(page('ShowLog'));
  const chart = await p.$('center img');
  assert.ok(chart, 'the hits-by-hour chart');
  const src = await chart.getAttribute('src');
  assert.equal((await fetch(new URL(src, page('ShowLog')))).status, 200, src);
  const body = await p.textContent('body');
  assert.match(body, /cPassword=\*{5}/);
  assert.doesNotMatch(body, /hunter2/);
  // The error log is public too, and as careful.
  const errors = await (await other.newPage()).goto(page('ShowLog~Error'));
  assert.equal(errors.status(), 200);
  if (process.env.VARNEX_SCREENSHOTS)
    await p.screenshot({ path: join(process.env.VARNEX_SCREENSHOTS, 'showlog.png'), fullPage: true });
  await p.close();
});

async function servingPid(p) {
  await p.goto(page('ProgLevel'));
  return (await p.title()).replace(/.*ServerID: /, '');
}

test('a restart brings new server processes while requests keep succeeding', async () => {
  const p = await admin.newPage();
  const before = await servingPid(p);
  let stop = false;
  const statuses = [];
  const load = (async () => {
    while (!stop) statuses.push((await fetch(page('FastHit'))).status);
  })();
  await p.goto(page('Sessions~Restart'));
  assert.equal(await p.title(), 'Varnex Recycled');
  let after = before;
  for (let i = 0; i < 100 && after === before; i++) {
    await new Promise((r) => setTimeout(r, 100));
    after = await servingPid(p);
  }
  stop = true;
  await load;
  assert.notEqual(after, before);
  assert.ok(statuses.length > 0);
  assert.deepEqual([...new Set(statuses)], [200]);
  await p.close();
});

test('ClearLog keeps the records of today', async () => {
  const p = await admin.newPage();
  for (let i = 0; i < 3; i++) await fetch(page('FastHit'));
  await p.goto(page('ShowLog'));
  const totalBefore = Number((await p.textContent('body')).match(/Total Log:\s*([\d,]+)/)[1].replace(/,/g, ''));
  const midnight = new Date();
  midnight.setHours(0, 0, 0, 0);
  let seededBeforeMidnight = 1;  // the one of three days ago
  for (let i = 1; i <= SEEDED; i++) if (Date.now() - i * 1900 * 1000 < midnight.getTime()) seededBeforeMidnight++;
  await p.goto(page('ClearLog'));
  assert.equal(await p.title(), 'Varnex Log');
  const body = await p.textContent('body');
  const total = Number(body.match(/Total Log:\s*([\d,]+)/)[1].replace(/,/g, ''));
  const today = Number(body.match(/Today:\s*([\d,]+)/)[1].replace(/,/g, ''));
  assert.equal(total, today);
  // Everything before midnight went (allowing for this very page's own record).
  assert.ok(total >= totalBefore - seededBeforeMidnight && total <= totalBefore - seededBeforeMidnight + 2,
    `${totalBefore} - ${seededBeforeMidnight} vs ${total}`);
  assert.match(body, /qxMaint~FastHit/);
  assert.doesNotMatch(body, /old~request/);
  if (process.env.VARNEX_SCREENSHOTS) {
    await p.goto(page('ServerStatus'));
    await p.screenshot({ path: join(process.env.VARNEX_SCREENSHOTS, 'serverstatus.png'), fullPage: true });
  }
  await p.close();
});
