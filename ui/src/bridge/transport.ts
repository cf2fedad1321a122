// How the page reaches the program: one call shape for the core's commands and the platform
// services, and one stream of events pushed by the window (drag and drop).
//
// A call names a command ("parse_file") or a service operation ("dialog.open", "store.get") and
// carries one JSON object of named arguments. It resolves with the JSON answer, or rejects with
// the error text exactly as the program gave it.

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

// One answer on the wire, the same for every transport.
export type Answer = { ok: JsonValue } | { error: string };

// An event pushed by the program to the page.
export interface BridgeEvent {
  event: string;
  payload: JsonValue;
}

export interface Transport {
  call(name: string, args: Record<string, unknown>): Promise<unknown>;
  // Registers a handler for pushed events; the returned function cancels it.
  listen(handler: (event: BridgeEvent) => void): () => void;
}

// Turns one wire answer into the call's outcome.
export function settle(answer: unknown): unknown {
  if (answer !== null && typeof answer === 'object') {
    if ('ok' in answer) return (answer as { ok: unknown }).ok;
    if ('error' in answer) throw String((answer as { error: unknown }).error);
  }
  throw 'malformed answer from the bridge';
}

// Keeps the set of event handlers of one transport.
export class EventHub {
  private handlers = new Set<(event: BridgeEvent) => void>();

  add(handler: (event: BridgeEvent) => void): () => void {
    this.handlers.add(handler);
    return () => {
      this.handlers.delete(handler);
    };
  }

  emit(event: BridgeEvent): void {
    for (const handler of [...this.handlers]) handler(event);
  }

  get size(): number {
    return this.handlers.size;
  }
}
