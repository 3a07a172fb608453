// The queue: one page of links at a time, kept live by the service's
// events, with a row's actions on its buttons.
import { post, remove, get } from './api.js';
import { el, setText, bytesText, speedText, etaText } from './dom.js';

export const PAGE = 100;

const actions = {
  queued: ['pause', 'remove'],
  resolving: ['pause', 'remove'],
  downloading: ['pause', 'remove'],
  paused: ['resume', 'remove'],
  done: ['remove'],
  failed: ['retry', 'remove'],
};

export class QueueView {
  constructor(list, empty, info, buttons, onError) {
    this.list = list;
    this.empty = empty;
    this.info = info;
    this.buttons = buttons; // {first, previous, next}
    this.onError = onError;
    this.filter = '';
    this.after = 0; // the page starts after this id
    this.before = []; // where the pages before this one start
    this.next = null; // where the next page starts, null: this is the last
    this.rows = new Map(); // id: {element, parts}
    this.loads = 0; // pages asked for so far
    this.pending = null; // events that came while a page was on its way
    this.heard = new Map(); // id: events of that link so far
    list.addEventListener('click', (event) => this.clicked(event));
  }

  // The page and the events travel apart: an event that comes while the
  // page is on its way may be older or newer than the page. Played over the
  // page in the order they came, the rows end as the service has them (a
  // change the page already showed is followed by its own event later).
  async load() {
    const load = ++this.loads;
    this.pending ??= [];
    const query = new URLSearchParams({ limit: String(PAGE) });
    if (this.after) query.set('after', String(this.after));
    if (this.filter) query.set('state', this.filter);
    let page;
    try {
      page = await get(`/api/links?${query}`);
    } catch (error) {
      if (load === this.loads) this.replay();
      throw error;
    }
    if (load !== this.loads) return; // a later page is on its way
    this.rows.clear();
    this.list.replaceChildren(...page.links.map((link) => this.row(link)));
    this.next = page.next;
    this.replay();
  }

  replay() {
    const pending = this.pending ?? [];
    this.pending = null;
    if (pending.overflow) return this.load().catch(this.onError);
    for (const [id, link] of pending) (link ? this.apply(link) : this.drop(id));
    this.refresh();
  }

  // Too many events while a page came: the page is asked for again.
  hold(id, link) {
    if (this.pending.length >= 10000) this.pending.overflow = true;
    else this.pending.push([id, link]);
  }

  setFilter(state) {
    this.filter = state;
    this.after = 0;
    this.before = [];
    return this.load();
  }

  first() {
    this.after = 0;
    this.before = [];
    return this.load();
  }

  previous() {
    if (this.before.length === 0) return Promise.resolve();
    this.after = this.before.pop();
    return this.load();
  }

  nextPage() {
    if (this.next === null) return Promise.resolve();
    this.before.push(this.after);
    this.after = this.next;
    return this.load();
  }

  // An event: a link changed, or was added.
  changed(link) {
    this.heard.set(link.id, (this.heard.get(link.id) ?? 0) + 1);
    if (this.pending) return this.hold(link.id, link);
    if (this.apply(link)) this.refreshSoon();
  }

  removed(id) {
    this.heard.set(id, (this.heard.get(id) ?? 0) + 1);
    if (this.pending) return this.hold(id, null);
    if (this.drop(id)) this.refreshSoon();
  }

  // Events come in bursts of hundreds: the page's counts are redrawn once a
  // frame, not once an event.
  refreshSoon() {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.refresh();
    });
  }

  // The link shown where it falls in this page, if it does; whether the
  // page's rows changed.
  apply(link) {
    const shown = this.rows.get(link.id);
    const fits = !this.filter || link.state === this.filter;
    if (shown && !fits) return this.drop(link.id);
    if (shown) {
      this.fill(shown, link);
      return false;
    }
    if (fits && link.id > this.after && (this.next === null || link.id <= this.next)) {
      const row = this.row(link);
      const later = [...this.rows.keys()].filter((id) => id > link.id);
      const before = later.length ? this.rows.get(Math.min(...later)).element : null;
      this.list.insertBefore(row, before);
      if (this.rows.size > PAGE) {
        const last = Math.max(...this.rows.keys());
        this.drop(last);
        this.next = Math.max(...this.rows.keys());
      }
      return true;
    }
    return false;
  }

  drop(id) {
    if (!this.rows.has(id)) return false;
    this.rows.get(id).element.remove();
    this.rows.delete(id);
    return true;
  }

  refresh() {
    this.empty.hidden = this.rows.size > 0;
    const ids = [...this.rows.keys()];
    const page = this.before.length + 1;
    setText(this.info, ids.length ? `page ${page}, links ${Math.min(...ids)}–${Math.max(...ids)}` : `page ${page}`);
    this.buttons.first.disabled = this.before.length === 0;
    this.buttons.previous.disabled = this.before.length === 0;
    this.buttons.next.disabled = this.next === null;
  }

  row(link) {
    const parts = {
      name: el('span', { class: 'name' }),
      link: el('span', { class: 'source' }),
      plugin: el('span', { class: 'plugin-name' }),
      state: el('span', { class: 'state' }),
      bar: el('progress', { max: 1, value: 0 }),
      size: el('span', { class: 'size' }),
      speed: el('span', { class: 'speed' }),
      eta: el('span', { class: 'eta' }),
      message: el('p', { class: 'message' }),
      actions: el('span', { class: 'actions' }),
    };
    const element = el(
      'li',
      { class: 'link' },
      el('div', { class: 'title' }, parts.name, parts.state),
      parts.link,
      parts.bar,
      el('div', { class: 'facts' }, parts.plugin, parts.size, parts.speed, parts.eta),
      parts.message,
      parts.actions,
    );
    const shown = { element, parts, state: null };
    this.fill(shown, link);
    this.rows.set(link.id, shown);
    return element;
  }

  fill(shown, link) {
    const { element, parts } = shown;
    element.dataset.linkId = String(link.id);
    element.dataset.state = link.state;
    setText(parts.name, link.file || link.link);
    setText(parts.link, link.link);
    setText(parts.plugin, link.plugin || '');
    setText(parts.state, link.state);
    const bytes = link.bytes ?? 0;
    if (link.total > 0) {
      parts.bar.max = link.total;
      parts.bar.value = Math.min(bytes, link.total);
    } else if (link.state === 'done') {
      parts.bar.max = 1;
      parts.bar.value = 1;
    } else {
      parts.bar.max = 1;
      parts.bar.value = 0;
    }
    setText(parts.size, link.total > 0 ? `${bytesText(bytes)} of ${bytesText(link.total)}` : bytesText(link.bytes));
    const live = link.state === 'downloading';
    setText(parts.speed, live ? speedText(link.speed) : '');
    setText(parts.eta, live ? etaText(link.bytes, link.total, link.speed) : '');
    const failed = link.state === 'failed';
    setText(parts.message, failed ? [link.result, link.message].filter(Boolean).join(': ') : '');
    parts.message.hidden = !failed;
    if (shown.state !== link.state) {
      shown.state = link.state;
      parts.actions.replaceChildren(
        ...(actions[link.state] || ['remove']).map((action) =>
          el('button', { type: 'button', 'data-action': action }, action[0].toUpperCase() + action.slice(1)),
        ),
      );
    }
  }

  async clicked(event) {
    const button = event.target.closest('button[data-action]');
    if (!button) return;
    const element = button.closest('li[data-link-id]');
    const id = Number(element.dataset.linkId);
    const action = button.dataset.action;
    button.disabled = true;
    // The answer shows the link as the action left it; an event that came
    // meanwhile is newer, and then the answer is not shown over it.
    const heard = this.heard.get(id);
    try {
      if (action === 'remove') {
        await remove(`/api/links/${id}`);
        this.drop(id); // for good: no later event brings it back
      } else {
        const link = await post(`/api/links/${id}/${action}`);
        if (this.heard.get(id) === heard && !this.pending) this.apply(link);
      }
      this.refresh();
    } catch (error) {
      this.onError(error);
    } finally {
      button.disabled = false;
    }
  }
}
