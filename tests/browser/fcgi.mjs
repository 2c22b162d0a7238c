// RostaviaApp behind nginx over FastCGI for a test: `rostavia fcgi` on a free loopback port and
// nginx in front of it on another, nginx as an unprivileged account (nobody when the test runs
// as root). nginx serves the style sheets from a public copy; everything else goes to rostavia.
import { spawn, execFileSync } from 'node:child_process';
import { chmodSync, chownSync, cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freePort } from './server.mjs';

async function waitFor(url, children, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    for (const c of children) if (c.exitCode !== null) throw new Error(`${c.spawnfile} exited with ${c.exitCode}`);
    try {
      const r = await fetch(url);
      if (r.status !== 502) return;
    } catch {}
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`nothing answered on ${url}`);
}

function stopChild(child, signal = 'SIGTERM') {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve(child.exitCode);
    child.once('exit', (code) => resolve(code));
    child.kill(signal);
    setTimeout(() => child.kill('SIGKILL'), 15000).unref();
  });
}

function nginxConf(dir, staticRoot, port, fcgiPort) {
  const app = `include /etc/nginx/fastcgi_params;
      fastcgi_param HTTP_HOST $http_host;
      fastcgi_param SCRIPT_FILENAME $document_root$fastcgi_script_name;
      fastcgi_pass 127.0.0.1:${fcgiPort};`;
  return `worker_processes 2;
daemon off;
pid ${dir}/nginx.pid;
error_log ${dir}/error.log;
events { worker_connections 256; }
http {
  include /etc/nginx/mime.types;
  access_log off;
  client_body_temp_path ${dir}/body;
  fastcgi_temp_path ${dir}/fastcgi;
  proxy_temp_path ${dir}/proxy;
  uwsgi_temp_path ${dir}/uwsgi;
  scgi_temp_path ${dir}/scgi;
  server {
    listen 127.0.0.1:${port};
    server_name 127.0.0.1;
    root ${staticRoot};
    location ~ \\.(drav|vx|vxs|vxt|hcb|qxsoap)$ {
      ${app}
    }
    location / { try_files $uri @rostavia; }
    location @rostavia {
      ${app}
    }
  }
}
`;
}

// A new start directory whose log-in user DEMO has the given password, served through nginx.
// options: fcgiArgs (more arguments of rostavia fcgi), maxBodySize (vx.ini), pages ({name: text}
// put into the web folder). stop() also removes every folder.
export async function startBehindNginx(prefix, password, options = {}) {
  const program = process.env.ROSTAVIA;
  if (!program) throw new Error('set ROSTAVIA to the rostavia program');
  const home = mkdtempSync(join(tmpdir(), prefix));
  execFileSync(program, ['passwd', 'DEMO', '--home', home], { input: password + '\n' });
  if (options.maxBodySize) {
    const ini = join(home, 'vx.ini');
    writeFileSync(ini, readFileSync(ini, 'latin1').replace(/^MaxBodySize = .*$/m, `MaxBodySize = ${options.maxBodySize}`));
  }
  for (const [name, text] of Object.entries(options.pages ?? {})) writeFileSync(join(home, 'wwwroot', name), text);

  // nginx's folders belong to the account it runs as; the start directory stays private.
  const front = mkdtempSync(join(tmpdir(), prefix + 'nginx-'));
  const staticRoot = join(front, 'static');
  mkdirSync(staticRoot);
  cpSync(join(home, 'wwwroot', 'css'), join(staticRoot, 'css'), { recursive: true });
  const asRoot = process.getuid() === 0;
  const fcgiPort = await freePort();
  const port = await freePort();
  writeFileSync(join(front, 'nginx.conf'), nginxConf(front, staticRoot, port, fcgiPort));
  chmodSync(front, 0o755);
  execFileSync('chmod', ['-R', 'a+rX', staticRoot]);
  if (asRoot) execFileSync('chown', ['-R', 'nobody:nogroup', front]);

  const fcgi = spawn(program, ['fcgi', '--port', String(fcgiPort), '--home', home, '--workers', '2', ...(options.fcgiArgs ?? [])], {
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  const nginxArgs = ['-p', front, '-e', join(front, 'error.log'), '-c', join(front, 'nginx.conf')];
  const nginx = asRoot
    ? spawn('setpriv', ['--reuid=nobody', '--regid=nogroup', '--clear-groups', 'nginx', ...nginxArgs], { stdio: ['ignore', 'ignore', 'inherit'] })
    : spawn('nginx', nginxArgs, { stdio: ['ignore', 'ignore', 'inherit'] });
  const url = `http://127.0.0.1:${port}`;
  try {
    await waitFor(url + '/QueryMembers.drav', [fcgi, nginx], 20000);
  } catch (e) {
    await stopChild(fcgi);
    await stopChild(nginx);
    throw e;
  }
  return {
    home,
    url,
    nginxUser: asRoot ? 'nobody' : String(process.getuid()),
    nginxPid: nginx.pid,
    fcgi,
    stopFcgi: () => stopChild(fcgi),
    stop: async () => {
      await stopChild(fcgi);
      await stopChild(nginx, 'SIGQUIT');
      rmSync(home, { recursive: true, force: true });
      rmSync(front, { recursive: true, force: true });
    },
  };
}
