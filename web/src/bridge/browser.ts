import { SseParser } from './sse';
import type { PushEvent, StatusListener, Transport } from './types';

// Browser mode: calls are POSTs to the loopback server that printed our address, pushes come
// as a Server-Sent Events stream. fetch is used for the stream because EventSource cannot
// send the token header.

const FIRST_RETRY_MS = 1000;
const LAST_RETRY_MS = 10000;

export class ReportMissing extends Error {
  constructor(name: string) {
    super(`The report ${name} is no longer there.`);
    this.name = 'ReportMissing';
  }
}

export class AccessDenied extends Error {
  constructor() {
    super('This page needs the address Tavro printed when it started.');
    this.name = 'AccessDenied';
  }
}

interface Options {
  token: string | null;
  // Where calls are posted, and where the push stream is read (null: the page takes no pushes).
  callPath: string;
  eventsPath: string | null;
  onPush(event: PushEvent): void;
  onStatus: StatusListener;
  onDenied(): void;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export function createBrowserTransport(options: Options): Transport {
  const { token } = options;
  let denied = token === null;
  let announced = false;

  const deny = () => {
    denied = true;
    if (announced) return;
    announced = true;
    options.onStatus('denied');
    options.onDenied();
  };

  async function call(method: string, args: unknown[]): Promise<unknown> {
    if (denied || token === null) {
      deny();
      throw new AccessDenied();
    }
    let response: Response;
    try {
      response = await fetch(options.callPath, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Tavro-Token': token },
        body: JSON.stringify({ method, args }),
        cache: 'no-store',
      });
    } catch {
      throw new Error('Tavro is not reachable. Is it still running?');
    }
    if (response.status === 403) {
      deny();
      throw new AccessDenied();
    }
    let body: { ok?: unknown; value?: unknown; error?: unknown };
    try {
      body = await response.json();
    } catch {
      throw new Error(`Unexpected answer from Tavro (HTTP ${response.status}).`);
    }
    if (body.ok === true) return body.value;
    throw new Error(typeof body.error === 'string' ? body.error : `Call failed (HTTP ${response.status}).`);
  }

  async function listen(path: string): Promise<void> {
    let delay = FIRST_RETRY_MS;
    while (!denied && token !== null) {
      try {
        const response = await fetch(path, {
          headers: { 'X-Tavro-Token': token, Accept: 'text/event-stream' },
          cache: 'no-store',
        });
        if (response.status === 403) {
          deny();
          return;
        }
        if (response.ok && response.body) {
          options.onStatus('connected');
          delay = FIRST_RETRY_MS;
          const parser = new SseParser(options.onPush);
          const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
          for (;;) {
            const { done, value } = await reader.read();
            if (done) break;
            parser.feed(value);
          }
        }
      } catch {
        // The stream broke or the server is gone: retry below.
      }
      if (denied) return;
      options.onStatus('reconnecting');
      await sleep(delay);
      delay = Math.min(delay * 2, LAST_RETRY_MS);
    }
  }

  async function fetchReport(name: string): Promise<string> {
    if (denied || token === null) {
      deny();
      throw new AccessDenied();
    }
    let response: Response;
    try {
      response = await fetch(`/api/report?name=${encodeURIComponent(name)}`, {
        headers: { 'X-Tavro-Token': token, Accept: 'text/html' },
        cache: 'no-store',
      });
    } catch {
      throw new Error('Tavro is not reachable. Is it still running?');
    }
    if (response.status === 403) {
      deny();
      throw new AccessDenied();
    }
    if (response.status === 404) throw new ReportMissing(name);
    if (!response.ok) throw new Error(`The report could not be read (HTTP ${response.status}).`);
    return response.text();
  }

  return {
    kind: 'browser',
    call,
    fetchReport,
    start() {
      if (token === null) {
        deny();
        return;
      }
      if (options.eventsPath === null) {
        options.onStatus('connected');
        return;
      }
      options.onStatus('connecting');
      void listen(options.eventsPath);
    },
  };
}
