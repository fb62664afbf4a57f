import type { Text } from '../ui/i18n';

// The shapes the diagnostics methods answer with, and what every diagnostics page shares.

export interface EventRecord {
  timestamp: string;
  level: number;
  level_name: string;
  level_label_en: string;
  level_label_ja: string;
  source: string;
  event_id: string;
  log: string;
  message: string;
  explanation_en: string;
  explanation_ja: string;
}

export interface CrashRecord {
  timestamp: string;
  source: string;
  level: number;
  level_label_en: string;
  level_label_ja: string;
  event_id: string;
  message: string;
  explanation_en: string;
  explanation_ja: string;
  kind?: string;
}

export interface SourceSummary {
  source: string;
  count: number;
  max_level: number;
  latest: string;
  explanation: Text;
}

export interface EventSummary {
  total: number;
  critical?: number;
  errors?: number;
  warnings?: number;
  by_source?: SourceSummary[];
}

export interface EventsAnswer {
  events: EventRecord[];
  summary: EventSummary;
  error?: string;
  hint?: string;
  hint_ja?: string;
}

export interface ActionObject {
  id: string;
  label: string;
  label_ja: string;
  description: string;
  description_ja: string;
  safety: 'read_only' | 'low_risk' | 'confirm';
  page?: string;
}

export interface LeftOutAction {
  id: string;
  label: string;
  label_ja: string;
  reason: string;
  reason_ja: string;
}

export interface IssueObject {
  id: string;
  category: string;
  severity: 'critical' | 'error' | 'warning' | string;
  confidence: number;
  title: string;
  title_ja: string;
  description: string;
  description_ja: string;
  causes: Text[];
  actions: ActionObject[];
  actions_left_out?: LeftOutAction[];
}

export interface TroubleshootAnswer {
  issues: IssueObject[];
  metrics: Record<string, unknown> | null;
  event_count: number;
}

export interface ActionLogEntry {
  timestamp: string;
  action: string;
  result: { ok: boolean; action?: string; note?: string; error?: string };
}

export const LEVELS: Record<number, { tone: string; text: Text }> = {
  1: { tone: 'danger', text: { en: 'Critical', ja: '重大' } },
  2: { tone: 'error', text: { en: 'Error', ja: 'エラー' } },
  3: { tone: 'warn', text: { en: 'Warning', ja: '警告' } },
};

export function levelTone(level: number): string {
  return LEVELS[level]?.tone ?? 'muted';
}

export function asArray<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}
