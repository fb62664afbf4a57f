import { AgentAPI } from './bridge/shim';

// Sends the page's own uncaught errors to the native error log. A failed report is dropped
// (and never reported in turn), and a page that keeps failing sends only its first few.

const LIMIT = 20;
let sent = 0;

interface ErrorInfo {
  message: string;
  source: string;
  line: number;
  col: number;
  stack: string;
}

function report(info: ErrorInfo): void {
  if (sent >= LIMIT) return;
  sent++;
  try {
    AgentAPI.report_js_error(info).catch(() => {});
  } catch {
    // Even building the call may fail when the bridge is gone.
  }
}

export function installErrorReporting(): void {
  window.addEventListener('error', (event) => {
    const error = event.error as { stack?: unknown } | undefined;
    report({
      message: String(event.message || error || 'Script error'),
      source: event.filename || '',
      line: event.lineno || 0,
      col: event.colno || 0,
      stack: typeof error?.stack === 'string' ? error.stack : '',
    });
  });
  window.addEventListener('unhandledrejection', (event) => {
    const reason = event.reason as { message?: unknown; stack?: unknown } | undefined;
    report({
      message: `Unhandled rejection: ${typeof reason?.message === 'string' ? reason.message : String(reason)}`,
      source: '',
      line: 0,
      col: 0,
      stack: typeof reason?.stack === 'string' ? reason.stack : '',
    });
  });
}
