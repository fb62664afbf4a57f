import { AgentAPI } from '../bridge/shim';
import { asArray, levelTone, LEVELS, type CrashRecord, type EventRecord, type EventsAnswer } from '../diagnostics/model';
import { DASH, fmtNumber } from '../scan/model';
import { h, replaceChildren, type Child } from '../ui/dom';
import { currentLang, fmt, tr, type Text } from '../ui/i18n';
import { icon } from '../ui/icons';
import { bar, cardHeader, errorCard, loadingRow } from './scan-common';

// Events: warnings and errors of the system journal with what they usually mean, a count per
// level, the crashes apart, filters by level, source, time and words, and each entry's detail.

const T = {
  range: { en: 'Time range', ja: '期間' },
  source: { en: 'Source', ja: 'ソース' },
  allSources: { en: 'All sources', ja: 'すべてのソース' },
  search: { en: 'Search messages', ja: 'メッセージを検索' },
  refresh: { en: 'Refresh', ja: '更新' },
  loading: { en: 'Reading the system journal…', ja: 'システムジャーナルを読み込んでいます…' },
  failed: { en: 'The events could not be read', ja: 'イベントを読み込めませんでした' },
  countsTitle: { en: 'Events by level', ja: 'レベル別のイベント' },
  sourcesTitle: { en: 'Busiest sources', ja: 'イベントの多いソース' },
  crashesTitle: { en: 'Crashes and unclean shutdowns', ja: 'クラッシュと異常なシャットダウン' },
  noCrashes: { en: 'No crashes in this time range.', ja: 'この期間にクラッシュはありません。' },
  listTitle: { en: 'Entries', ja: 'エントリ' },
  shown: { en: '{shown} of {total} shown', ja: '{total} 件中 {shown} 件を表示' },
  none: { en: 'No warnings or errors in this time range.', ja: 'この期間に警告やエラーはありません。' },
  noMatch: { en: 'No entry matches the filters.', ja: 'フィルターに一致するエントリはありません。' },
  meaning: { en: 'What it usually means', ja: 'よくある意味' },
  message: { en: 'Message', ja: 'メッセージ' },
  eventId: { en: 'Event id', ja: 'イベントID' },
  log: { en: 'Log', ja: 'ログ' },
  priority: { en: 'Priority', ja: '優先度' },
  cap: { en: 'At most 100 entries are read, newest first.', ja: '新しい順に最大 100 件を読み込みます。' },
} satisfies Record<string, Text>;

const RANGES: { hours: number; text: Text }[] = [
  { hours: 24, text: { en: 'Last 24 hours', ja: '過去24時間' } },
  { hours: 72, text: { en: 'Last 3 days', ja: '過去3日間' } },
  { hours: 168, text: { en: 'Last 7 days', ja: '過去7日間' } },
  { hours: 720, text: { en: 'Last 30 days', ja: '過去30日間' } },
];

const KIND_TEXT: Record<string, Text> = {
  core_dump: { en: 'App crash', ja: 'アプリのクラッシュ' },
  kernel_fault: { en: 'Kernel fault', ja: 'カーネル障害' },
  oom_kill: { en: 'Out of memory', ja: 'メモリ不足' },
  unclean_shutdown: { en: 'Unclean shutdown', ja: '異常なシャットダウン' },
};

interface State {
  hours: number;
  levels: Set<number>;
  source: string;
  query: string;
  loading: boolean;
  answer: EventsAnswer | null;
  crashes: CrashRecord[];
  failure: string | null;
  open: Set<string>;
}

const state: State = {
  hours: 168,
  levels: new Set([1, 2, 3]),
  source: '',
  query: '',
  loading: false,
  answer: null,
  crashes: [],
  failure: null,
  open: new Set(),
};

let host: HTMLElement | null = null;
let generation = 0;

export function renderEvents(node: HTMLElement): void {
  host = node;
  if (!state.answer && !state.loading) void load();
  else draw();
}

async function load(): Promise<void> {
  const mine = ++generation;
  state.loading = true;
  state.failure = null;
  draw();
  try {
    const [answer, crashes] = await Promise.all([AgentAPI.get_events(state.hours, 3), AgentAPI.get_crash_events(state.hours)]);
    if (mine !== generation) return;
    const a = (answer ?? {}) as EventsAnswer;
    state.answer = { events: asArray<EventRecord>(a.events), summary: a.summary ?? { total: 0 }, error: a.error, hint: a.hint, hint_ja: a.hint_ja };
    state.crashes = asArray<CrashRecord>(crashes);
    state.open.clear();
  } catch (e) {
    if (mine !== generation) return;
    state.failure = e instanceof Error ? e.message : String(e);
  } finally {
    if (mine === generation) {
      state.loading = false;
      draw();
    }
  }
}

function key(e: EventRecord, i: number): string {
  return `${i}|${e.timestamp}|${e.source}`;
}

function filtered(events: EventRecord[]): EventRecord[] {
  const q = state.query.trim().toLowerCase();
  return events.filter(
    (e) =>
      state.levels.has(e.level) &&
      (!state.source || e.source === state.source) &&
      (!q || e.message.toLowerCase().includes(q) || e.source.toLowerCase().includes(q)),
  );
}

function draw(): void {
  if (!host) return;
  const parts: Child[] = [toolbar()];
  if (state.failure) parts.push(errorCard(T.failed, state.failure, () => void load()));
  else if (state.loading && !state.answer) parts.push(h('section', { class: 'card' }, h('div', { class: 'card-body' }, loadingRow(T.loading))));
  else if (state.answer) {
    const a = state.answer;
    if (a.error) parts.push(notice('alert', a.error, 'error'));
    if (a.hint) parts.push(notice('info', currentLang() === 'ja' ? a.hint_ja ?? a.hint : a.hint, 'info', 'events-hint'));
    parts.push(h('div', { class: 'events-top' }, countsCard(a), sourcesCard(a)));
    parts.push(crashesCard());
    parts.push(listCard(a));
  }
  replaceChildren(host, h('div', { class: 'diag-page', 'aria-busy': state.loading ? 'true' : null }, parts));
  if (state.answer) redrawList();
}

function notice(iconName: string, text: string, tone: string, id?: string): HTMLElement {
  return h('div', { class: `scan-outcome tone-${tone}`, role: tone === 'error' ? 'alert' : 'note', id }, icon(iconName, 18), text);
}

function toolbar(): HTMLElement {
  const sources = [...new Set((state.answer?.events ?? []).map((e) => e.source))].sort((a, b) => a.localeCompare(b));
  const range = h(
    'select',
    {
      class: 'select',
      id: 'events-range',
      'aria-label': tr(T.range),
      onchange: (ev: Event) => {
        state.hours = Number((ev.target as HTMLSelectElement).value);
        state.source = '';
        void load();
      },
    },
    RANGES.map((r) => h('option', { value: String(r.hours), selected: r.hours === state.hours }, tr(r.text))),
  );
  const source = h(
    'select',
    {
      class: 'select',
      id: 'events-source',
      'aria-label': tr(T.source),
      onchange: (ev: Event) => {
        state.source = (ev.target as HTMLSelectElement).value;
        draw();
      },
    },
    h('option', { value: '' }, tr(T.allSources)),
    sources.map((s) => h('option', { value: s, selected: s === state.source }, s || DASH)),
  );
  const chips = [1, 2, 3].map((level) =>
    h(
      'button',
      {
        type: 'button',
        class: `level-chip tone-${levelTone(level)}`,
        'data-level': String(level),
        'aria-pressed': state.levels.has(level) ? 'true' : 'false',
        onclick: () => {
          if (state.levels.has(level)) state.levels.delete(level);
          else state.levels.add(level);
          draw();
        },
      },
      tr(LEVELS[level].text),
    ),
  );
  const search = h('input', {
    class: 'input events-search',
    id: 'events-search',
    type: 'search',
    placeholder: tr(T.search),
    'aria-label': tr(T.search),
    value: state.query,
    oninput: (ev: Event) => {
      state.query = (ev.target as HTMLInputElement).value;
      redrawList();
    },
  });
  return h(
    'div',
    { class: 'card diag-toolbar' },
    range,
    h('div', { class: 'level-chips', role: 'group' }, chips),
    source,
    search,
    h(
      'button',
      { type: 'button', class: 'button', id: 'events-refresh', disabled: state.loading, onclick: () => void load() },
      state.loading ? h('span', { class: 'spinner' }) : icon('pulse', 16),
      tr(T.refresh),
    ),
  );
}

function countsCard(a: EventsAnswer): HTMLElement {
  const counts: Record<number, number> = { 1: a.summary.critical ?? 0, 2: a.summary.errors ?? 0, 3: a.summary.warnings ?? 0 };
  const max = Math.max(1, ...Object.values(counts));
  return h(
    'section',
    { class: 'card' },
    cardHeader('events', tr(T.countsTitle), h('span', { class: 'muted small' }, fmtNumber(a.summary.total ?? 0))),
    h(
      'ul',
      { class: 'size-list level-counts', id: 'level-counts' },
      [1, 2, 3].map((level) =>
        h(
          'li',
          { class: 'size-row', 'data-level': String(level) },
          h('span', { class: 'size-name' }, tr(LEVELS[level].text)),
          bar(counts[level] / max, level === 1 ? 'danger' : level === 2 ? 'error' : 'warn'),
          h('span', { class: 'size-value level-count' }, fmtNumber(counts[level])),
        ),
      ),
    ),
  );
}

function sourcesCard(a: EventsAnswer): HTMLElement {
  const rows = (a.summary.by_source ?? []).slice(0, 6);
  const max = Math.max(1, ...rows.map((r) => r.count));
  return h(
    'section',
    { class: 'card' },
    cardHeader('list', tr(T.sourcesTitle)),
    rows.length === 0
      ? h('p', { class: 'card-body muted' }, tr(T.none))
      : h(
          'ul',
          { class: 'size-list', id: 'source-counts' },
          rows.map((r) =>
            h(
              'li',
              { class: 'size-row source-row', title: r.explanation?.[currentLang()] ?? '' },
              h(
                'button',
                {
                  type: 'button',
                  class: 'link-button size-name',
                  onclick: () => {
                    state.source = r.source;
                    draw();
                  },
                },
                r.source || DASH,
              ),
              bar(r.count / max, levelTone(r.max_level)),
              h('span', { class: 'size-value' }, fmtNumber(r.count)),
            ),
          ),
        ),
  );
}

function crashesCard(): HTMLElement {
  const lang = currentLang();
  return h(
    'section',
    { class: 'card', id: 'crashes-card' },
    cardHeader('alert', tr(T.crashesTitle), h('span', { class: 'muted small' }, fmtNumber(state.crashes.length))),
    state.crashes.length === 0
      ? h('p', { class: 'card-body muted', id: 'no-crashes' }, tr(T.noCrashes))
      : h(
          'ul',
          { class: 'crash-list', id: 'crash-list' },
          state.crashes.map((c) =>
            h(
              'li',
              { class: 'crash-row', 'data-kind': c.kind ?? '' },
              h('span', { class: `badge tone-${levelTone(c.level)}` }, c.kind && KIND_TEXT[c.kind] ? tr(KIND_TEXT[c.kind]) : c.source),
              h(
                'div',
                { class: 'crash-text' },
                h('strong', null, c.message || DASH),
                h('span', { class: 'muted small' }, lang === 'ja' ? c.explanation_ja : c.explanation_en),
              ),
              h('time', { class: 'muted small' }, c.timestamp),
            ),
          ),
        ),
  );
}

function listCard(a: EventsAnswer): HTMLElement {
  return h(
    'section',
    { class: 'card', id: 'events-card' },
    cardHeader('events', tr(T.listTitle), h('span', { class: 'muted small', id: 'events-shown' })),
    h('div', { id: 'events-body' }),
    a.events.length >= 100 ? h('p', { class: 'muted small note' }, tr(T.cap)) : null,
  );
}

function redrawList(): void {
  const body = host?.querySelector<HTMLElement>('#events-body');
  const shown = host?.querySelector<HTMLElement>('#events-shown');
  const all = state.answer?.events ?? [];
  if (!body || !shown) return;
  const rows = filtered(all);
  shown.textContent = fmt(T.shown, { shown: fmtNumber(rows.length), total: fmtNumber(all.length) });
  if (rows.length === 0) {
    replaceChildren(body, h('p', { class: 'card-body muted', id: 'events-empty' }, tr(all.length === 0 ? T.none : T.noMatch)));
    return;
  }
  replaceChildren(body, h('ul', { class: 'event-list', id: 'event-list' }, rows.map((e) => eventRow(e, all.indexOf(e)))));
}

function eventRow(e: EventRecord, index: number): HTMLElement {
  const k = key(e, index);
  const open = state.open.has(k);
  const lang = currentLang();
  const row = h(
    'li',
    { class: open ? 'event-row is-open' : 'event-row', 'data-level': String(e.level), 'data-source': e.source },
    h(
      'button',
      {
        type: 'button',
        class: 'event-head',
        'aria-expanded': open ? 'true' : 'false',
        onclick: () => {
          if (state.open.has(k)) state.open.delete(k);
          else state.open.add(k);
          row.replaceWith(eventRow(e, index));
        },
      },
      h('span', { class: `badge tone-${levelTone(e.level)}` }, lang === 'ja' ? e.level_label_ja : e.level_label_en),
      h('span', { class: 'event-source' }, e.source || DASH),
      h('span', { class: 'event-message' }, e.message || DASH),
      h('time', { class: 'event-time muted small' }, e.timestamp),
    ),
    open
      ? h(
          'div',
          { class: 'event-detail' },
          h('p', { class: 'event-meaning' }, h('strong', null, tr(T.meaning), ': '), lang === 'ja' ? e.explanation_ja : e.explanation_en),
          h('pre', { class: 'event-full' }, e.message),
          h(
            'dl',
            { class: 'event-facts' },
            h('dt', null, tr(T.eventId)),
            h('dd', null, h('code', null, e.event_id || DASH)),
            h('dt', null, tr(T.log)),
            h('dd', null, e.log),
            h('dt', null, tr(T.priority)),
            h('dd', null, e.level_name || DASH),
          ),
        )
      : null,
  );
  return row;
}
