// The service's event stream, read through fetch rather than EventSource.
// EventSource hands a burst of thousands of events to the page as thousands
// of dispatches in one task, and the page stops answering for its length;
// read here, a burst is a few chunks the page splits itself. Like
// EventSource, it reconnects on its own when the stream ends or breaks.

const RECONNECT_MS = 2000;
const MAX_EVENT = 1 << 20; // an event never grows past this: the stream is dropped

// Calls opened() on every (re)connection, heard(type, data) for each event
// in order, and refused(status) when the service says no (and stops then).
// Returns the function that stops following.
export function follow(url, { opened, heard, refused }) {
  let stopped = false;
  let controller = null;

  async function read() {
    controller = new AbortController();
    const response = await fetch(url, {
      credentials: 'same-origin',
      cache: 'no-store',
      headers: { Accept: 'text/event-stream' },
      signal: controller.signal,
    });
    if (stopped) return;
    if (!response.ok) {
      stopped = true;
      refused(response.status);
      return;
    }
    opened();
    const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
    let buffer = '';
    for (;;) {
      const { value, done } = await reader.read();
      if (done || stopped) return;
      buffer += value;
      let start = 0;
      for (let end; (end = buffer.indexOf('\n\n', start)) >= 0; start = end + 2) {
        const event = parse(buffer.slice(start, end));
        if (event) heard(event.type, event.data);
        if (stopped) return;
      }
      buffer = buffer.slice(start);
      if (buffer.length > MAX_EVENT) return;
    }
  }

  (async () => {
    while (!stopped) {
      try {
        await read();
      } catch {
        // the stream broke, or it was stopped: follow again below, or not
      }
      if (controller) controller.abort();
      if (!stopped) await new Promise((resolve) => setTimeout(resolve, RECONNECT_MS));
    }
  })();

  return () => {
    stopped = true;
    if (controller) controller.abort();
  };
}

// One event's lines: "event: TYPE", "data: TEXT" (several are joined by a
// line feed), ": comment". An event without data is none.
export function parse(block) {
  let type = 'message';
  const data = [];
  for (const line of block.split('\n')) {
    if (line.startsWith(':')) continue;
    const colon = line.indexOf(':');
    const field = colon < 0 ? line : line.slice(0, colon);
    let value = colon < 0 ? '' : line.slice(colon + 1);
    if (value.startsWith(' ')) value = value.slice(1);
    if (field === 'event') type = value;
    else if (field === 'data') data.push(value);
  }
  return data.length ? { type, data: data.join('\n') } : null;
}
