import { currentLang, type Text } from '../ui/i18n';

// The shapes the scan methods and pushes carry, read defensively: the page never trusts a
// field to be there or to have the right type, and shows "—" for what is missing.

export type Severity = 'error' | 'warning' | 'info';

export interface IssueDetail {
  en: string;
  ja: string;
  sev: Severity;
  page: string;
}

export interface TempItem {
  name: string;
  nameJa: string;
  size: number;
  fmt: string;
  cat: string;
  path: string;
}

export interface ProcessEntry {
  name: string;
  memMb: number;
}

export interface StartupApp {
  name: string;
  cmd: string;
  it: boolean;
}

export interface DupeGroup {
  name: string;
  count: number;
  saveable: string;
  saveableBytes: number;
  paths: string[];
}

export interface ScanPayload {
  scanId: string;
  at: string;
  reportUri: string;
  reportPath: string;
  score: number | null;
  scoreLabel: string;
  scoreLabelJa: string;
  durationMs: number | null;
  diskFreeGb: number | null;
  diskUsedGb: number | null;
  diskTotalGb: number | null;
  diskPctFree: number | null;
  diskFmtFree: string;
  diskFmtUsed: string;
  freeable: string;
  temp: string;
  tempBytes: number | null;
  dupes: string;
  dupeGroups: number | null;
  startupTotal: number | null;
  startupPersonal: number | null;
  startupIT: number | null;
  issues: number | null;
  totalRamGb: number | null;
  totalUsedMb: number | null;
  tempItems: TempItem[];
  processes: ProcessEntry[];
  startupApps: StartupApp[];
  topDupes: DupeGroup[];
  issueDetails: IssueDetail[];
}

export interface HistoryRow {
  id: string;
  startTime: string;
  endTime: string;
  durationMs: number | null;
  status: string;
  score: number | null;
  issues: number | null;
  summary: string;
  reportPath: string;
}

export interface Progress {
  scanning: boolean;
  pct: number;
  done: number;
  total: number;
}

type Obj = Record<string, unknown>;

const obj = (v: unknown): Obj => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Obj) : {});
const str = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

const SEVERITIES: readonly Severity[] = ['error', 'warning', 'info'];

export function parsePayload(value: unknown): ScanPayload {
  const p = obj(value);
  return {
    scanId: str(p.scanId),
    at: str(p.at),
    reportUri: str(p.reportUri),
    reportPath: str(p.reportPath),
    score: num(p.score),
    scoreLabel: str(p.scoreLabel),
    scoreLabelJa: str(p.scoreLabelJa),
    durationMs: num(p.durationMs),
    diskFreeGb: num(p.diskFreeGb),
    diskUsedGb: num(p.diskUsedGb),
    diskTotalGb: num(p.diskTotalGb),
    diskPctFree: num(p.diskPctFree),
    diskFmtFree: str(p.diskFmtFree),
    diskFmtUsed: str(p.diskFmtUsed),
    freeable: str(p.freeable),
    temp: str(p.temp),
    tempBytes: num(p.tempBytes),
    dupes: str(p.dupes),
    dupeGroups: num(p.dupeGroups),
    startupTotal: num(p.startupTotal),
    startupPersonal: num(p.startupPersonal),
    startupIT: num(p.startupIT),
    issues: num(p.issues),
    totalRamGb: num(p.totalRamGb),
    totalUsedMb: num(p.totalUsedMb),
    tempItems: list(p.tempItems).map((v) => {
      const t = obj(v);
      return {
        name: str(t.name),
        nameJa: str(t.nameJa),
        size: num(t.size) ?? 0,
        fmt: str(t.fmt),
        cat: str(t.cat),
        path: str(t.path),
      };
    }),
    processes: list(p.processes).map((v) => {
      const t = obj(v);
      return { name: str(t.name), memMb: num(t.mem_mb) ?? 0 };
    }),
    startupApps: list(p.startupApps).map((v) => {
      const t = obj(v);
      return { name: str(t.name), cmd: str(t.cmd), it: t.it === true };
    }),
    topDupes: list(p.topDupes).map((v) => {
      const t = obj(v);
      return {
        name: str(t.name),
        count: num(t.count) ?? 0,
        saveable: str(t.saveable),
        saveableBytes: num(t.saveableBytes) ?? 0,
        paths: list(t.paths).map(str).filter((s) => s !== ''),
      };
    }),
    issueDetails: list(p.issueDetails).flatMap((v) => {
      const t = obj(v);
      const sev = SEVERITIES.includes(t.sev as Severity) ? (t.sev as Severity) : 'info';
      const en = str(t.en);
      const ja = str(t.ja);
      return en || ja ? [{ en, ja: ja || en, sev, page: str(t.page) }] : [];
    }),
  };
}

export function parseHistory(value: unknown): HistoryRow[] {
  const rows = list(value).map((v) => {
    const r = obj(v);
    return {
      id: str(r.id),
      startTime: str(r.start_time),
      endTime: str(r.end_time),
      durationMs: num(r.duration_ms),
      status: str(r.status),
      score: num(r.score),
      issues: num(r.issues),
      summary: str(r.summary),
      reportPath: str(r.report_path),
    };
  });
  // Newest first; the native list already is, but the page does not rely on it.
  return rows.filter((r) => r.id !== '').sort((a, b) => (a.startTime < b.startTime ? 1 : a.startTime > b.startTime ? -1 : 0));
}

export function parseProgress(value: unknown): Progress {
  const p = obj(value);
  return {
    scanning: p.scanning === true,
    pct: Math.max(0, Math.min(100, num(p.pct) ?? 0)),
    done: num(p.done) ?? 0,
    total: num(p.total) ?? 0,
  };
}

// The key figures of a stored scan record (snake case, as the history keeps it).
export interface RecordFigures {
  generatedAt: string;
  score: number | null;
  issues: number | null;
  diskFree: string;
  diskUsed: string;
  diskTotalGb: number | null;
  diskPctFree: number | null;
  tempTotal: string;
  tempCount: number;
  dupesTotal: string;
  dupeGroups: number | null;
  // False for a quick scan, which leaves the duplicate search out; null for older records.
  dupesSearched: boolean | null;
  freeable: string;
  startupTotal: number;
  startupPersonal: number;
  startupIT: number;
  ramGb: number | null;
  topProcess: ProcessEntry | null;
}

export function parseRecord(dataJson: unknown): RecordFigures | null {
  if (typeof dataJson !== 'string' || dataJson.trim() === '') return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(dataJson);
  } catch {
    return null;
  }
  const r = obj(parsed);
  if (Object.keys(r).length === 0) return null;
  const disk = obj(r.disk);
  const first = obj(list(r.processes)[0]);
  return {
    generatedAt: str(r.generated_at),
    score: num(r.score),
    issues: num(r.issues),
    diskFree: str(disk.fmt_free),
    diskUsed: str(disk.fmt_used),
    diskTotalGb: num(disk.total_gb),
    diskPctFree: num(disk.pct_free),
    tempTotal: str(r.total_temp_fmt),
    tempCount: list(r.temp_items).length,
    dupesTotal: str(r.total_dupes_fmt),
    dupeGroups: num(r.dupe_groups_count) ?? list(r.dupes).length,
    dupesSearched: typeof r.dupes_searched === 'boolean' ? r.dupes_searched : null,
    freeable: str(r.total_freeable_fmt),
    startupTotal: list(r.startup).length,
    startupPersonal: list(r.personal_apps).length,
    startupIT: list(r.it_apps).length,
    ramGb: num(r.total_ram_gb),
    topProcess: Object.keys(first).length ? { name: str(first.name), memMb: num(first.mem_mb) ?? 0 } : null,
  };
}

// ---- formatting -----------------------------------------------------------------------

export const DASH = '—';

function locale(): string {
  return currentLang() === 'ja' ? 'ja-JP' : 'en-US';
}

export function fmtNumber(value: number | null, digits = 0): string {
  if (value === null) return DASH;
  return new Intl.NumberFormat(locale(), { maximumFractionDigits: digits, minimumFractionDigits: 0 }).format(value);
}

export function fmtDuration(ms: number | null): string {
  if (ms === null || ms < 0) return DASH;
  const ja = currentLang() === 'ja';
  if (ms < 1000) return ja ? `${Math.round(ms)} ミリ秒` : `${Math.round(ms)} ms`;
  const seconds = ms / 1000;
  if (seconds < 60) {
    const text = fmtNumber(seconds, seconds < 10 ? 1 : 0);
    return ja ? `${text} 秒` : `${text} s`;
  }
  const total = Math.round(seconds);
  const minutes = Math.floor(total / 60);
  const rest = total % 60;
  if (ja) return rest ? `${minutes} 分 ${rest} 秒` : `${minutes} 分`;
  return rest ? `${minutes} min ${rest} s` : `${minutes} min`;
}

// "YYYY-MM-DD HH:MM:SS" (or without seconds) shown without the seconds.
export function fmtTime(text: string): string {
  const m = /^(\d{4}-\d{2}-\d{2})[ T](\d{2}:\d{2})/.exec(text);
  return m ? `${m[1]} ${m[2]}` : text || DASH;
}

export type Tone = 'good' | 'fair' | 'poor' | 'none';

export function scoreTone(score: number | null): Tone {
  if (score === null) return 'none';
  if (score >= 80) return 'good';
  if (score >= 40) return 'fair';
  return 'poor';
}

// The label of a score, as the scan job words it; used where only the number is stored.
const LABELS: Array<[number, Text]> = [
  [100, { en: 'Excellent', ja: '優秀' }],
  [80, { en: 'Very Good', ja: 'とても良い' }],
  [60, { en: 'Good', ja: '良好' }],
  [40, { en: 'Fair', ja: '普通' }],
  [20, { en: 'Poor', ja: '悪い' }],
  [0, { en: 'Critical', ja: '危険' }],
];

export function scoreLabelOf(score: number | null): Text | null {
  if (score === null) return null;
  const key = Math.max(0, Math.min(100, Math.floor(score / 20) * 20));
  return LABELS.find(([k]) => k === key)?.[1] ?? null;
}

export function payloadLabel(p: ScanPayload): string {
  const label = currentLang() === 'ja' ? p.scoreLabelJa || p.scoreLabel : p.scoreLabel || p.scoreLabelJa;
  if (label) return label;
  const fallback = scoreLabelOf(p.score);
  return fallback ? fallback[currentLang()] : '';
}

// The "file:" address of a report on disk, in the same form as the payload's reportUri.
export function reportAddress(path: string): string {
  if (/^file:/i.test(path)) return path;
  const slashed = path.replace(/\\/g, '/');
  const absolute = /^[A-Za-z]:\//.test(slashed) ? `/${slashed}` : slashed;
  return `file://${encodeURI(absolute).replace(/#/g, '%23').replace(/\?/g, '%3F')}`;
}
