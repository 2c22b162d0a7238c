// Shared helpers for browser tests: headless Chromium through playwright-core, found on PATH
// or in VARNEX_CHROMIUM.
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

export function chromiumPath() {
  if (process.env.VARNEX_CHROMIUM) return process.env.VARNEX_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch {
      // try the next name
    }
  }
  throw new Error('no Chromium found on PATH; set VARNEX_CHROMIUM');
}

export async function launchBrowser() {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

// Logs page in to RostaviaApp at base as DEMO with password (typed in capitals, as a member
// with caps lock would) and waits for the member list.
export async function logInAsDemo(page, base, password) {
  await page.goto(`${base}/QueryMembers.drav`);
  await page.fill('#txtuserid', 'demo');
  await page.fill('#txtpwd', password.toUpperCase());
  await page.click('button[type=submit]');
  await page.waitForSelector('h1:text("Members")');
}
