import { AgentAPI } from '../bridge/shim';
import { parseHistory, parsePayload, parseProgress, reportAddress, scoreLabelOf, type HistoryRow, type Progress, type ScanPayload } from './model';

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
  // The newest completed scan of the history, for sections that show a result when this
  // session has none yet (the dashboard has its own card for it).
  restored: ScanPayload | null;
  // What kind of scan that was: its record says whether it searched for duplicates (records of
  // older versions do not).
  restoredKind: ScanKind;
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
  restored: null,
  restoredKind: 'unknown',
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
  if (!restoreTried) {
    restoreTried = true;
    void restoreLastScan();
  }
  return state;
}

// ---- the newest completed scan of the history, after a reload or a restart ----------

let restoreTried = false;

type Rec = Record<string, unknown>;
const rec = (v: unknown): Rec => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Rec) : {});
const arr = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

// A stored scan record (snake case) in the shape of the scan-done push, for the pages that show
// the last result.
export function payloadFromRecord(row: HistoryRow, record: unknown): ScanPayload {
  const r = rec(record);
  const disk = rec(r.disk);
  const score = typeof r.score === 'number' ? r.score : row.score;
  const label = scoreLabelOf(score);
  return parsePayload({
    scanId: row.id,
    at: r.generated_at ?? row.endTime,
    reportUri: row.reportPath ? reportAddress(row.reportPath) : '',
    reportPath: row.reportPath,
    score,
    scoreLabel: label?.en ?? '',
    scoreLabelJa: label?.ja ?? '',
    durationMs: row.durationMs,
    diskFreeGb: disk.free_gb,
    diskUsedGb: disk.used_gb,
    diskTotalGb: disk.total_gb,
    diskPctFree: disk.pct_free,
    diskFmtFree: disk.fmt_free,
    diskFmtUsed: disk.fmt_used,
    freeable: r.total_freeable_fmt,
    temp: r.total_temp_fmt,
    tempBytes: r.total_temp,
    dupes: r.total_dupes_fmt,
    dupeGroups: r.dupe_groups_count,
    startupTotal: arr(r.startup).length,
    startupPersonal: arr(r.personal_apps).length,
    startupIT: arr(r.it_apps).length,
    issues: r.issues,
    totalRamGb: r.total_ram_gb,
    tempItems: arr(r.temp_items).map((v) => {
      const t = rec(v);
      return { name: t.name_en, nameJa: t.name_ja, size: t.size, fmt: t.size_fmt, cat: t.category, path: t.path };
    }),
    processes: arr(r.processes),
    startupApps: arr(r.startup).map((v) => {
      const t = rec(v);
      return { name: t.name, cmd: t.command, it: t.it_managed === true };
    }),
    topDupes: arr(r.dupes).map((v) => {
      const g = rec(v);
      const files = arr(g.files).map(rec);
      return {
        name: files[0]?.name ?? '',
        count: g.count,
        saveable: g.saveable_fmt,
        saveableBytes: g.saveable_bytes,
        paths: files.map((f) => f.path),
      };
    }),
    // Records written before the findings were kept have none.
    issueDetails: r.issue_details,
  });
}

// This session's result, else the newest one of the history.
export function shownPayload(): ScanPayload | null {
  return scanState().payload ?? state.restored;
}

export async function restoreLastScan(): Promise<void> {
  try {
    const rows = parseHistory(await AgentAPI.get_history());
    const newest = rows.find((row) => row.status === 'completed');
    if (!newest || state.payload) return;
    const detail = rec(await AgentAPI.get_scan_detail(newest.id));
    const text = typeof detail.data_json === 'string' ? detail.data_json : '';
    if (!text || state.payload) return;
    const record = JSON.parse(text);
    state.restored = payloadFromRecord(newest, record);
    const searched = rec(record).dupes_searched;
    state.restoredKind = searched === true ? 'full' : searched === false ? 'quick' : 'unknown';
    emit('state');
  } catch {
    // No history to show: the pages keep their "no scan yet" state.
  }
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
