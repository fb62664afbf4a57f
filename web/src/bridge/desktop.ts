import type { Transport } from './types';

// Inside a desktop window: calls go out through the WebKit script message handler of the
// window's channel ("tavro" for the main window, "tavro_hud" for the HUD) and the native side
// answers each one by evaluating window.__tavro.reply(id, ok, value).

interface MessageHandler {
  postMessage(message: string): void;
}

interface Pending {
  resolve(value: unknown): void;
  reject(error: Error): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
    __tavro?: { reply(id: number, ok: boolean, value: unknown): void };
  }
}

export function desktopHandler(channel: string): MessageHandler | null {
  return window.webkit?.messageHandlers?.[channel] ?? null;
}

export function createDesktopTransport(handler: MessageHandler): Transport {
  const pending = new Map<number, Pending>();
  let nextId = 1;

  window.__tavro = {
    reply(id, ok, value) {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      if (ok) call.resolve(value);
      else call.reject(new Error(typeof value === 'string' ? value : JSON.stringify(value)));
    },
  };

  return {
    kind: 'desktop',
    start() {},
    call(method, args) {
      return new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        try {
          handler.postMessage(JSON.stringify({ id, method, args }));
        } catch (e) {
          pending.delete(id);
          reject(e instanceof Error ? e : new Error(String(e)));
        }
      });
    },
  };
}
