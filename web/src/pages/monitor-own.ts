import { fmtNumber } from '../scan/model';
import { h, type Child } from '../ui/dom';
import { fmt, tr, type Text } from '../ui/i18n';
import { icon } from '../ui/icons';
import { cardHeader } from './scan-common';

// What Tavro itself uses (get_own_usage): its own process and those it started (the web
// processes of its windows), so that the user can see what the monitor and its HUD cost.

const T = {
  title: { en: 'What Tavro uses', ja: 'Tavro 自身の使用量' },
  note: {
    en: 'Tavro and the processes it started, measured between two refreshes.',
    ja: 'Tavro と Tavro が起動したプロセス（2 回の更新の間の値）。',
  },
  cpu: { en: 'CPU', ja: 'CPU' },
  cpuValue: { en: '{n}% of one core', ja: '1 コアの {n}%' },
  mem: { en: 'Memory', ja: 'メモリ' },
  mb: { en: '{n} MB', ja: '{n} MB' },
  process: { en: 'Process', ja: 'プロセス' },
  failed: { en: 'Tavro’s own figures could not be read', ja: 'Tavro 自身の値を読み込めませんでした' },
  waiting: { en: 'Measuring…', ja: '測定中…' },
} satisfies Record<string, Text>;

export interface OwnProcess {
  pid: number;
  name: string;
  cpu_pct: number;
  mem_mb: number;
}

export interface OwnUsage {
  cpu_pct: number;
  mem_mb: number;
  processes: OwnProcess[];
}

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

// The answer of get_own_usage, or the reason it gave none.
export function readOwnUsage(value: unknown): OwnUsage | { error: string } {
  const v = (value ?? {}) as Record<string, unknown>;
  if (v.ok !== true) return { error: typeof v.error === 'string' ? v.error : 'no answer' };
  const list = Array.isArray(v.processes) ? v.processes : [];
  return {
    cpu_pct: num(v.cpu_pct),
    mem_mb: num(v.mem_mb),
    processes: list
      .filter((p): p is Record<string, unknown> => !!p && typeof p === 'object')
      .map((p) => ({ pid: num(p.pid), name: typeof p.name === 'string' ? p.name : '?', cpu_pct: num(p.cpu_pct), mem_mb: num(p.mem_mb) })),
  };
}

const cpuText = (pct: number) => fmt(T.cpuValue, { n: fmtNumber(pct, 1) });
const memText = (mb: number) => fmt(T.mb, { n: fmtNumber(mb, 0) });

export function ownUsageCard(usage: OwnUsage | null, error: string): HTMLElement {
  let body: Child | Child[];
  if (error) body = h('p', { class: 'monitor-inline-error', role: 'alert' }, icon('alert', 16), `${tr(T.failed)}: ${error}`);
  else if (!usage) body = h('div', { class: 'loading' }, h('span', { class: 'spinner' }), tr(T.waiting));
  else
    body = [
      h(
        'div',
        { class: 'core-stats own-totals' },
        h('div', { class: 'core-stat' }, h('span', { class: 'muted small' }, tr(T.cpu)), h('strong', { id: 'own-cpu' }, cpuText(usage.cpu_pct))),
        h('div', { class: 'core-stat' }, h('span', { class: 'muted small' }, tr(T.mem)), h('strong', { id: 'own-mem' }, memText(usage.mem_mb))),
      ),
      h(
        'table',
        { class: 'own-table', id: 'own-processes' },
        h('thead', null, h('tr', null, h('th', null, tr(T.process)), h('th', null, tr(T.cpu)), h('th', null, tr(T.mem)))),
        h(
          'tbody',
          null,
          usage.processes.map((p) => h('tr', null, h('td', { title: `pid ${p.pid}` }, p.name), h('td', null, cpuText(p.cpu_pct)), h('td', null, memText(p.mem_mb)))),
        ),
      ),
      h('p', { class: 'muted small' }, tr(T.note)),
    ];
  return h('section', { class: 'card', id: 'monitor-own-card' }, cardHeader('monitor', tr(T.title)), h('div', { class: 'card-body' }, body));
}
