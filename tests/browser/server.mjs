// Starts `rostavia serve` on a free loopback port for a test and stops it afterwards.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

async function waitUntilServing(url, child, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`rostavia exited with ${child.exitCode}`);
    try {
      await fetch(url);
      return;
    } catch {
      await new Promise((r) => setTimeout(r, 50));
    }
  }
  throw new Error(`rostavia did not answer on ${url}`);
}

export async function startRostavia(home, extraArgs = []) {
  const program = process.env.ROSTAVIA;
  if (!program) throw new Error('set ROSTAVIA to the rostavia program');
  const port = await freePort();
  const child = spawn(program, ['serve', '--port', String(port), '--home', home, ...extraArgs], {
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  const url = `http://127.0.0.1:${port}`;
  await waitUntilServing(url + '/', child, 15000);
  return {
    url,
    stop: () => new Promise((resolve) => {
      if (child.exitCode !== null) return resolve();
      child.once('exit', resolve);
      child.kill('SIGTERM');
      setTimeout(() => child.kill('SIGKILL'), 5000).unref();
    }),
  };
}

// A new start directory whose sample log-in user DEMO has the given password (the sample data
// gives it none until one is set), served by rostavia; stop() also removes the directory.
export async function startRostaviaWithLogIn(prefix, password) {
  const home = mkdtempSync(join(tmpdir(), prefix));
  execFileSync(process.env.ROSTAVIA, ['passwd', 'DEMO', '--home', home], { input: password + '\n' });
  const server = await startRostavia(home);
  return {
    home,
    url: server.url,
    stop: async () => {
      await server.stop();
      rmSync(home, { recursive: true, force: true });
    },
  };
}
