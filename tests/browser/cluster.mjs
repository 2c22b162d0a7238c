// Several `rostavia serve` nodes on one PostgreSQL database behind nginx, all on loopback ports,
// for tests: the database server and nginx run as an unprivileged user (nobody when the test
// runs as root), in throw-away directories that stop() removes.
import { spawn, execFile, execFileSync } from 'node:child_process';
import { chmodSync, chownSync, existsSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freePort } from './server.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The bin directory of the newest installed PostgreSQL server, or '' when there is none.
export function postgresBinaries() {
  const root = '/usr/lib/postgresql';
  if (!existsSync(root)) return '';
  const found = readdirSync(root).map((v) => join(root, v, 'bin')).filter((b) => existsSync(join(b, 'initdb')));
  return found.sort().pop() ?? '';
}

const asRoot = process.getuid?.() === 0;
let nobody;
function unprivileged() {
  const id = (flag) => Number(execFileSync('id', [flag, 'nobody'], { encoding: 'utf8' }).trim());
  nobody ??= { uid: id('-u'), gid: id('-g') };
  return nobody;
}

// A directory the unprivileged user owns.
function privateDir(prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  chmodSync(dir, 0o755);
  if (asRoot) chownSync(dir, unprivileged().uid, unprivileged().gid);
  return dir;
}

// The command as the unprivileged user.
function runAs(program, args) {
  return asRoot ? ['runuser', ['-u', 'nobody', '--', program, ...args]] : [program, args];
}

function run(program, args, options = {}) {
  const [p, a] = runAs(program, args);
  return execFileSync(p, a, { stdio: ['ignore', 'pipe', 'pipe'], encoding: 'utf8', ...options });
}

export async function startPostgres() {
  const bin = postgresBinaries();
  if (!bin) throw new Error('no PostgreSQL server binaries under /usr/lib/postgresql');
  const dir = privateDir('varnex-pg-');
  const data = join(dir, 'data');
  run(join(bin, 'initdb'), ['-D', data, '-A', 'trust', '-U', 'postgres', '--no-sync']);
  let port;
  const ctl = (...args) => run(join(bin, 'pg_ctl'), ['-D', data, '-l', join(dir, 'server.log'), ...args]);
  const options = () => `-p ${port} -k ${dir} -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200`;
  for (let attempt = 1; ; ++attempt) {
    port = await freePort();
    try {
      ctl('-w', '-t', '60', '-o', options(), 'start');
      break;
    } catch (e) {
      if (attempt === 3) throw e;
    }
  }
  const connect = `host=127.0.0.1 port=${port} dbname=postgres user=postgres`;
  return {
    port,
    connect,
    // One statement's rows as lines of text.
    query: (sql) => execFileSync('psql', [connect, '-X', '-At', '-c', sql], { encoding: 'utf8' }).trim(),
    // Without holding this process up: its clients go on meanwhile.
    restart: () => new Promise((resolve, reject) => {
      const [p, a] = runAs(join(bin, 'pg_ctl'), ['-D', data, '-l', join(dir, 'server.log'), '-w', '-t', '60',
        '-m', 'fast', '-o', options(), 'restart']);
      execFile(p, a, (error) => (error ? reject(error) : resolve()));
    }),
    stop: () => {
      try {
        ctl('-m', 'immediate', '-w', 'stop');
      } catch {
        // already stopped
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// One `rostavia serve` node on a fixed port (so that nginx finds it again after a restart).
export class Node {
  constructor(home, port) {
    this.home = home;
    this.port = port;
    this.url = `http://127.0.0.1:${port}`;
    this.child = null;
  }

  async start() {
    const child = spawn(process.env.ROSTAVIA, ['serve', '--home', this.home, '--host', '127.0.0.1',
      '--port', String(this.port), '--workers', '2'], { stdio: ['ignore', 'ignore', 'pipe'] });
    this.stderr = '';
    child.stderr.on('data', (d) => { this.stderr += d; });
    this.child = child;
    const deadline = Date.now() + 20000;
    while (Date.now() < deadline) {
      if (child.exitCode !== null) throw new Error(`node ${this.port} exited: ${this.stderr}`);
      try {
        const r = await fetch(this.url + '/_health');
        if (r.status === 200) return;
      } catch {
        // not yet listening
      }
      await sleep(50);
    }
    throw new Error(`node ${this.port} did not answer`);
  }

  // Sends the signal and waits until the node has exited.
  stop(signal = 'SIGTERM') {
    const child = this.child;
    if (!child || child.exitCode !== null || child.signalCode) return Promise.resolve();
    return new Promise((resolve) => {
      child.once('exit', resolve);
      child.kill(signal);
      // Its workers leave with it; a node that would not stop is ended outright.
      setTimeout(() => child.kill('SIGKILL'), 20000).unref();
    });
  }
}

export async function startNginx(upstreamPorts) {
  const dir = privateDir('varnex-nginx-');
  const port = await freePort();
  const servers = upstreamPorts.map((p) => `    server 127.0.0.1:${p} max_fails=3 fail_timeout=10s;`).join('\n');
  // As in docs/scale.md, with the paths of a throw-away prefix.
  writeFileSync(join(dir, 'nginx.conf'), `daemon off;
worker_processes 2;
pid ${dir}/nginx.pid;
error_log ${dir}/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path ${dir}/body;
  proxy_temp_path ${dir}/proxy;
  fastcgi_temp_path ${dir}/fastcgi;
  uwsgi_temp_path ${dir}/uwsgi;
  scgi_temp_path ${dir}/scgi;
  upstream rostavia {
${servers}
    keepalive 32;
  }
  server {
    listen 127.0.0.1:${port};
    client_max_body_size 8m;
    location / {
      proxy_pass http://rostavia;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host $http_host;
      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;
      proxy_next_upstream error timeout http_502 http_503 http_504;
      proxy_next_upstream_tries 3;
      proxy_next_upstream_timeout 5s;
      proxy_connect_timeout 2s;
      proxy_read_timeout 60s;
    }
  }
}
`);
  const [p, a] = runAs('nginx', ['-p', dir, '-c', join(dir, 'nginx.conf'), '-e', join(dir, 'error.log')]);
  const child = spawn(p, a, { stdio: ['ignore', 'ignore', 'inherit'] });
  const url = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + 10000;
  for (;;) {
    if (child.exitCode !== null) throw new Error('nginx exited');
    try {
      await fetch(url + '/_health');
      break;
    } catch {
      if (Date.now() > deadline) throw new Error('nginx did not answer');
      await sleep(50);
    }
  }
  return {
    url,
    stop: () => new Promise((resolve) => {
      const done = () => {
        rmSync(dir, { recursive: true, force: true });
        resolve();
      };
      if (child.exitCode !== null) return done();
      child.once('exit', done);
      child.kill('SIGTERM');
    }),
  };
}

// PostgreSQL, n nodes with start directories of their own on it (the first one's sample members
// copied in, log-in DEMO with password), and nginx in front of them.
export async function startCluster(n, password) {
  const pg = await startPostgres();
  const homes = [];
  // The queued member PDF's routine, as a sample start directory names it.
  const settings = `[Main]\ncSQLConnectString = ${pg.connect}\nnSQLTimeout = 3\n\n` +
    '[Queue]\nmemberpdf = queue/member_pdf.hsc\n';
  for (let i = 0; i < n; ++i) {
    const home = mkdtempSync(join(tmpdir(), 'varnex-node-'));
    if (i === 0) {
      execFileSync(process.env.ROSTAVIA, ['passwd', 'DEMO', '--home', home], { input: password + '\n', stdio: ['pipe', 'ignore', 'ignore'] });
      execFileSync(process.env.ROSTAVIA, ['sql-copy', '--home', home, '--connect', pg.connect], { stdio: 'ignore' });
    }
    writeFileSync(join(home, 'RostaviaApp.ini'), settings, { mode: 0o600 });
    homes.push(home);
  }
  const nodes = [];
  for (const home of homes) nodes.push(new Node(home, await freePort()));
  await Promise.all(nodes.map((node) => node.start()));
  const nginx = await startNginx(nodes.map((node) => node.port));
  return {
    pg,
    nodes,
    homes,
    nginx,
    url: nginx.url,
    stop: async () => {
      await nginx.stop();
      await Promise.all(nodes.map((node) => node.stop()));
      pg.stop();
      for (const home of homes) rmSync(home, { recursive: true, force: true });
    },
  };
}
