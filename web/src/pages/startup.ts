import { AgentAPI } from '../bridge/shim';
import { DASH, fmtNumber } from '../scan/model';
import { onScanChange } from '../scan/store';
import { h, replaceChildren } from '../ui/dom';
import { fmt, tr, type Text } from '../ui/i18n';
import { icon } from '../ui/icons';
import { toast } from '../ui/toast';
import '../styles/storage.css';
import { cardHeader } from './scan-common';

// Startup: the programs that start with the session, each with a switch. Switching one off
// keeps a backup that switching it on restores; IT-managed entries are shown, locked.

const T = {
  loading: { en: 'Reading the start-up entries…', ja: 'スタートアップ項目を読み込み中…' },
  total: { en: 'Total', ja: '合計' },
  personal: { en: 'Personal', ja: '個人' },
  it: { en: 'IT-managed', ja: 'IT管理' },
  off: { en: 'Switched off', ja: '無効' },
  listTitle: { en: 'Start-up entries', ja: 'スタートアップ項目' },
  none: { en: 'No start-up entries were found.', ja: 'スタートアップ項目は見つかりませんでした。' },
  itNote: {
    en: 'IT-managed entries were put there by your organisation or the system and are never switched off.',
    ja: 'IT管理の項目は組織またはシステムが設定したもので、無効にすることはありません。',
  },
  machine: { en: 'For every user', ja: 'すべてのユーザー' },
  many: {
    en: 'More than 5 personal programs start with your session; they may slow down sign-in.',
    ja: '個人のスタートアッププログラムが 5 個を超えています。サインインが遅くなる可能性があります。',
  },
  offSince: { en: 'Off since {at}', ja: '{at} から無効' },
  failed: { en: 'The entry could not be switched', ja: '項目を切り替えられませんでした' },
  locked: { en: 'Locked: IT-managed', ja: 'ロック中: IT管理' },
} satisfies Record<string, Text>;

interface Entry {
  name: string;
  command: string;
  machine: boolean;
  it_managed: boolean;
}
interface Disabled {
  name: string;
  value?: string;
  hive?: string;
  disabled_at?: string;
}

let host: HTMLElement | null = null;

onScanChange((change) => {
  if (change === 'state' && host?.isConnected) void draw();
});

export function renderStartup(node: HTMLElement): void {
  host = node;
  replaceChildren(node, h('p', { class: 'muted', id: 'startup-loading' }, tr(T.loading)));
  void draw();
}

function count(id: string, label: Text, value: number, tone: string): HTMLElement {
  return h(
    'section',
    { class: `card count-card tone-${tone}`, id },
    h('span', { class: 'metric-label' }, tr(label)),
    h('strong', { class: 'metric-value' }, fmtNumber(value)),
  );
}

function toggle(name: string, on: boolean, locked: boolean): HTMLElement {
  const input = h('input', {
    type: 'checkbox',
    role: 'switch',
    class: 'switch',
    checked: on,
    disabled: locked,
    'aria-label': name,
    'data-entry': name,
    onchange: async () => {
      input.disabled = true;
      const r = (await (on ? AgentAPI.disable_startup(name) : AgentAPI.enable_startup(name))) as { ok?: boolean; msg?: string };
      if (r.ok) toast('success', r.msg ?? '');
      else toast('error', tr(T.failed), r.msg);
      await draw();
    },
  });
  return h('span', { class: locked ? 'startup-switch is-locked' : 'startup-switch', title: locked ? tr(T.locked) : name }, input);
}

function row(name: string, command: string, opts: { on: boolean; it: boolean; machine: boolean; since?: string }): HTMLElement {
  return h(
    'li',
    { class: `startup-row${opts.it ? ' is-it' : ''}${opts.on ? '' : ' is-off'}`, 'data-it': opts.it ? 'true' : 'false', 'data-name': name },
    h('span', { class: 'startup-icon' }, icon(opts.it ? 'lock' : 'startup', 18)),
    h(
      'div',
      { class: 'startup-text' },
      h('strong', null, name || DASH),
      h('code', { class: 'path', title: command }, command || DASH),
      opts.since ? h('span', { class: 'muted small' }, fmt(T.offSince, { at: opts.since })) : null,
    ),
    opts.machine ? h('span', { class: 'badge badge-muted' }, tr(T.machine)) : null,
    h('span', { class: opts.it ? 'badge badge-it' : 'badge badge-personal' }, tr(opts.it ? T.it : T.personal)),
    toggle(name, opts.on, opts.it),
  );
}

async function draw(): Promise<void> {
  if (!host) return;
  let entries: Entry[] = [];
  let disabled: Disabled[] = [];
  try {
    entries = ((await AgentAPI.list_startup()) as Entry[]) ?? [];
    disabled = (((await AgentAPI.list_disabled_startup()) as { items?: Disabled[] }).items ?? []);
  } catch (e) {
    toast('error', tr(T.failed), e instanceof Error ? e.message : String(e));
  }
  if (!host?.isConnected) return;
  const personal = entries.filter((e) => !e.it_managed).length;
  const it = entries.length - personal;
  const rows = [
    ...entries.filter((e) => !e.it_managed).map((e) => row(e.name, e.command, { on: true, it: false, machine: e.machine })),
    ...disabled.map((d) => row(d.name, d.value ?? '', { on: false, it: false, machine: d.hive === 'machine', since: d.disabled_at })),
    ...entries.filter((e) => e.it_managed).map((e) => row(e.name, e.command, { on: true, it: true, machine: e.machine })),
  ];
  replaceChildren(
    host,
    h(
      'div',
      { class: 'scan-page' },
      h(
        'div',
        { class: 'count-grid', id: 'startup-counts' },
        count('startup-total', T.total, entries.length, 'accent'),
        count('startup-personal', T.personal, personal, personal > 5 ? 'warn' : 'ok'),
        count('startup-it', T.it, it, 'muted'),
        count('startup-off', T.off, disabled.length, 'muted'),
      ),
      personal > 5 ? h('div', { class: 'scan-outcome tone-warn', role: 'note' }, icon('alert', 18), tr(T.many)) : null,
      h(
        'section',
        { class: 'card' },
        cardHeader('startup', tr(T.listTitle)),
        h(
          'div',
          { class: 'card-body' },
          rows.length === 0 ? h('p', { class: 'muted' }, tr(T.none)) : h('ul', { class: 'startup-list', id: 'startup-list' }, rows),
          it > 0 ? h('p', { class: 'muted small note' }, tr(T.itNote)) : null,
        ),
      ),
    ),
  );
}
