import { DASH, fmtNumber, fmtTime, type StartupApp } from '../scan/model';
import { onScanChange, scanState } from '../scan/store';
import { h, replaceChildren } from '../ui/dom';
import { fmt, tr, type Text } from '../ui/i18n';
import { icon } from '../ui/icons';
import { cardHeader, noScanState } from './scan-common';

// Startup: the programs that start with the session, as the last scan found them.

const T = {
  empty: {
    en: 'Run a scan to see the programs that start when you sign in.',
    ja: 'スキャンを実行すると、サインイン時に起動するプログラムが表示されます。',
  },
  from: { en: 'From the scan of {at}', ja: '{at} のスキャン結果' },
  total: { en: 'Total', ja: '合計' },
  personal: { en: 'Personal', ja: '個人' },
  it: { en: 'IT-managed', ja: 'IT管理' },
  listTitle: { en: 'Start-up entries', ja: 'スタートアップ項目' },
  none: { en: 'No start-up entries were found.', ja: 'スタートアップ項目は見つかりませんでした。' },
  itNote: {
    en: 'IT-managed entries were put there by your organisation or the system and are never switched off.',
    ja: 'IT管理の項目は組織またはシステムが設定したもので、無効にすることはありません。',
  },
  many: {
    en: 'More than 5 personal programs start with your session; they may slow down sign-in.',
    ja: '個人のスタートアッププログラムが 5 個を超えています。サインインが遅くなる可能性があります。',
  },
} satisfies Record<string, Text>;

let host: HTMLElement | null = null;

onScanChange((change) => {
  if (change === 'state' && host?.isConnected) draw();
});

export function renderStartup(node: HTMLElement): void {
  host = node;
  draw();
}

function count(id: string, label: Text, value: number | null, tone: string): HTMLElement {
  return h(
    'section',
    { class: `card count-card tone-${tone}`, id },
    h('span', { class: 'metric-label' }, tr(label)),
    h('strong', { class: 'metric-value' }, fmtNumber(value)),
  );
}

function entry(app: StartupApp): HTMLElement {
  return h(
    'li',
    { class: app.it ? 'startup-row is-it' : 'startup-row', 'data-it': app.it ? 'true' : 'false' },
    h('span', { class: 'startup-icon' }, icon(app.it ? 'lock' : 'startup', 18)),
    h('div', { class: 'startup-text' }, h('strong', null, app.name || DASH), h('code', { class: 'path', title: app.cmd }, app.cmd || DASH)),
    h('span', { class: app.it ? 'badge badge-it' : 'badge badge-personal' }, tr(app.it ? T.it : T.personal)),
  );
}

function draw(): void {
  if (!host) return;
  const p = scanState().payload;
  if (!p) {
    replaceChildren(host, noScanState('startup-empty', 'startup', T.empty));
    return;
  }
  const apps = p.startupApps;
  const personal = p.startupPersonal ?? apps.filter((a) => !a.it).length;
  const it = p.startupIT ?? apps.filter((a) => a.it).length;
  const total = p.startupTotal ?? apps.length;
  replaceChildren(
    host,
    h(
      'div',
      { class: 'scan-page' },
      h('div', { class: 'page-strip' }, h('span', { class: 'muted' }, fmt(T.from, { at: fmtTime(p.at) }))),
      h(
        'div',
        { class: 'count-grid', id: 'startup-counts' },
        count('startup-total', T.total, total, 'accent'),
        count('startup-personal', T.personal, personal, personal > 5 ? 'warn' : 'ok'),
        count('startup-it', T.it, it, 'muted'),
      ),
      personal > 5 ? h('div', { class: 'scan-outcome tone-warn', role: 'note' }, icon('alert', 18), tr(T.many)) : null,
      h(
        'section',
        { class: 'card' },
        cardHeader('startup', tr(T.listTitle)),
        h(
          'div',
          { class: 'card-body' },
          apps.length === 0
            ? h('p', { class: 'muted' }, tr(T.none))
            : h('ul', { class: 'startup-list', id: 'startup-list' }, [...apps.filter((a) => !a.it), ...apps.filter((a) => a.it)].map(entry)),
          it > 0 ? h('p', { class: 'muted small note' }, tr(T.itNote)) : null,
        ),
      ),
    ),
  );
}
