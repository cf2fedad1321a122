// The application's transport: a WebKit script message handler that answers each message.
// The program replies with the answer's JSON text and pushes events by calling
// window.__colvaneEvent with one event object.
import { EventHub, settle, type BridgeEvent, type Transport } from './transport';

interface ReplyHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, ReplyHandler | undefined> };
    __colvaneEvent?: (event: BridgeEvent) => void;
  }
}

export const HANDLER_NAME = 'colvane';

export function webkitHandler(): ReplyHandler | undefined {
  return window.webkit?.messageHandlers?.[HANDLER_NAME];
}

export function webkitTransport(handler: ReplyHandler): Transport {
  const hub = new EventHub();
  window.__colvaneEvent = (event) => hub.emit(event);
  return {
    async call(name, args) {
      const reply = await handler.postMessage({ name, args });
      return settle(JSON.parse(String(reply)));
    },
    listen: (handler) => hub.add(handler),
  };
}
