// The desktop host's bridge as the page sees it (`window.vexmoor`, injected before the page runs).

/** A channel of the host: serialises as "__CHANNEL__:{id}" when passed as an argument. */
export interface HostChannel {
  readonly id: number;
  onmessage: (message: unknown, index: number) => void;
  /** Called once the native side let go, with the number of messages it sent. */
  onend: (count: number) => void;
  toJSON(): string;
}

export interface Host {
  /** Resolves with the command's JSON reply; rejects with its failure (for commands, the error text). */
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  Channel: new (onmessage?: (message: unknown, index: number) => void) => HostChannel;
}

declare global {
  interface Window {
    vexmoor?: Host;
  }
}

export function hasHost(): boolean {
  return typeof window !== 'undefined' && window.vexmoor !== undefined;
}

export function host(): Host {
  const bridge = window.vexmoor;
  if (!bridge) throw new Error('the desktop host is not available');
  return bridge;
}

export function invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  return host().invoke(cmd, args) as Promise<T>;
}
