import { AgentAPI } from '../bridge/shim';
import { showSection } from '../shell';
import { h, replaceChildren, type Child } from '../ui/dom';
import { currentLang, fmt, onLangChange, tr, type Text } from '../ui/i18n';
import { icon } from '../ui/icons';
import { cardHeader, requestScan } from './scan-common';
import { queryCard } from './insight-parts';

// Insights: what the suggestions engine finds on this machine, with a follow-up for each, and a
// short summary by the local model when it is running.

interface Suggestion {
  id: string;
  category: string;
  severity: string;
  en: string;
  ja: string;
  detail_en: string;
  detail_ja: string;
  action: string | null;
  items?: unknown[];
  metric: Record<string, unknown>;
}

interface Summary {
  summary: string;
  model: string;
  lang: string;
}

const T = {
  title: { en: 'Suggestions', ja: '提案' },
  loading: { en: 'Looking over this machine… (folders are measured, this can take a while)', ja: 'このマシンを確認しています…（フォルダーを計測するため時間がかかることがあります）' },
  failed: { en: 'The suggestions could not be made', ja: '提案を作成できませんでした' },
  none: { en: 'Nothing needs your attention right now.', ja: '現在、対処が必要な項目はありません。' },
  refresh: { en: 'Look again', ja: '再確認' },
  count: { en: '{n} finding(s)', ja: '{n} 件' },
  aiTitle: { en: 'Summary by the local model', ja: 'ローカルモデルによる要約' },
  aiLoading: { en: 'Asking the local model…', ja: 'ローカルモデルに問い合わせています…' },
  aiFailed: { en: 'The summary could not be made', ja: '要約を作成できませんでした' },
  aiNone: {
    en: 'No summary: the local model is not running, or there is nothing to summarise.',
    ja: '要約はありません（ローカルモデルが起動していないか、要約する項目がありません）。',
  },
  items: { en: 'Show {n} item(s)', ja: '{n} 件を表示' },
} satisfies Record<string, Text>;

const SEVERITY: Record<string, Text> = {
  critical: { en: 'Critical', ja: '重大' },
  error: { en: 'Error', ja: 'エラー' },
  warning: { en: 'Warning', ja: '警告' },
  info: { en: 'Info', ja: '情報' },
};

const ACTIONS: Record<string, { label: Text; run: () => void }> = {
  show_storage: { label: { en: 'Open Storage', ja: 'ストレージを開く' }, run: () => showSection('storage') },
  show_startup: { label: { en: 'Open Startup', ja: 'スタートアップを開く' }, run: () => showSection('startup') },
  run_scan: { label: { en: 'Run a scan', ja: 'スキャンを実行' }, run: () => void requestScan(false, true) },
};

const CATEGORY_ICON: Record<string, string> = { storage: 'storage', cleanup: 'folder', performance: 'pulse', hardware: 'sysinfo' };

let host: HTMLElement | null = null;
let lastList: Suggestion[] | null = null;

onLangChange(() => {
  if (host?.isConnected) renderInsights(host);
});

export function renderInsights(node: HTMLElement): void {
  host = node;
  const aiSlot = h('div', { id: 'insights-ai-slot' });
  const list = queryCard<Suggestion[]>(
    'insights-card',
    cardHeader('insights', tr(T.title), h('button', { type: 'button', class: 'button button-small', id: 'insights-refresh', onclick: () => void list.reload() }, icon('pulse', 16), tr(T.refresh))),
    T.loading,
    T.failed,
    async () => {
      const value = (await AgentAPI.get_suggestions()) as Suggestion[];
      lastList = Array.isArray(value) ? value : [];
      replaceChildren(aiSlot, summaryCard(lastList).node);
      return lastList;
    },
    (value) => suggestionsView(value),
  );
  replaceChildren(node, h('div', { class: 'scan-page insights-page' }, aiSlot, list.node));
}

function summaryCard(list: Suggestion[]) {
  const lang = currentLang();
  return queryCard<Summary | null>(
    'insights-ai',
    cardHeader('assistant', tr(T.aiTitle)),
    T.aiLoading,
    T.aiFailed,
    async () => (list.length ? ((await AgentAPI.get_ai_summary(list, lang)) as Summary | null) : null),
    (s) => (s && s.summary ? h('p', { class: 'ai-summary', lang: s.lang }, s.summary) : h('p', { class: 'muted' }, tr(T.aiNone))),
  );
}

function suggestionsView(list: Suggestion[]): Child | Child[] {
  if (list.length === 0) return h('div', { class: 'all-good', id: 'insights-none' }, icon('check', 22), tr(T.none));
  return [
    h('p', { class: 'muted small suggestion-count' }, fmt(T.count, { n: list.length })),
    h('ul', { class: 'suggestion-list', id: 'insights-list' }, list.map(suggestionRow)),
  ];
}

function suggestionRow(s: Suggestion): HTMLElement {
  const ja = currentLang() === 'ja';
  const action = s.action ? ACTIONS[s.action] : undefined;
  const items = Array.isArray(s.items) ? s.items : [];
  const sev = SEVERITY[s.severity] ?? SEVERITY.info;
  const list = h('ul', { class: 'suggestion-items', hidden: true }, items.slice(0, 50).map(itemRow));
  return h(
    'li',
    { class: `suggestion sev-${s.severity}`, 'data-id': s.id, 'data-severity': s.severity },
    h('span', { class: 'suggestion-icon' }, icon(CATEGORY_ICON[s.category] ?? 'info', 20)),
    h(
      'div',
      { class: 'suggestion-text' },
      h('div', { class: 'suggestion-line' }, h('span', { class: `badge sev-badge sev-${s.severity}` }, tr(sev)), h('strong', null, ja ? s.ja : s.en)),
      h('span', { class: 'muted' }, ja ? s.detail_ja : s.detail_en),
      items.length ? list : null,
    ),
    h(
      'div',
      { class: 'suggestion-actions' },
      items.length
        ? h('button', { type: 'button', class: 'button button-small', 'data-action': 'items', onclick: () => (list.hidden = !list.hidden) }, fmt(T.items, { n: items.length }))
        : null,
      action ? h('button', { type: 'button', class: 'button button-small button-primary', 'data-action': s.action ?? '', onclick: action.run }, tr(action.label)) : null,
    ),
  );
}

function itemRow(item: unknown): HTMLElement {
  if (typeof item === 'string') return h('li', null, h('code', { class: 'path' }, item));
  const o = (item ?? {}) as Record<string, unknown>;
  const name = String(o.name ?? o.path ?? '');
  const extra = o.fmt ? String(o.fmt) : o.command ? String(o.command) : '';
  return h('li', null, h('span', null, name), extra ? h('span', { class: 'muted small' }, ' · ', extra) : null);
}
