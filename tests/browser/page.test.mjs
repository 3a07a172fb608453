// The service's page in Debian's chromium: plghost serve and the stand-ins
// of the six services run for real on 127.0.0.1, and every check is made on
// what the page shows, what the API answers and the bytes on disk.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const build = path.resolve(process.env.BUILD_DIR ?? path.join(here, '../../build'));
const shots = path.resolve(process.env.SCREENSHOT_DIR ?? path.join(build, 'browser-screenshots'));
const chromiumPath = process.env.CHROMIUM ?? '/usr/bin/chromium';

// Dravik's file that needs a password: the plug-in's message quotes the link.
const hostile = '<img/src=x/onerror=window.pwned=1>';

let work;
let standins;
let service;
let serviceArgs;
let services; // [{plugin, host, path}]
let ports; // host: port
let origin;
let token;
let context;
let page;
const pageErrors = [];

// The stand-ins' file bytes: a xorshift generator, as they make them.
function fileBytes(size, seed) {
  const bytes = Buffer.alloc(size);
  let x = (Math.imul(seed, 2654435761) + 1) >>> 0;
  for (let i = 0; i < size; i++) {
    x = (x ^ (x << 13)) >>> 0;
    x = (x ^ (x >>> 17)) >>> 0;
    x = (x ^ (x << 5)) >>> 0;
    bytes[i] = x >>> 24;
  }
  return bytes;
}
const small = fileBytes(100000, 2);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, check, seconds = 60) {
  for (let i = 0; i < seconds * 10; i++) {
    const value = await check();
    if (value) return value;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}`);
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function stop(child) {
  if (!child || child.exitCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
    child.on('exit', () => {
      clearTimeout(timer);
      resolve();
    });
    child.kill('SIGTERM');
  });
}

function link(plugin, id) {
  const s = services.find((x) => x.plugin === plugin);
  return `http://${s.host}:${ports[s.host]}${s.path}${id}`;
}

async function api(pathname) {
  const response = await fetch(origin + pathname, { headers: { Authorization: `Bearer ${token}` } });
  return { status: response.status, body: await response.json() };
}

// Adds links through the API, as a script would, not through the page.
async function addThroughApi(links) {
  const response = await fetch(`${origin}/api/links`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ links }),
  });
  return { status: response.status, body: await response.json() };
}

async function rowOf(text) {
  const { body } = await api('/api/links?limit=1000');
  return body.links.find((l) => l.link === text);
}

async function addThroughPage(links) {
  await page.fill('textarea[name="links"]', links.join('\n'));
  await page.click('#add-form button[type="submit"]');
  await page.waitForSelector('#add-result p');
}

async function showView(name) {
  await page.click(`button[data-view="${name}"]`);
  await page.waitForSelector(`#${name}:not([hidden])`);
}

const row = (id) => `li[data-link-id="${id}"]`;

async function shot(name) {
  fs.mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, `${name}.png`), fullPage: true });
}

async function startService() {
  const tokenFile = path.join(work, 'token');
  service = spawn(path.join(build, 'host/plghost'), serviceArgs,
    { stdio: ['ignore', 'ignore', fs.openSync(path.join(work, 'service.log'), 'a')] });
  await until('the service', async () => {
    if (!fs.existsSync(tokenFile)) return false;
    token = fs.readFileSync(tokenFile, 'utf8').trim();
    try {
      return (await api('/api/status')).status === 200;
    } catch {
      return false;
    }
  });
}

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'plghost-page-'));
  const portFile = path.join(work, 'ports');
  standins = spawn(path.join(build, 'host/plg-standins'), ['--port-file', portFile], { stdio: 'ignore' });
  await until('the stand-ins', () => fs.existsSync(portFile) && fs.statSync(portFile).size > 0);
  const resolve = [];
  ports = {};
  for (const line of fs.readFileSync(portFile, 'utf8').trim().split('\n')) {
    resolve.push('--resolve', line);
    const [host, port] = line.split(':');
    ports[host] = port;
  }
  services = execFileSync(path.join(build, 'host/plg-standins'), ['--list'], { encoding: 'utf8' })
    .trim()
    .split('\n')
    .map((line) => {
      const [plugin, host, linkPath, ...accounts] = line.split(' ');
      return { plugin, host, path: linkPath, accounts };
    });

  // A plug-in folder with an account each service takes; Dravik's first
  // entry is refused, so its links fail over to the second.
  const plugins = path.join(work, 'Plugins');
  fs.mkdirSync(plugins);
  for (const s of services) {
    fs.symlinkSync(path.join(build, 'Plugins', `${s.plugin}.plg`), path.join(plugins, `${s.plugin}.plg`));
    const entries = s.plugin === 'DravikP' ? ['demo:wrong-pass', s.accounts[0]] : [s.accounts[0]];
    fs.writeFileSync(path.join(plugins, `${s.plugin.slice(0, -1)}L.txt`), entries.map((e) => `${e}\r\n`).join(''));
  }
  fs.mkdirSync(path.join(work, 'root'));

  const port = await freePort();
  origin = `http://127.0.0.1:${port}`;
  // Each file at 4 MiB/s: the 8 MiB demo file downloads long enough to be paused.
  serviceArgs = ['--plugins', plugins, '--no-wait', '--interval', '0', '--state', path.join(work, 'state.json'),
    ...resolve, 'serve', '--listen', `127.0.0.1:${port}`, '-P', path.join(work, 'root'), '-j', '2',
    '--limit-rate', '4M', '--queue', path.join(work, 'queue.db'), '--token-file', path.join(work, 'token')];
  await startService();

  context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
    executablePath: chromiumPath,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport: { width: 1100, height: 800 },
  });
  page = context.pages()[0] ?? (await context.newPage());
  page.on('pageerror', (error) => pageErrors.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') pageErrors.push(`console: ${message.text()}`);
  });
});

after(async () => {
  await context?.close();
  await stop(service);
  await stop(standins);
  if (process.exitCode) console.log(`kept for a look: ${work}`);
  else fs.rmSync(work, { recursive: true, force: true });
});

test('the page carries its safety headers and loads only its own files', async () => {
  const response = await fetch(`${origin}/`);
  assert.equal(response.status, 200);
  assert.equal(response.headers.get('content-type'), 'text/html; charset=utf-8');
  assert.equal(response.headers.get('content-security-policy'),
    "default-src 'self'; base-uri 'none'; form-action 'self'; object-src 'none'; frame-ancestors 'none'");
  assert.equal(response.headers.get('x-frame-options'), 'DENY');
  assert.equal(response.headers.get('x-content-type-options'), 'nosniff');
  assert.equal(response.headers.get('referrer-policy'), 'no-referrer');
  // A page elsewhere whose name was made to point here (fetch cannot forge a Host).
  const evil = await new Promise((resolve, reject) => {
    http.get(`${origin}/`, { headers: { Host: 'evil.example' } }, (r) => resolve(r.statusCode)).on('error', reject);
  });
  assert.equal(evil, 403);
});

test('sign in: a wrong token is told, the right one opens the queue, and the token is kept nowhere', async () => {
  await page.goto(`${origin}/`);
  await page.waitForSelector('#sign-in:not([hidden])');
  await shot('sign-in');
  await page.fill('input[type="password"]', 'not-the-token');
  await page.click('#sign-in-form button[type="submit"]');
  await page.waitForFunction(() => document.getElementById('sign-in-error').textContent !== '');
  assert.equal(await page.textContent('#sign-in-error'), 'Wrong token.');
  assert.equal(await page.isVisible('#queue'), false);

  await page.fill('input[type="password"]', token);
  await page.click('#sign-in-form button[type="submit"]');
  await page.waitForSelector('#queue:not([hidden])');
  assert.equal(await page.inputValue('input[type="password"]'), '');
  assert.equal(page.url(), `${origin}/`);
  assert.equal((await page.content()).includes(token), false);
  assert.deepEqual(await page.evaluate(() => [localStorage.length, sessionStorage.length, document.cookie]), [0, 0, '']);
  const cookies = await context.cookies(origin);
  assert.deepEqual(cookies.map((c) => [c.name, c.httpOnly, c.sameSite, c.value.includes(token)]),
    [['plghost_session', true, 'Strict', false]]);
});

test('one link per service is added from the page and each row reaches done with its bytes on disk', async () => {
  const links = services.map((s) => link(s.plugin, 'small'));
  await addThroughPage([...links, 'not a link', 'http://example.invalid/file/1']);
  assert.equal(await page.textContent('#add-result p'), `${links.length} added, 2 rejected:`);
  assert.deepEqual(await page.$$eval('.rejected', (items) => items.map((i) => [...i.children].map((c) => c.textContent))), [
    ['not a link', 'not a link (Bad hostname)'],
    ['http://example.invalid/file/1', 'no plug-in serves this link'],
  ]);
  assert.equal(await page.inputValue('textarea[name="links"]'), 'not a link\nhttp://example.invalid/file/1');

  for (const text of links) {
    const { id } = await until(text, () => rowOf(text));
    await page.waitForSelector(`${row(id)}[data-state="done"]`, { timeout: 60000 });
    const file = await page.textContent(`${row(id)} .name`);
    const listed = (await api(`/api/links/${id}`)).body;
    assert.equal(file, listed.file);
    assert.equal(await page.textContent(`${row(id)} .state`), 'done');
    assert.equal(await page.textContent(`${row(id)} .size`), '97.7 KiB of 97.7 KiB');
    assert.ok(fs.readFileSync(path.join(work, 'root', file)).equals(small), `${file} holds the stand-in's bytes`);
  }
  await shot('queue');
});

test('a failed link shows its verdict, and retry runs it again', async () => {
  const text = link('DravikP', 'deleted');
  await addThroughPage([text]);
  const { id } = await until(text, () => rowOf(text));
  await page.waitForSelector(`${row(id)}[data-state="failed"]`);
  assert.equal(await page.textContent(`${row(id)} .message`), 'deleted');

  // Every state the row takes from the click on, as the page sets it: each
  // change, also those drawn together in one frame (the row's element may be
  // drawn anew when the page reloads).
  await page.evaluate((selector) => {
    window.seen = ['failed'];
    const note = (state) => {
      if (state && state !== window.seen.at(-1)) window.seen.push(state);
    };
    new MutationObserver((records) => {
      for (const record of records)
        if (record.type === 'attributes' && record.target.matches(selector)) note(record.oldValue);
      note(document.querySelector(selector)?.dataset.state);
    }).observe(document.getElementById('links-list'),
      { subtree: true, childList: true, attributes: true, attributeOldValue: true, attributeFilter: ['data-state'] });
  }, row(id));
  await page.click(`${row(id)} button[data-action="retry"]`);
  await page.waitForFunction((selector) => window.seen.length > 1 &&
    document.querySelector(selector).dataset.state === 'failed', row(id));
  const seen = await page.evaluate(() => window.seen);
  assert.equal(seen[1], 'queued', seen.join(' '));
  assert.equal(seen.at(-1), 'failed');
  assert.equal((await api(`/api/links/${id}`)).body.tries, 1);
});

test('pause, resume and remove a download from its row', async () => {
  const text = link('CorvathP', 'demo');
  await addThroughPage([text]);
  const { id } = await until(text, () => rowOf(text));
  await page.waitForSelector(`${row(id)}[data-state="downloading"]`);
  await page.waitForFunction((selector) => document.querySelector(`${selector} progress`).value > 0, row(id));
  await page.click(`${row(id)} button[data-action="pause"]`);
  await page.waitForSelector(`${row(id)}[data-state="paused"]`);
  assert.deepEqual(await page.$$eval(`${row(id)} button`, (b) => b.map((x) => x.textContent)), ['Resume', 'Remove']);
  assert.equal((await api(`/api/links/${id}`)).body.state, 'paused');
  await sleep(500);
  assert.equal((await api(`/api/links/${id}`)).body.state, 'paused');

  await page.click(`${row(id)} button[data-action="resume"]`);
  await page.waitForSelector(`${row(id)}[data-state="downloading"]`);
  await page.click(`${row(id)} button[data-action="remove"]`);
  await page.waitForSelector(row(id), { state: 'detached' });
  assert.equal((await api(`/api/links/${id}`)).status, 404);
});

test('a refused account fails over, and the accounts view shows it resting', async () => {
  await showView('accounts');
  const dravik = 'article[data-plugin="DravikP"]';
  await page.waitForSelector(`${dravik} li[data-entry="2"]`);
  assert.equal(await page.getAttribute(`${dravik} li[data-entry="1"]`, 'data-resting'), 'true');
  assert.match(await page.textContent(`${dravik} li[data-entry="1"] .used`), /^refused \(Premium login\/password incorrect\) at /);
  assert.match(await page.textContent(`${dravik} li[data-entry="1"] .rest`), /^resting until /);
  assert.match(await page.textContent(`${dravik} li[data-entry="2"] .used`), /^file deleted at /);
  assert.equal(await page.getAttribute(`${dravik} li[data-entry="2"]`, 'data-resting'), 'false');
  const shown = await page.$$eval(`${dravik} .account`, (a) => a.map((x) => x.textContent));
  assert.equal(shown.length, 2);
  for (const account of shown) assert.doesNotMatch(account, /pass/);
  await shot('accounts');

  await showView('plugins');
  await page.waitForSelector('article.plugin[data-plugin="PellitonP"]');
  assert.deepEqual(await page.$$eval('article.plugin', (a) => a.map((x) => x.dataset.plugin)),
    services.map((s) => s.plugin).sort());
  await shot('plugins');
});

test('a link and a plug-in message holding markup are shown as text, and nothing runs', async () => {
  await showView('queue');
  const accepted = `${link('DravikP', 'locked')}#${hostile}`;
  const rejected = `${link('DravikP', 'x')}?<img src=x onerror=window.pwned=2>`;
  await addThroughPage([accepted, rejected]);
  assert.equal(await page.textContent('.rejected .source'), rejected);
  const { id } = await until(accepted, () => rowOf(accepted));
  await page.waitForSelector(`${row(id)}[data-state="failed"]`);
  assert.equal(await page.textContent(`${row(id)} .source`), accepted);
  assert.equal(await page.textContent(`${row(id)} .message`),
    `message: Dravik.ru: For download you need enter password! Like: http://mypassword@${accepted.slice(7)}`);
  assert.equal(await page.locator('main img').count(), 0);
  assert.equal(await page.evaluate(() => window.pwned), undefined);
});

test('filters by state and pages through a long queue', async () => {
  await showView('queue');
  await page.selectOption('#filter', 'done');
  await page.waitForFunction(() => [...document.querySelectorAll('#links-list li')].every((li) => li.dataset.state === 'done'));
  assert.equal(await page.locator('#links-list li').count(), services.length);
  await page.selectOption('#filter', '');

  // 10,000 more links that fail at once ("deleted"), added through the API
  // in batches; the page takes their 30,000 events while they settle.
  await page.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => {
      for (const task of list.getEntries()) window.longTasks.push(Math.round(task.duration));
    }).observe({ type: 'longtask' });
  });
  const started = Date.now();
  for (let batch = 0; batch < 10; batch++) {
    const many = Array.from({ length: 1000 }, (_, i) => link('BrondelP', `deleted?n=${batch * 1000 + i}`));
    assert.equal((await addThroughApi(many)).status, 201);
  }
  await until('10,000 failed links', async () => (await api('/api/status')).body.counts.failed >= 10000, 300);
  await page.waitForFunction(() => /\b10\d\d\d failed\b/.test(document.getElementById('status').textContent));
  // Measured, not judged: a test has no clock in its verdict.
  const long = await page.evaluate(() => window.longTasks);
  console.log(`10,000 links settled in ${Date.now() - started} ms; the page's tasks over 50 ms: ${long.length}` +
    (long.length ? `, longest ${Math.max(...long)} ms` : ''));
  const count = () => page.locator('#links-list li').count();
  await until('a full first page', async () => (await count()) === 100);
  const ids = async () => page.$$eval('#links-list li', (items) => items.map((li) => Number(li.dataset.linkId)));
  const first = await ids();
  assert.deepEqual(first, [...first].sort((a, b) => a - b));
  await page.click('#page-next');
  await page.waitForFunction((last) => Number(document.querySelector('#links-list li').dataset.linkId) > last, first.at(-1));
  const second = await ids();
  assert.equal(second.length, 100);
  assert.ok(second[0] > first.at(-1));
  await page.click('#page-previous');
  await page.waitForFunction((id) => Number(document.querySelector('#links-list li').dataset.linkId) === id, first[0]);
  assert.equal(await page.isDisabled('#page-previous'), true);
});

test('at 360 px wide, light and dark, nothing scrolls sideways', async () => {
  await page.setViewportSize({ width: 360, height: 740 });
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    for (const view of ['queue', 'accounts', 'plugins']) {
      await showView(view);
      const [scroll, client] = await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
      assert.ok(scroll <= client, `${view} (${scheme}) is ${scroll} px wide in ${client} px`);
      await shot(`${view}-360-${scheme}`);
    }
  }
  await page.setViewportSize({ width: 1100, height: 800 });
  await page.emulateMedia({ colorScheme: 'light' });
});

test('the page follows the service through a restart: it asks to sign in again, then shows what came meanwhile', async () => {
  await showView('queue');
  const before = pageErrors.length;
  await stop(service);
  await startService();
  await page.waitForSelector('#sign-in:not([hidden])', { timeout: 20000 });
  // The event stream may try to reconnect while the service is down, and the
  // browser logs the refused connection; that alone is expected here.
  pageErrors.splice(before, Infinity, ...pageErrors.slice(before).filter((e) => !e.includes('net::ERR_CONNECTION_REFUSED')));
  const text = link('MarzetP', 'small?while=away');
  const added = await addThroughApi([text]);
  assert.equal(added.status, 201);
  const { id } = added.body.added[0];
  await page.fill('input[type="password"]', token);
  await page.click('#sign-in-form button[type="submit"]');
  await page.waitForSelector('#queue:not([hidden])');
  await page.selectOption('#filter', 'done');
  await page.waitForSelector(`${row(id)}[data-state="done"]`);
  assert.equal(await page.textContent(`${row(id)} .source`), text);
  await page.selectOption('#filter', '');
});

test('sign out ends the session', async () => {
  await page.click('#sign-out');
  await page.waitForSelector('#sign-in:not([hidden])');
  await page.reload();
  await page.waitForSelector('#sign-in:not([hidden])');
  assert.deepEqual(await context.cookies(origin), []);
});

test('the page raised no script error and broke none of its own policy', () => {
  assert.deepEqual(pageErrors.filter((e) => !e.includes('401')), []);
});
