// The development transport: the loopback dev bridge serves this page and answers
// POST /invoke/NAME with the answer object; pushed events arrive as server-sent events on /events.
import { EventHub, settle, type Transport } from './transport';

export function httpTransport(base = ''): Transport {
  const hub = new EventHub();
  let source: EventSource | undefined;
  return {
    async call(name, args) {
      const response = await fetch(`${base}/invoke/${encodeURIComponent(name)}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(args),
      });
      return settle(await response.json());
    },
    listen(handler) {
      // One event stream, opened with the first listener and kept for the page's lifetime.
      if (!source && typeof EventSource !== 'undefined') {
        source = new EventSource(`${base}/events`);
        source.onmessage = (message) => hub.emit(JSON.parse(message.data));
      }
      return hub.add(handler);
    },
  };
}
