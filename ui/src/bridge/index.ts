// The page's one door to the program. Components and page logic call `invoke` and the service
// modules beside this file; which transport carries the call is decided here once.
import { httpTransport } from './http';
import type { Transport } from './transport';
import { webkitHandler, webkitTransport } from './webkit';

export type { BridgeEvent, JsonValue, Transport } from './transport';

let current: Transport | undefined;

function defaultTransport(): Transport {
  const handler = webkitHandler();
  return handler ? webkitTransport(handler) : httpTransport();
}

export function transport(): Transport {
  current ??= defaultTransport();
  return current;
}

// Replaces the transport (unit tests install a stub).
export function setTransport(next: Transport | undefined): void {
  current = next;
}

// Calls a core command by name with one object of named arguments.
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return transport().call(command, args) as Promise<T>;
}
