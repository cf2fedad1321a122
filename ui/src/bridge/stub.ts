// A transport for unit tests: answers from a table of handlers and records every call.
import { EventHub, type BridgeEvent, type Transport } from './transport';

export type StubHandler = (args: Record<string, unknown>) => unknown;

export class StubTransport implements Transport {
  readonly calls: { name: string; args: Record<string, unknown> }[] = [];
  private hub = new EventHub();

  constructor(private handlers: Record<string, StubHandler> = {}) {}

  on(name: string, handler: StubHandler): this {
    this.handlers[name] = handler;
    return this;
  }

  async call(name: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ name, args });
    const handler = this.handlers[name];
    if (!handler) throw `unknown command \`${name}\``;
    return handler(args);
  }

  listen(handler: (event: BridgeEvent) => void): () => void {
    return this.hub.add(handler);
  }

  emit(event: BridgeEvent): void {
    this.hub.emit(event);
  }

  get listenerCount(): number {
    return this.hub.size;
  }

  names(): string[] {
    return this.calls.map((call) => call.name);
  }
}
