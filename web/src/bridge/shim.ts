import { AccessDenied, ReportMissing } from './browser';
import { connect, facade, type Facade } from './connect';
import type { BridgeStatus, PushEvent, StatusListener } from './types';

// The page's one way to reach the native side: AgentAPI.<method>(...args) returns a promise
// of the method's JSON result and rejects with the native message when the call fails.

export type AgentApi = Facade;

declare global {
  interface Window {
    AgentAPI: AgentApi;
  }
}

const PUSH_NAME = /^[A-Za-z_$][\w$]*$/;

let status: BridgeStatus = 'connecting';
const statusListeners = new Set<StatusListener>();
const deniedListeners = new Set<() => void>();

function setStatus(next: BridgeStatus): void {
  if (status === 'denied' || next === status) return;
  status = next;
  for (const listener of statusListeners) listener(next);
}

function deliver(event: PushEvent): void {
  if (!PUSH_NAME.test(event.fn)) return;
  const fn = (window as unknown as Record<string, unknown>)[event.fn];
  if (typeof fn !== 'function') return;
  try {
    if ('arg' in event) fn.call(window, event.arg);
    else fn.call(window);
  } catch (e) {
    // Reported like any other uncaught error of the page, without ending the stream.
    setTimeout(() => {
      throw e;
    });
  }
}

const transport = connect(
  { channel: 'tavro', callPath: '/api/call', eventsPath: '/api/events' },
  {
    onPush: deliver,
    onStatus: setStatus,
    onDenied() {
      for (const listener of deniedListeners) listener();
    },
  },
);

export const AgentAPI: AgentApi = facade(transport);

window.AgentAPI = AgentAPI;

export const bridge = {
  kind: transport.kind,
  get status(): BridgeStatus {
    return status;
  },
  onStatus(listener: StatusListener): void {
    statusListeners.add(listener);
  },
  onDenied(listener: () => void): void {
    deniedListeners.add(listener);
    if (status === 'denied') listener();
  },
  // Browser mode only; the desktop window loads reports itself.
  fetchReport(name: string): Promise<string> {
    if (!transport.fetchReport) return Promise.reject(new Error('Reports are opened by the window itself.'));
    return transport.fetchReport(name);
  },
  // Call once the page's push functions exist.
  start(): void {
    if (transport.kind === 'desktop') setStatus('connected');
    transport.start();
  },
};

export function isAccessDenied(error: unknown): boolean {
  return error instanceof AccessDenied;
}

export function isReportMissing(error: unknown): boolean {
  return error instanceof ReportMissing;
}
