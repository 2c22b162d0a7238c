// The framework's web defaults hold behind nginx over FastCGI as they do behind `rostavia
// serve`: safety headers, HttpOnly and SameSite session cookies, posts refused without the form
// token or from another site, the body limit; and the FastCGI host's own promises: a request
// past the time limit costs only its responder, and SIGTERM stops the pool cleanly.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBehindNginx } from './fcgi.mjs';

let site;
const password = 'correct horse';
const maxBodySize = 8192;

before(async () => {
  site = await startBehindNginx('varnex-fcgidef-', password, {
    maxBodySize,
    fcgiArgs: ['--timeout', '2'],
    // Runs past any time limit.
    pages: { 'spin.vxs': '<% DO WHILE .T.\r\nENDDO %>' },
  });
});

after(async () => {
  await site?.stop();
});

function form(fields) {
  return new URLSearchParams(fields).toString();
}

async function post(path, fields, headers = {}) {
  return fetch(site.url + path, {
    method: 'POST',
    redirect: 'manual',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', ...headers },
    body: typeof fields === 'string' ? fields : form(fields),
  });
}

async function logIn() {
  const r = await post('/QueryMembers.drav', { txtuserid: 'DEMO', txtpwd: password.toUpperCase() }, { Origin: site.url });
  assert.equal(r.status, 200);
  const cookie = r.headers.getSetCookie().find((c) => c.startsWith('DRAV='));
  const page = await r.text();
  const token = /name="vxFormToken" value="([A-Za-z0-9]+)"/.exec(page)?.[1];
  assert.ok(token, 'the member list carries the form token');
  return { cookie: cookie.split(';')[0], setCookie: cookie, token };
}

test('every page carries the safety headers and the session cookie is HttpOnly and SameSite', async () => {
  const r = await fetch(site.url + '/QueryMembers.drav');
  assert.equal(r.headers.get('x-content-type-options'), 'nosniff');
  assert.equal(r.headers.get('x-frame-options'), 'SAMEORIGIN');
  assert.equal(r.headers.get('content-security-policy'), "frame-ancestors 'self'");
  const { setCookie } = await logIn();
  assert.match(setCookie, /; HttpOnly/);
  assert.match(setCookie, /; SameSite=Lax/);
  assert.doesNotMatch(setCookie, /Secure/, 'the front was reached without TLS');
});

test('a post that changes state needs the form token and a page of this site', async () => {
  const { cookie, token } = await logIn();
  const search = { m_lname: 'S', cboOutput: 'HTML' };
  const cases = [
    { name: 'with the token', fields: { ...search, vxFormToken: token }, headers: {}, status: 200 },
    { name: 'without the token', fields: search, headers: {}, status: 403 },
    { name: 'with a wrong token', fields: { ...search, vxFormToken: 'x' + token }, headers: {}, status: 403 },
    { name: 'from another site', fields: { ...search, vxFormToken: token }, headers: { Origin: 'http://evil.example' }, status: 403 },
  ];
  for (const c of cases) {
    const r = await post('/QueryMembers.drav', c.fields, { Cookie: cookie, ...c.headers });
    assert.equal(r.status, c.status, c.name);
    const text = await r.text();
    if (c.status === 200) assert.match(text, />Edit<\/a>/, c.name);
    else assert.match(text, /The request was refused/, c.name);
  }
  // A log-in post from another site's page does not log in.
  const foreign = await post('/QueryMembers.drav', { txtuserid: 'DEMO', txtpwd: password.toUpperCase() }, { Origin: 'http://evil.example' });
  assert.equal(foreign.status, 403);
});

test('a body over the limit is refused before it reaches the application', async () => {
  const { cookie, token } = await logIn();
  const big = form({ m_lname: 'S', vxFormToken: token, filler: 'x'.repeat(maxBodySize) });
  const r = await post('/QueryMembers.drav', big, { Cookie: cookie });
  assert.equal(r.status, 413);
  assert.match(await r.text(), new RegExp(`${maxBodySize} bytes`));
  const small = await post('/QueryMembers.drav', { m_lname: 'S', cboOutput: 'HTML', vxFormToken: token }, { Cookie: cookie });
  assert.equal(small.status, 200, 'the next request is served');
});

test('a request past the time limit costs its responder only, and SIGTERM stops the pool', async () => {
  const started = Date.now();
  const spin = await fetch(site.url + '/spin.vxs');
  assert.equal(spin.status, 502, 'nginx reports the responder that was ended');
  assert.ok(Date.now() - started < 15000, 'ended at the limit, not at the script limit');
  // The pool is whole again.
  for (let i = 0; i < 4; i++) assert.equal((await fetch(site.url + '/QueryMembers.drav')).status, 200);

  const stopping = Date.now();
  const code = await site.stopFcgi();
  assert.equal(code, 0, 'a clean stop');
  assert.ok(Date.now() - stopping < 5000, 'idle responders stop at once');
  assert.equal((await fetch(site.url + '/QueryMembers.drav')).status, 502, 'nothing serves any more');
});

test('on a Unix socket: made 0660, a stale one replaced, anything else refused, removed at the stop', async () => {
  const { spawn, spawnSync } = await import('node:child_process');
  const { mkdtempSync, statSync, existsSync, writeFileSync, rmSync } = await import('node:fs');
  const { tmpdir } = await import('node:os');
  const { join } = await import('node:path');
  const dir = mkdtempSync(join(tmpdir(), 'varnex-fcgisock-'));
  const socket = join(dir, 'app.sock');
  try {
    writeFileSync(socket, 'not a socket');
    const refused = spawnSync(process.env.ROSTAVIA, ['fcgi', '--socket', socket, '--home', site.home], { encoding: 'utf8' });
    assert.equal(refused.status, 1);
    assert.match(refused.stderr, /exists and is not a socket/);
    rmSync(socket);

    const start = () => new Promise((resolve, reject) => {
      const child = spawn(process.env.ROSTAVIA, ['fcgi', '--socket', socket, '--home', site.home, '--workers', '1'], { stdio: ['ignore', 'pipe', 'inherit'] });
      child.stdout.on('data', (d) => { if (/over FastCGI on unix:/.test(String(d))) resolve(child); });
      child.once('exit', (code) => reject(new Error(`fcgi exited with ${code}`)));
    });
    const stop = (child) => new Promise((resolve) => { child.once('exit', resolve); child.kill('SIGTERM'); });

    let child = await start();
    assert.equal(statSync(socket).mode & 0o777, 0o660);
    assert.equal(await stop(child), 0);
    assert.equal(existsSync(socket), false, 'the stop removes the socket');

    child = await start();
    child.kill('SIGKILL');  // leaves its socket behind
    await new Promise((r) => child.once('exit', r));
    assert.equal(existsSync(socket), true);
    // Its responders follow it: the socket stops answering.
    const { connect } = await import('node:net');
    const answers = () => new Promise((resolve) => {
      const c = connect(socket, () => { c.destroy(); resolve(true); });
      c.once('error', () => resolve(false));
    });
    const deadline = Date.now() + 10000;
    while ((await answers()) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    assert.equal(await answers(), false, 'no responder outlives its master');
    child = await start();  // the stale socket is taken over
    assert.equal(await stop(child), 0);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
