// The service's page: sign-in, the queue, the accounts and the plug-ins,
// kept live by the service's event stream.
import { get, post, SignedOut } from './api.js';
import { el, setText, speedText } from './dom.js';
import { QueueView } from './queue.js';
import { follow as followEvents } from './events.js';
import { renderAccounts, renderPlugins } from './accounts.js';

const $ = (id) => document.getElementById(id);
const states = ['queued', 'resolving', 'downloading', 'paused', 'done', 'failed'];

let view = 'queue';
let unfollow = null; // stops following the event stream
let statusTimer = null;
let accountsTimer = null;

const queue = new QueueView(
  $('links-list'),
  $('queue-empty'),
  $('page-info'),
  { first: $('page-first'), previous: $('page-previous'), next: $('page-next') },
  failed,
);

function failed(error) {
  if (error instanceof SignedOut) return signedOut();
  setText($('status'), `Error: ${error.message}`);
}

function signedOut() {
  if (unfollow) unfollow();
  unfollow = null;
  for (const section of document.querySelectorAll('.view')) section.hidden = true;
  $('views').hidden = true;
  $('sign-out').hidden = true;
  $('sign-in').hidden = false;
  setText($('status'), '');
  setText($('sign-in-error'), '');
  $('token').focus();
}

async function signedIn() {
  $('sign-in').hidden = true;
  $('views').hidden = false;
  $('sign-out').hidden = false;
  follow();
  await show(view);
}

async function show(name) {
  view = name;
  for (const button of $('views').querySelectorAll('button'))
    button.setAttribute('aria-pressed', String(button.dataset.view === name));
  for (const section of document.querySelectorAll('.view')) section.hidden = section.id !== name;
  try {
    if (name === 'queue') await Promise.all([queue.load(), status()]);
    if (name === 'accounts') renderAccounts($('accounts-list'), await get('/api/accounts'));
    if (name === 'plugins') renderPlugins($('plugins-list'), await get('/api/plugins'));
  } catch (error) {
    failed(error);
  }
}

async function status() {
  const now = await get('/api/status');
  const counts = now.counts || {};
  for (const option of $('filter').options)
    option.textContent = option.value ? `${option.value} (${counts[option.value] || 0})` : 'all';
  const busy = states.filter((s) => counts[s]).map((s) => `${counts[s]} ${s}`);
  const speed = speedText(now.speed);
  setText($('status'), [busy.join(' · ') || 'nothing queued', speed].filter(Boolean).join(' — '));
}

// The counts follow the events, at most twice a second.
function statusSoon() {
  if (statusTimer) return;
  statusTimer = setTimeout(() => {
    statusTimer = null;
    status().catch(failed);
  }, 500);
}

// A link that ended may have moved an account on: the accounts shown are
// asked for again, at most once a second.
function accountsSoon() {
  if (accountsTimer || view !== 'accounts') return;
  accountsTimer = setTimeout(() => {
    accountsTimer = null;
    if (view === 'accounts') show('accounts');
  }, 1000);
}

// Events are kept here and handled a few milliseconds at a time, in the
// order they came, so that a burst of thousands never holds up the page.
const inbox = [];
let draining = false;

function heard(type, data) {
  inbox.push([type, data]);
  if (!draining) {
    draining = true;
    setTimeout(drain, 0);
  }
}

function drain() {
  const until = performance.now() + 8;
  let done = 0;
  while (done < inbox.length && performance.now() < until) {
    const [type, data] = inbox[done++];
    try {
      if (type === 'removed') {
        queue.removed(JSON.parse(data).id);
      } else if (type === 'link') {
        const link = JSON.parse(data);
        queue.changed(link);
        if (link.state === 'done' || link.state === 'failed') accountsSoon();
      }
    } catch (error) {
      failed(error); // one bad event, not a stalled page
    }
  }
  inbox.splice(0, done);
  if (done) statusSoon();
  draining = inbox.length > 0;
  if (draining) setTimeout(drain, 0);
}

// The event stream reconnects by itself, and every (re)open reloads what is
// shown, so nothing missed while away stays stale.
function follow() {
  if (unfollow) unfollow();
  const stop = followEvents('/api/events', {
    opened() {
      // What the page loads now is newer than anything left from before.
      inbox.length = 0;
      if (view === 'queue') queue.load().catch(failed);
      if (view === 'accounts') show('accounts');
      statusSoon();
    },
    heard,
    refused() {
      // Refused (signed out, or too many followers): look why (signed out
      // shows the sign-in), and follow again a little later.
      if (unfollow !== stop) return;
      unfollow = null;
      setTimeout(() => get('/api/status').then(() => unfollow || follow(), failed), 3000);
    },
  });
  unfollow = stop;
}

$('sign-in-form').addEventListener('submit', async (event) => {
  event.preventDefault();
  const field = $('token');
  try {
    await post('/api/login', { token: field.value });
    field.value = '';
    setText($('sign-in-error'), '');
    await signedIn();
  } catch (error) {
    setText($('sign-in-error'), error.status === 401 ? 'Wrong token.' : `Cannot sign in: ${error.message}`);
    field.select();
  }
});

$('sign-out').addEventListener('click', async () => {
  try {
    await post('/api/logout');
  } catch {
    // signed out either way
  }
  signedOut();
});

$('views').addEventListener('click', (event) => {
  const button = event.target.closest('button[data-view]');
  if (button) show(button.dataset.view);
});

$('filter').addEventListener('change', () => queue.setFilter($('filter').value).catch(failed));
$('page-first').addEventListener('click', () => queue.first().catch(failed));
$('page-previous').addEventListener('click', () => queue.previous().catch(failed));
$('page-next').addEventListener('click', () => queue.nextPage().catch(failed));

$('add-form').addEventListener('submit', async (event) => {
  event.preventDefault();
  const links = $('links').value.split(/\r?\n/).map((line) => line.trim()).filter(Boolean);
  const folder = $('folder').value.trim();
  const result = $('add-result');
  if (!links.length) return;
  try {
    const answer = await post('/api/links', folder ? { links, folder } : { links });
    const rejected = answer.rejected.map((r) =>
      el('li', { class: 'rejected' }, el('span', { class: 'source' }, r.link), el('span', { class: 'reason' }, r.reason)),
    );
    result.replaceChildren(
      el('p', {}, `${answer.added.length} added${rejected.length ? `, ${rejected.length} rejected:` : ''}`),
      rejected.length ? el('ul', { class: 'rejected-list' }, ...rejected) : '',
    );
    // What was rejected stays in the box to be mended; what was taken goes.
    $('links').value = answer.rejected.map((r) => r.link).join('\n');
    // The events show the new rows too; this covers a stream being reconnected.
    if (answer.added.length) await queue.load();
    statusSoon();
  } catch (error) {
    if (error instanceof SignedOut) return signedOut();
    result.replaceChildren(el('p', { class: 'error' }, `Not added: ${error.message}`));
  }
});

get('/api/status').then(signedIn, (error) => (error instanceof SignedOut ? signedOut() : failed(error)));
