import { AgentAPI } from '../bridge/shim';
import { h, replaceChildren } from '../ui/dom';
import { tr, type Text } from '../ui/i18n';
import { toast } from '../ui/toast';
import { cardHeader } from './scan-common';

// Before-and-after snapshots of a few system figures, compared on the page.

const T = {
  title: { en: 'Before / after', ja: '前後の比較' },
  hint: { en: 'Take a snapshot before a change and one after it, then compare.', ja: '変更の前と後にスナップショットを取り、比較します。' },
  before: { en: 'Snapshot before', ja: '変更前を記録' },
  after: { en: 'Snapshot after', ja: '変更後を記録' },
  compare: { en: 'Compare', ja: '比較' },
  taken: { en: 'Snapshot taken', ja: 'スナップショットを記録しました' },
  failed: { en: 'The comparison could not be made', ja: '比較できませんでした' },
} satisfies Record<string, Text>;

const ROWS: Array<[string, Text, string]> = [
  ['cpu_pct', { en: 'CPU', ja: 'CPU' }, '%'],
  ['ram_pct', { en: 'Memory', ja: 'メモリ' }, '%'],
  ['ram_used_mb', { en: 'Memory used', ja: '使用メモリ' }, ' MB'],
  ['disk_free_gb', { en: 'Free space', ja: '空き容量' }, ' GB'],
  ['proc_count', { en: 'Processes', ja: 'プロセス数' }, ''],
];

export function snapshotsCard(): HTMLElement {
  const out = h('div', { id: 'snapshot-compare' });
  const take = async (label: string) => {
    try {
      await AgentAPI.capture_metrics_snapshot(label);
      toast('success', tr(T.taken), label);
    } catch (e) {
      toast('error', tr(T.failed), e instanceof Error ? e.message : String(e));
    }
  };
  const compare = async () => {
    try {
      const r = (await AgentAPI.compare_snapshots('before', 'after')) as Record<string, any>;
      if (!r.ok) {
        replaceChildren(out, h('p', { class: 'field-error', role: 'alert' }, String(r.msg ?? '')));
        return;
      }
      replaceChildren(
        out,
        h(
          'table',
          { class: 'data-table' },
          h(
            'tbody',
            null,
            ROWS.map(([key, label, unit]) => {
              const d = Number(r.delta?.[key] ?? 0);
              const text = `${d > 0 ? '+' : ''}${key === 'disk_free_gb' ? d.toFixed(1) : d}${unit}`;
              return h('tr', null, h('th', null, tr(label)), h('td', null, `${r.before?.[key]}${unit}`), h('td', null, `${r.after?.[key]}${unit}`), h('td', { class: 'delta' }, text));
            }),
          ),
        ),
      );
    } catch (e) {
      replaceChildren(out, h('p', { class: 'field-error', role: 'alert' }, e instanceof Error ? e.message : String(e)));
    }
  };
  return h(
    'section',
    { class: 'card', id: 'sysinfo-snapshots' },
    cardHeader('history', tr(T.title)),
    h(
      'div',
      { class: 'card-body' },
      h('p', { class: 'muted small' }, tr(T.hint)),
      h(
        'div',
        { class: 'header-row' },
        h('button', { type: 'button', class: 'button button-small', id: 'snap-before', onclick: () => void take('before') }, tr(T.before)),
        h('button', { type: 'button', class: 'button button-small', id: 'snap-after', onclick: () => void take('after') }, tr(T.after)),
        h('button', { type: 'button', class: 'button button-small button-primary', id: 'snap-compare', onclick: () => void compare() }, tr(T.compare)),
      ),
      out,
    ),
  );
}
