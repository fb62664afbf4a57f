import { AgentAPI } from '../bridge/shim';
import { parseHistory, parsePayload, parseProgress, type HistoryRow, type Progress, type ScanPayload } from './model';

// What the page knows about scans: whether one runs (started here, from the tray or by the
// schedule), its progress, the last result of this session and the last failure. The four
// scan pushes drive it; while a scan runs get_scan_progress is polled every 300 ms.

export type ScanKind = 'full' | 'quick' | 'unknown';
export type Outcome = { kind: 'cancelled' } | { kind: 'error'; message: string } | null;

export interface ScanState {
  // A start request is on its way and no push has answered it yet.
  starting: boolean;
  running: boolean;
  kind: ScanKind;
  progress: Progress;
  startedAt: number;
  payload: ScanPayload | null;
  // What kind of scan gave the payload, when the page knows it.
  payloadKind: ScanKind;
  outcome: Outcome;
}

export type Change = 'state' | 'progress' | 'history';

const POLL_MS = 300;
// Polls that say "not scanning" before the page gives up waiting for the closing push
// (it may have been lost while the push stream reconnected).
const IDLE_POLLS_BEFORE_GIVING_UP = 4;

const EMPTY_PROGRESS: Progress = { scanning: false, pct: 0, done: 0, total: 0 };

const state: ScanState = {
  starting: false,
  running: false,
  kind: 'unknown',
  progress: { ...EMPTY_PROGRESS },
  startedAt: 0,
  payload: null,
  payloadKind: 'unknown',
  outcome: null,
};

const listeners = new Set<(change: Change) => void>();
let pushCount = 0;
let pollTimer: ReturnType<typeof setTimeout> | null = null;
let idlePolls = 0;
let pendingKind: ScanKind = 'unknown';

function emit(change: Change): void {
  for (const listener of listeners) listener(change);
}

export function onScanChange(listener: (change: Change) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function scanState(): Readonly<ScanState> {
  return state;
}

export function busy(): boolean {
  return state.running || state.starting;
}

function stopPolling(): void {
  if (pollTimer !== null) clearTimeout(pollTimer);
  pollTimer = null;
}

function schedulePoll(delay: number): void {
  stopPolling();
  pollTimer = setTimeout(() => void poll(), delay);
}

async function poll(): Promise<void> {
  pollTimer = null;
  if (!state.running) return;
  try {
    const progress = parseProgress(await AgentAPI.get_scan_progress());
    if (!state.running) return;
    state.progress = progress;
    if (progress.scanning) {
      idlePolls = 0;
    } else if (++idlePolls >= IDLE_POLLS_BEFORE_GIVING_UP) {
      // The scan is over but its push never came: take the outcome from the history.
      finish(null);
      void refreshHistory();
      return;
    }
    emit('progress');
  } catch {
    // A failed poll is retried with the next one.
  }
  if (state.running) schedulePoll(POLL_MS);
}

function begin(kind: ScanKind): void {
  state.starting = false;
  if (!state.running) {
    state.running = true;
    state.kind = kind;
    state.startedAt = Date.now();
    state.progress = { ...EMPTY_PROGRESS, scanning: true };
  } else if (state.kind === 'unknown') {
    state.kind = kind;
  }
  state.outcome = null;
  idlePolls = 0;
  // The first look at once, then every 300 ms.
  schedulePoll(0);
  emit('state');
}

function finish(outcome: Outcome): void {
  stopPolling();
  state.running = false;
  state.starting = false;
  state.kind = 'unknown';
  state.progress = { ...EMPTY_PROGRESS };
  if (outcome) state.outcome = outcome;
  emit('state');
}

export type StartResult = { ok: true } | { ok: false; reason: 'already' | 'failed'; message: string };

export async function startScan(quick: boolean): Promise<StartResult> {
  if (busy()) return { ok: false, reason: 'already', message: 'already scanning' };
  const seen = pushCount;
  pendingKind = quick ? 'quick' : 'full';
  state.starting = true;
  state.kind = pendingKind;
  state.outcome = null;
  emit('state');
  try {
    const answer = (await AgentAPI.start_scan(quick)) as { ok?: unknown; reason?: unknown } | null;
    if (answer && answer.ok === true) {
      // onScanStart may have come before the answer (or the whole scan may be over).
      if (pushCount === seen) begin(pendingKind);
      return { ok: true };
    }
    state.starting = false;
    state.kind = 'unknown';
    const reason = typeof answer?.reason === 'string' ? answer.reason : '';
    if (reason === 'already scanning') {
      // Another scan runs (tray, schedule): follow it.
      begin('unknown');
      return { ok: false, reason: 'already', message: reason };
    }
    emit('state');
    return { ok: false, reason: 'failed', message: reason };
  } catch (e) {
    state.starting = false;
    state.kind = 'unknown';
    emit('state');
    return { ok: false, reason: 'failed', message: e instanceof Error ? e.message : String(e) };
  }
}

export async function cancelScan(): Promise<void> {
  await AgentAPI.cancel_scan();
}

// ---- pushes ---------------------------------------------------------------------------

export function handleScanStart(): void {
  pushCount++;
  begin(state.starting ? pendingKind : 'unknown');
}

export function handleScanDone(payload: unknown): void {
  pushCount++;
  state.payload = parsePayload(payload);
  state.payloadKind = state.kind;
  state.outcome = null;
  finish(null);
  void refreshHistory();
}

export function handleScanCancelled(): void {
  pushCount++;
  finish({ kind: 'cancelled' });
  void refreshHistory();
}

export function handleScanError(message: string): void {
  pushCount++;
  finish({ kind: 'error', message });
  void refreshHistory();
}

// ---- history --------------------------------------------------------------------------

let history: HistoryRow[] | null = null;
let historyError: string | null = null;
let historyLoading = false;
let historyRequest = 0;

export function historyState(): { rows: HistoryRow[] | null; error: string | null; loading: boolean } {
  return { rows: history, error: historyError, loading: historyLoading };
}

export async function refreshHistory(): Promise<void> {
  const request = ++historyRequest;
  historyLoading = true;
  emit('history');
  try {
    const rows = parseHistory(await AgentAPI.get_history());
    if (request !== historyRequest) return;
    history = rows;
    historyError = null;
  } catch (e) {
    if (request !== historyRequest) return;
    historyError = e instanceof Error ? e.message : String(e);
  }
  historyLoading = false;
  emit('history');
}

export function ensureHistory(): void {
  if (history === null && !historyLoading && historyError === null) void refreshHistory();
}
