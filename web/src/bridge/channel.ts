import { host, type HostChannel } from './host';

/**
 * A host channel whose messages reach `handler` strictly in number order: a message that arrives
 * early is held until the ones before it are delivered. `done` settles once the end notice has
 * come and every message before it was delivered, whichever of the two came last.
 */
export interface OrderedChannel {
  channel: HostChannel;
  done: Promise<void>;
}

export function orderedChannel<T>(handler: (message: T) => void): OrderedChannel {
  const held = new Map<number, unknown>();
  let next = 0;
  let end: number | null = null;
  let release!: () => void;
  const done = new Promise<void>((resolve) => (release = resolve));

  const drain = () => {
    while (held.has(next)) {
      const message = held.get(next);
      held.delete(next);
      next += 1;
      handler(message as T);
    }
    if (end !== null && next >= end) release();
  };

  const channel = new (host().Channel)();
  channel.onmessage = (message, index) => {
    if (index < next || held.has(index)) return;
    held.set(index, message);
    drain();
  };
  channel.onend = (count) => {
    end = count;
    drain();
  };
  return { channel, done };
}
