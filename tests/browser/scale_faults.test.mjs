// Three nodes behind nginx on one PostgreSQL database, under load (wrk on the member list through
// nginx) while clients add members through nginx, each save a name of its own: one node killed
// outright and started again, one stopped with SIGTERM and started again, the database server
// restarted. Every acknowledged save is in the database afterwards, every request that failed
// got an error page (never a log-in page or a page that looks like success), and saves succeed
// again within seconds of each fault.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { startCluster, postgresBinaries } from './cluster.mjs';

const password = 'under load';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const skip = postgresBinaries() ? false : 'PostgreSQL server binaries are not installed';
let cluster;

before(async () => {
  if (skip) return;
  cluster = await startCluster(3, password);
});

after(async () => {
  await cluster?.stop();
});

function cookieOf(response) {
  const found = response.headers.getSetCookie().map((c) => /^(DRAV=[A-Za-z0-9]+)/.exec(c)).find(Boolean);
  return found ? found[1] : '';
}

async function logIn(base) {
  const first = await fetch(`${base}/QueryMembers.drav`);
  await first.text();
  const answer = await fetch(`${base}/QueryMembers.drav`, {
    method: 'POST',
    headers: { cookie: cookieOf(first), origin: base, 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ txtuserid: 'demo', txtpwd: password.toUpperCase() }),
  });
  const page = await answer.text();
  assert.match(page, /<h1>Members<\/h1>/, 'logged in');
  return cookieOf(answer) || cookieOf(first);
}

// What a reply that is no acknowledged save is: an error page (nginx's for a node that went away
// under it, the application's message page), or something that must not happen.
function failureKind(status, page) {
  if (status >= 500) return 'error page';
  if (/class="page-message"/.test(page)) return 'error page';
  if (/id="txtpwd"/.test(page)) return 'log-in page';
  // Named by its title and heading, so a failure says which page it was.
  const title = /<title>([^<]*)<\/title>/i.exec(page)?.[1]?.trim() ?? '';
  const heading = /<h1[^>]*>([^<]*)<\/h1>/i.exec(page)?.[1]?.trim() ?? '';
  return `status ${status} without a saved record ("${title}", "${heading}")`;
}

// Adds members named prefix-1, prefix-2 ... until stop() is called, one at a time.
function saver(base, cookie, prefix) {
  const state = { acked: [], keys: [], failures: [], lastAck: 0, running: true };
  const headers = { cookie };
  state.done = (async () => {
    for (let n = 1; state.running; ++n) {
      const name = `${prefix}-${n}`;
      try {
        const add = await fetch(`${base}/MemberEdit.drav?Action=Add`, { headers });
        const form = await add.text();
        const action = /action="(MemberEdit\.drav\?ID=\d+)"/.exec(form);
        const token = /name="vxFormToken" value="([^"]+)"/.exec(form);
        if (!action || !token) {
          state.failures.push(failureKind(add.status, form));
          await sleep(50);
          continue;
        }
        const saved = await fetch(`${base}/${action[1]}`, {
          method: 'POST',
          headers: { ...headers, origin: base, 'content-type': 'application/x-www-form-urlencoded' },
          body: new URLSearchParams({ vxFormToken: token[1], M_FNAME: 'Fault', M_LNAME: name, btnAction: 'SAVE' }),
        });
        const page = await saved.text();
        if (saved.status === 200 && /Record Saved at /.test(page)) {
          state.acked.push(name);
          state.keys.push(action[1]);
          state.lastAck = Date.now();
        } else {
          state.failures.push(failureKind(saved.status, page));
          await sleep(50);
        }
      } catch (e) {
        state.failures.push(`no reply: ${e.cause?.code ?? e.message}`);
        await sleep(50);
      }
    }
  })();
  state.stop = async () => {
    state.running = false;
    await state.done;
  };
  return state;
}

// Waits until some saver has an acknowledged save after the moment; the seconds it took.
async function savesAgainAfter(savers, since, limitMs) {
  const deadline = since + limitMs;
  while (Date.now() < deadline) {
    if (savers.some((s) => s.lastAck > since)) return (Date.now() - since) / 1000;
    await sleep(100);
  }
  return Infinity;
}

function wrk(url, cookie, seconds) {
  return new Promise((resolve) => {
    execFile('wrk', ['-t2', '-c8', `-d${seconds}s`, '--timeout', '10s', '-H', `Cookie: ${cookie}`, url],
      { encoding: 'utf8' }, (error, stdout) => resolve(stdout || String(error)));
  });
}

test('faults under load lose no acknowledged save and answer every failure with an error page', { skip, timeout: 110000 }, async () => {
  const base = cluster.url;
  const listCookie = await logIn(base);
  const load = wrk(`${base}/QueryMembers.drav?m_lname=s`, listCookie, 34);
  const savers = [];
  for (let i = 1; i <= 4; ++i) savers.push(saver(base, await logIn(base), `S${i}`));
  const back = {};
  await sleep(3000);

  const [killed, stopped] = cluster.nodes;
  let at = Date.now();
  await killed.stop('SIGKILL');
  back.kill = await savesAgainAfter(savers, at, 10000);
  await killed.start();
  await sleep(3000);

  at = Date.now();
  await stopped.stop('SIGTERM');
  back.term = await savesAgainAfter(savers, at, 10000);
  await stopped.start();
  await sleep(3000);

  at = Date.now();
  await cluster.pg.restart();
  const restartSeconds = (Date.now() - at) / 1000;
  back.restart = await savesAgainAfter(savers, Date.now(), 15000);
  await sleep(3000);
  for (const s of savers) await s.stop();
  const loadReport = await load;

  const acked = savers.flatMap((s) => s.acked);
  const failures = savers.flatMap((s) => s.failures);
  const stored = new Set(cluster.pg.query("SELECT trim(m_lname) FROM member WHERE m_fname = 'Fault'").split('\n'));
  const lost = acked.filter((name) => !stored.has(name));
  const kinds = {};
  for (const f of failures) kinds[f] = (kinds[f] ?? 0) + 1;
  const requests = /(\d+) requests in/.exec(loadReport)?.[1];
  const non2xx = /Non-2xx or 3xx responses: (\d+)/.exec(loadReport)?.[1] ?? '0';
  console.log(`saves acknowledged ${acked.length}, in the database ${stored.size}, lost ${lost.length}; ` +
    `failed attempts ${JSON.stringify(kinds)}; saving again after the kill ${back.kill}s, ` +
    `the SIGTERM ${back.term}s, the database restart ${back.restart}s (restart took ${restartSeconds}s); ` +
    `member list under wrk: ${requests} requests, ${non2xx} not 2xx`);

  assert.ok(acked.length > 50, `saves went through (${acked.length})`);
  assert.deepEqual(lost, [], 'no acknowledged save is missing');
  const keys = savers.flatMap((s) => s.keys);
  assert.equal(new Set(keys).size, keys.length, 'no key was handed out twice');
  for (const kind of Object.keys(kinds)) assert.equal(kind, 'error page', `a failure was ${kind}`);
  assert.ok(back.kill < 10 && back.term < 10 && back.restart < 15, JSON.stringify(back));
  assert.ok(Number(requests) > 100, loadReport);
  // Every node serves again, on the same database.
  for (const node of cluster.nodes) {
    const r = await fetch(`${node.url}/QueryMembers.drav?m_lname=s`, { headers: { cookie: listCookie } });
    assert.match(await r.text(), /<h1>Members<\/h1>/, `node ${node.port}`);
  }
});
