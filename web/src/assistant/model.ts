// The assistant's replies as the page keeps them, read defensively from whatever JSON the
// native side sent.

export const REPLY_TYPES = ['error', 'info', 'data', 'text', 'action', 'help', 'thinking', 'plan', 'file_results'] as const;
export type ReplyType = (typeof REPLY_TYPES)[number];

export interface FileItem {
  path: string;
  name: string;
  kind: 'file' | 'folder';
  sizeKb: number | null;
  mtime: string | null;
}

export interface PlanStep {
  idx: number;
  text: string;
  status: string;
  // A text, or a reply object of its own.
  result: string | Reply | null;
}

// A question that waits for the user: the page asks with two buttons and sends the token back
// only on confirm. Only the actions named here are ever called.
export const CONFIRM_ACTIONS = ['empty_recycle_bin'] as const;
export type ConfirmAction = (typeof CONFIRM_ACTIONS)[number];
export interface Confirm {
  action: ConfirmAction;
  token: string;
}

export interface Reply {
  type: ReplyType | string;
  content: string;
  action: string;
  page: string;
  extra: unknown;
  items: FileItem[];
  planId: string;
  steps: PlanStep[];
  confirm: Confirm | null;
}

const obj = (v: unknown): Record<string, unknown> =>
  v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
const str = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

function baseName(path: string): string {
  const parts = path.split(/[\\/]/).filter(Boolean);
  return parts.length ? parts[parts.length - 1] : path;
}

// A modification time given as seconds since 1970 becomes a local "2026-01-31 08:15"; a
// text is shown as it is.
function formatTime(value: unknown): string | null {
  const seconds = typeof value === 'number' ? value : typeof value === 'string' && /^\d+(\.\d+)?$/.test(value) ? Number(value) : NaN;
  if (Number.isFinite(seconds)) {
    const d = new Date(seconds * 1000);
    const p = (n: number) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}`;
  }
  return typeof value === 'string' && value ? value : null;
}

export function readItem(value: unknown): FileItem | null {
  const o = obj(value);
  const path = str(o.path);
  const name = str(o.name) || baseName(path);
  if (!path && !name) return null;
  const mtime = o.mtime;
  return {
    path,
    name,
    kind: o.kind === 'folder' ? 'folder' : 'file',
    sizeKb: num(o.size_kb),
    mtime: formatTime(mtime),
  };
}

export function readStep(value: unknown, fallbackIdx: number): PlanStep {
  const o = obj(value);
  return {
    idx: num(o.idx) ?? fallbackIdx,
    text: str(o.text),
    status: str(o.status) || 'pending',
    result: readResult(o.result),
  };
}

export function readResult(value: unknown): string | Reply | null {
  if (typeof value === 'string') return value === '' ? null : value;
  if (value && typeof value === 'object' && !Array.isArray(value)) return readReply(value);
  return null;
}

function readConfirm(value: unknown): Confirm | null {
  const o = obj(value);
  const action = CONFIRM_ACTIONS.find((a) => a === o.action);
  const token = str(o.token);
  return action && token ? { action, token } : null;
}

export function readReply(value: unknown): Reply {
  const o = obj(value);
  const items = Array.isArray(o.items) ? o.items.map(readItem).filter((i): i is FileItem => i !== null) : [];
  const steps = Array.isArray(o.steps) ? o.steps.map((s, i) => readStep(s, i)) : [];
  return {
    type: str(o.type) || 'info',
    content: typeof value === 'string' ? value : str(o.content),
    action: str(o.action),
    page: str(o.page),
    extra: o.extra,
    items,
    planId: str(o.plan_id),
    steps,
    confirm: readConfirm(o.confirm),
  };
}

// Final states of a plan step; a plan is over once every step has one.
export const FINAL_STATUSES = new Set(['done', 'failed', 'skipped']);

// The ordinal phrase the dispatcher's follow-up understands: "open the 1st", "open the 12th".
export function ordinalMessage(n: number): string {
  const tens = n % 100;
  const suffix = tens >= 11 && tens <= 13 ? 'th' : n % 10 === 1 ? 'st' : n % 10 === 2 ? 'nd' : n % 10 === 3 ? 'rd' : 'th';
  return `open the ${n}${suffix}`;
}

// Replies after which the dispatcher's "last list" is a single opened item, not the list on
// screen: a direct open of one search match, or a random pick.
export function replacesLastList(reply: Reply): boolean {
  if (reply.type === 'file_results') return true;
  if (reply.type !== 'info') return false;
  return /^Opened \*\*/.test(reply.content) || /\(randomly selected from \d+ match/.test(reply.content);
}

export function formatSize(kb: number): string {
  if (kb < 1024) return `${kb < 10 ? kb.toFixed(1).replace(/\.0$/, '') : Math.round(kb)} KB`;
  const mb = kb / 1024;
  if (mb < 1024) return `${mb < 10 ? mb.toFixed(1) : Math.round(mb)} MB`;
  return `${(mb / 1024).toFixed(1)} GB`;
}
