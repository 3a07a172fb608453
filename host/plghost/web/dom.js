// Building the page's elements. Every text from the service, a link, a
// server or a plug-in goes in as a text node, never as markup.

// el('li', {class: 'link', 'data-link-id': 3}, 'text', child, ...)
export function el(tag, attributes = {}, ...children) {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (value === null || value === undefined || value === false) continue;
    element.setAttribute(name, value === true ? '' : String(value));
  }
  for (const child of children) append(element, child);
  return element;
}

export function append(element, child) {
  if (child === null || child === undefined || child === false) return;
  element.append(child instanceof Node ? child : document.createTextNode(String(child)));
}

export function setText(element, text) {
  element.textContent = text ?? '';
}

const units = ['B', 'KiB', 'MiB', 'GiB', 'TiB'];

export function bytesText(n) {
  if (n === null || n === undefined) return '';
  let value = n;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return unit === 0 ? `${value} B` : `${value.toFixed(value < 100 ? 1 : 0)} ${units[unit]}`;
}

export function speedText(bytesPerSecond) {
  return bytesPerSecond > 0 ? `${bytesText(Math.round(bytesPerSecond))}/s` : '';
}

export function etaText(bytes, total, bytesPerSecond) {
  if (!(bytesPerSecond > 0) || !(total > 0) || bytes === null || bytes >= total) return '';
  let seconds = Math.ceil((total - bytes) / bytesPerSecond);
  const hours = Math.floor(seconds / 3600);
  seconds -= hours * 3600;
  const minutes = Math.floor(seconds / 60);
  seconds -= minutes * 60;
  const two = (n) => String(n).padStart(2, '0');
  return hours > 0 ? `${hours}:${two(minutes)}:${two(seconds)}` : `${minutes}:${two(seconds)}`;
}

// A time the service gives in seconds since 1970, in the reader's own zone.
export function timeText(seconds) {
  if (!seconds) return '';
  return new Date(seconds * 1000).toLocaleString(undefined, { dateStyle: 'short', timeStyle: 'medium' });
}
