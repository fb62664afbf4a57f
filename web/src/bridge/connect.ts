import { createBrowserTransport } from './browser';
import { createDesktopTransport, desktopHandler } from './desktop';
import { forgetToken, takeTokenFromAddress } from './token';
import type { PushEvent, StatusListener, Transport } from './types';

// The transport code that the main page and the HUD page share; each page names its own
// channel (desktop window) and endpoints (browser mode).

export interface Endpoint {
  // WebKit script message handler of the desktop window.
  channel: string;
  // Browser mode: where calls are posted, and the push stream (null for none).
  callPath: string;
  eventsPath: string | null;
}

export interface Hooks {
  onPush(event: PushEvent): void;
  onStatus: StatusListener;
  onDenied(): void;
}

export function connect(endpoint: Endpoint, hooks: Hooks): Transport {
  const handler = desktopHandler(endpoint.channel);
  if (handler) return createDesktopTransport(handler);
  return createBrowserTransport({
    token: takeTokenFromAddress(),
    callPath: endpoint.callPath,
    eventsPath: endpoint.eventsPath,
    onPush: hooks.onPush,
    onStatus: hooks.onStatus,
    onDenied() {
      forgetToken();
      hooks.onDenied();
    },
  });
}

export type Facade = Record<string, (...args: unknown[]) => Promise<any>>;

// Any method name is a call: facade.name(...args) resolves to the method's JSON result and
// rejects with the native message when the call fails.
export function facade(transport: Transport): Facade {
  return new Proxy({} as Facade, {
    get(_target, name) {
      // Not a thenable, so that `await facade` and promise helpers leave it alone.
      if (typeof name !== 'string' || name === 'then') return undefined;
      return (...args: unknown[]) => transport.call(name, args);
    },
  });
}
