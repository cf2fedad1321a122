// The application's transport: a WebKit script message handler. The page posts {id, name, args};
// the program answers later by calling window.__colvaneAnswer(id, answerText) and pushes events
// by calling window.__colvaneEvent(eventText), both texts being JSON.
import { PendingCalls } from './pendingCalls';
import { EventHub, type BridgeEvent, type Transport } from './transport';

interface MessageHandler {
  postMessage(message: unknown): unknown;
}

type AnswerReceiver = (id: string, answerText: string) => void;

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
    __colvaneAnswer?: AnswerReceiver;
    __colvaneEvent?: (event: string | BridgeEvent) => void;
  }
}

export const HANDLER_NAME = 'colvane';

export function webkitHandler(): MessageHandler | undefined {
  return window.webkit?.messageHandlers?.[HANDLER_NAME];
}

export function webkitTransport(handler: MessageHandler, target: Window = window): Transport {
  const hub = new EventHub();
  const pending = new PendingCalls();
  // Answers to ids that are not this transport's go on to whatever receiver was there before.
  const before = target.__colvaneAnswer;
  target.__colvaneAnswer = (id, answerText) => {
    if (!pending.answer(id, answerText)) before?.(id, answerText);
  };
  target.__colvaneEvent = (event) => hub.emit(typeof event === 'string' ? JSON.parse(event) : event);
  return {
    call(name, args) {
      const { id, answer } = pending.open();
      try {
        handler.postMessage({ id, name, args });
      } catch (error) {
        pending.fail(id, String(error));
      }
      return answer;
    },
    listen: (handler) => hub.add(handler),
  };
}
