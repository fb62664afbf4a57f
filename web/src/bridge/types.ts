// What the two transports have in common.

export type BridgeStatus = 'connecting' | 'connected' | 'reconnecting' | 'denied';

export interface Transport {
  readonly kind: 'desktop' | 'browser';
  call(method: string, args: unknown[]): Promise<unknown>;
  // Starts delivering pushes; the desktop transport needs nothing for that.
  start(): void;
  // Browser mode only: the HTML of a report in the data folder's "reports" folder.
  fetchReport?(name: string): Promise<string>;
}

export type StatusListener = (status: BridgeStatus) => void;

// A push from the native side: the name of a global function and its optional argument.
export interface PushEvent {
  fn: string;
  arg?: unknown;
}
