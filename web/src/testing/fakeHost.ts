// An in-memory desktop host for tests: a table of command handlers, a log of every call, and the
// channels the page created. A reply settles in a microtask, or on a timer when a delay is given,
// so tests drive it with fake timers as well as real ones.
import type { Host, HostChannel } from '../bridge/host';

export type Handler = (args: Record<string, unknown>) => unknown;

export interface Call {
  cmd: string;
  /** The arguments as they cross the bridge (JSON; a channel is its "__CHANNEL__:{id}" text). */
  args: Record<string, unknown>;
}

interface Entry {
  handler: Handler;
  delay: number;
}

/** Thrown by a handler (or given to `fail`), a value becomes the call's rejection as it is. */
export class FakeHost implements Host {
  readonly calls: Call[] = [];
  readonly channels = new Map<number, HostChannel>();
  private readonly table = new Map<string, Entry>();
  private nextChannel = 1;

  readonly Channel: Host['Channel'];

  constructor() {
    const channels = this.channels;
    const next = () => this.nextChannel++;
    this.Channel = class implements HostChannel {
      readonly id = next();
      onend: (count: number) => void = () => {};
      constructor(public onmessage: (message: unknown, index: number) => void = () => {}) {
        channels.set(this.id, this);
      }
      toJSON() {
        return `__CHANNEL__:${this.id}`;
      }
    };
  }

  /** Answers `cmd` by `handler` (its value, or its throw / rejection), `delay` ms after the call. */
  on(cmd: string, handler: Handler, delay = 0): this {
    this.table.set(cmd, { handler, delay });
    return this;
  }

  reply(cmd: string, value: unknown, delay = 0): this {
    return this.on(cmd, () => structuredClone(value), delay);
  }

  fail(cmd: string, failure: unknown, delay = 0): this {
    return this.on(
      cmd,
      () => {
        throw failure;
      },
      delay,
    );
  }

  /** Holds every later call of `cmd` until the test settles it. */
  hold(cmd: string): Held {
    const held = new Held();
    this.on(cmd, () => held.wait());
    return held;
  }

  invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    const wire = JSON.parse(JSON.stringify(args)) as Record<string, unknown>;
    this.calls.push({ cmd, args: wire });
    const entry = this.table.get(cmd);
    return new Promise((resolve, reject) => {
      const answer = () => {
        if (!entry) return reject(`Command ${cmd} not found`);
        try {
          Promise.resolve(entry.handler(wire)).then(resolve, reject);
        } catch (failure) {
          reject(failure);
        }
      };
      if (entry?.delay) setTimeout(answer, entry.delay);
      else queueMicrotask(answer);
    });
  }

  /** The calls of one command, in order. */
  callsOf(cmd: string): Call[] {
    return this.calls.filter((call) => call.cmd === cmd);
  }

  count(cmd: string): number {
    return this.callsOf(cmd).length;
  }

  /** The channel passed as `key` (default `onEvent`) to the latest call of `cmd`. */
  channelOf(cmd: string, key = 'onEvent'): FakeChannelEnd {
    const call = this.callsOf(cmd).at(-1);
    const ref = call?.args[key];
    const id = typeof ref === 'string' ? Number(ref.replace('__CHANNEL__:', '')) : NaN;
    const channel = this.channels.get(id);
    if (!channel) throw new Error(`no channel passed to ${cmd}`);
    return new FakeChannelEnd(channel);
  }
}

/** The native end of a channel: sends numbered messages and the end notice. */
export class FakeChannelEnd {
  private sent = 0;
  constructor(readonly channel: HostChannel) {}

  send(message: unknown, index = this.sent): this {
    this.sent = Math.max(this.sent, index + 1);
    this.channel.onmessage(structuredClone(message), index);
    return this;
  }

  end(count = this.sent): this {
    this.channel.onend(count);
    return this;
  }
}

/** Calls held until the test resolves or rejects them (all waiting calls at once). */
export class Held {
  private waiting: { resolve: (value: unknown) => void; reject: (failure: unknown) => void }[] = [];

  wait(): Promise<unknown> {
    return new Promise((resolve, reject) => this.waiting.push({ resolve, reject }));
  }

  get pending(): number {
    return this.waiting.length;
  }

  resolve(value: unknown = null): void {
    for (const call of this.waiting.splice(0)) call.resolve(value);
  }

  reject(failure: unknown): void {
    for (const call of this.waiting.splice(0)) call.reject(failure);
  }
}

/** Puts `host` where the page looks for the bridge; returns it. */
export function installFakeHost(host = new FakeHost()): FakeHost {
  Object.defineProperty(window, 'vexmoor', { value: host, configurable: true, writable: true });
  return host;
}

export function removeFakeHost(): void {
  delete (window as { vexmoor?: Host }).vexmoor;
}
