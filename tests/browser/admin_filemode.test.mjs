// The maintenance console's restart in file mode: the server process starts the configured
// program as a new server and ends once its reply is handed over; the new one serves on.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startRostavia } from './server.mjs';
import { launchBrowser } from './browser.mjs';

let front, firstServer, browser, admin, home;
const started = new Set();

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'varnex-admin-file-'));
  const line = execFileSync(process.env.ROSTAVIA, ['webuser', 'admin'], { input: 'file-pw\n', encoding: 'utf8' });
  writeFileSync(join(home, 'users.txt'), line);
  // No home page: the front's readiness check must not wait for a server that is not there yet.
  writeFileSync(join(home, 'vx.ini'), `[qxcgi]\r\nAdminAccount = admin\r\nAdminPage = /admin.htm\r\nHomePage =\r\n` +
    `UserFile = ${join(home, 'users.txt')}\r\nExeFile = ${process.env.ROSTAVIA} server --home ${home}\r\n`);
  front = await startRostavia(home, ['--mode', 'file']);
  firstServer = spawn(process.env.ROSTAVIA, ['server', '--home', home], { stdio: 'ignore' });
  browser = await launchBrowser();
  admin = await browser.newContext({ httpCredentials: { username: 'admin', password: 'file-pw' } });
});

// Servers the restart started are nobody's children: found by their start directory, which is
// this test's own.
function serversOf(dir) {
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const args = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0');
      if (args.includes('server') && args.includes(dir)) pids.push(entry);
    } catch { /* ended meanwhile */ }
  }
  return pids;
}

after(async () => {
  await browser?.close();
  firstServer?.kill('SIGTERM');
  if (home) for (const pid of serversOf(home)) started.add(pid);
  for (const pid of started) {
    try { process.kill(Number(pid), 'SIGTERM'); } catch { /* gone already */ }
  }
  await front?.stop();
  rmSync(home, { recursive: true, force: true });
});

const page = (name) => `${front.url}/vx.dll?qxMaint~${name}`;

async function servingPid(p) {
  await p.goto(page('ProgLevel'));
  return (await p.title()).replace(/.*ServerID: /, '');
}

test('a restart in file mode hands the request files to a new server process', async () => {
  const p = await admin.newPage();
  const before = await servingPid(p);
  assert.equal(before, String(firstServer.pid));
  const exited = new Promise((resolve) => firstServer.once('exit', resolve));
  await p.goto(page('Sessions~Restart'));
  assert.equal(await p.title(), 'Varnex Recycled');
  await exited;
  const after = await servingPid(p);
  started.add(after);
  assert.notEqual(after, before);
  assert.equal(await (await fetch(page('FastHit'))).status, 200);
  await p.close();
});
