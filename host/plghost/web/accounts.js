// The plug-ins' accounts (secrets masked by the service) and the plug-ins.
import { el, timeText } from './dom.js';

const results = { direct: 'ok', 'not found': 'file not found', deleted: 'file deleted' };

function entryText(entry) {
  if (!entry.result) return 'not used yet';
  const result = entry.refused ? 'refused' : results[entry.result] || entry.result;
  const message = entry.message ? ` (${entry.message})` : '';
  return `${result}${message} at ${timeText(entry.time)}`;
}

export function renderAccounts(container, views) {
  container.replaceChildren(
    ...views.map((view) => {
      const trouble = { missing: 'no such file', unreadable: 'cannot be read' }[view.status];
      const entries = view.entries.map((entry) =>
        el(
          'li',
          {
            class: 'entry',
            'data-entry': entry.line,
            'data-next': entry.line === view.next ? 'true' : 'false',
            'data-resting': entry.resting_until ? 'true' : 'false',
          },
          el('span', { class: 'marker', 'aria-label': entry.line === view.next ? 'next' : null }, entry.line === view.next ? '▶' : ''),
          el('span', { class: 'line' }, `line ${entry.file_line}`),
          el('span', { class: 'account' }, entry.account),
          el('span', { class: 'used' }, entryText(entry)),
          entry.resting_until ? el('span', { class: 'rest' }, `resting until ${timeText(entry.resting_until)}`) : null,
        ),
      );
      return el(
        'article',
        { class: 'plugin-accounts', 'data-plugin': view.plugin },
        el('h3', {}, view.plugin, ' ', el('span', { class: 'hint' }, view.file)),
        trouble ? el('p', { class: 'error' }, trouble) : null,
        entries.length ? el('ol', { class: 'entries' }, ...entries) : trouble ? null : el('p', { class: 'hint' }, 'no entries'),
      );
    }),
  );
}

export function renderPlugins(container, plugins) {
  container.replaceChildren(
    ...plugins.map((plugin) =>
      el(
        'article',
        { class: 'plugin', 'data-plugin': plugin.name },
        el('h3', {}, plugin.name, ' ', el('span', { class: 'hint' }, plugin.version)),
        el('p', { class: 'hosts' }, plugin.hosts.join(', ')),
        plugin.about ? el('p', { class: 'about' }, plugin.about) : null,
      ),
    ),
  );
}
