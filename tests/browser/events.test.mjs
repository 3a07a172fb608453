// The page's reader of the service's event stream, without a browser: the
// stream is a fake fetch whose body comes in the chunks a test names.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { follow, parse } from '../../host/plghost/web/events.js';

test('one event block read as the stream format says', () => {
  const cases = [
    ['event: link\ndata: {"id":1}', { type: 'link', data: '{"id":1}' }],
    ['data: plain', { type: 'message', data: 'plain' }],
    ['event: link\ndata: one\ndata: two', { type: 'link', data: 'one\ntwo' }],
    ['event:removed\ndata:{"id":2}', { type: 'removed', data: '{"id":2}' }],
    ['event: link\ndata:  two spaces', { type: 'link', data: ' two spaces' }],
    ['data', { type: 'message', data: '' }],
    [': keep-alive', null],
    ['event: link', null],
    ['id: 7\nretry: 10\ndata: x', { type: 'message', data: 'x' }],
  ];
  for (const [block, want] of cases) assert.deepEqual(parse(block), want, JSON.stringify(block));
});

// A fetch that answers STATUS with a body of CHUNKS, then ends it; asked
// again (a reconnection), it never answers, and so holds nothing open.
function fakeFetch(status, chunks) {
  const calls = [];
  const fetch = async (url, options) => {
    calls.push([url, options.headers.Accept, options.credentials]);
    if (calls.length > 1) return new Promise(() => {});
    const encoder = new TextEncoder();
    const body = new ReadableStream({
      start(controller) {
        for (const chunk of chunks) controller.enqueue(encoder.encode(chunk));
        controller.close();
      },
    });
    return new Response(body, { status });
  };
  return { fetch, calls };
}

test('events split across chunks and bursts come out whole and in order', { timeout: 10000 }, async () => {
  const { fetch, calls } = fakeFetch(200, [
    ': keep-alive\n\nevent: link\nda',
    'ta: {"id":1}\n\nevent: removed\ndata: {"id":2}\n\nevent: link\ndata: {"id":3}\n',
    '\n',
    'event: link\ndata: {"id":4}\n\nevent: link\ndata: {"id":5', // cut off by the end: never heard
  ]);
  globalThis.fetch = fetch;
  const seen = [];
  let stop;
  await new Promise((resolve) => {
    stop = follow('/api/events', {
      opened: () => seen.push('opened'),
      heard: (type, data) => {
        seen.push(`${type} ${data}`);
        if (data === '{"id":4}') resolve();
      },
      refused: (status) => seen.push(`refused ${status}`),
    });
  });
  stop();
  assert.deepEqual(seen, ['opened', 'link {"id":1}', 'removed {"id":2}', 'link {"id":3}', 'link {"id":4}']);
  assert.deepEqual(calls, [['/api/events', 'text/event-stream', 'same-origin']]);
});

test('a refusal is told once, and the stream is not followed again', { timeout: 10000 }, async () => {
  const { fetch, calls } = fakeFetch(401, ['{"error":"sign in first"}']);
  globalThis.fetch = fetch;
  const seen = [];
  await new Promise((resolve) => {
    follow('/api/events', {
      opened: () => seen.push('opened'),
      heard: (type) => seen.push(type),
      refused: (status) => {
        seen.push(`refused ${status}`);
        resolve();
      },
    });
  });
  // Longer than the wait before a reconnection: nothing more comes.
  await new Promise((resolve) => setTimeout(resolve, 2500));
  assert.deepEqual(seen, ['refused 401']);
  assert.equal(calls.length, 1);
});
