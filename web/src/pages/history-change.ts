import { AgentAPI } from '../bridge/shim';
import type { HistoryRow } from '../scan/model';
import { panelDialog } from '../ui/dialog';
import { h } from '../ui/dom';
import { currentLang, fmt, tr, type Text } from '../ui/i18n';
import { toast } from '../ui/toast';

// Why the score changed: the difference between a scan and the completed scan before it, one
// sentence per change.

const T = {
  button: { en: 'What changed', ja: '変化' },
  title: { en: 'Since the scan before', ja: '前回のスキャンからの変化' },
  score: { en: 'Score {before} → {after} ({delta})', ja: 'スコア {before} → {after}（{delta}）' },
  failed: { en: 'The change could not be explained', ja: '変化を説明できませんでした' },
} satisfies Record<string, Text>;

interface Change {
  id: string;
  kind: string;
  en: string;
  ja: string;
}

// The completed scan that came before this one in the list (which is newest first).
export function previousCompleted(rows: readonly HistoryRow[], row: HistoryRow): HistoryRow | null {
  const at = rows.indexOf(row);
  for (let i = at + 1; at >= 0 && i < rows.length; i++) if (rows[i].status === 'completed') return rows[i];
  return null;
}

export function changeButton(rows: readonly HistoryRow[], row: HistoryRow): HTMLElement | null {
  const before = row.status === 'completed' ? previousCompleted(rows, row) : null;
  if (!before) return null;
  return h('button', { type: 'button', class: 'button button-small', 'data-action': 'change', onclick: () => void explain(before, row) }, tr(T.button));
}

async function explain(before: HistoryRow, after: HistoryRow): Promise<void> {
  let result: Record<string, unknown>;
  try {
    result = (await AgentAPI.explain_scan_change(before.id, after.id)) as Record<string, unknown>;
  } catch (e) {
    toast('error', tr(T.failed), e instanceof Error ? e.message : String(e));
    return;
  }
  if (!result || result.ok !== true) {
    toast('error', tr(T.failed), String(result?.msg ?? ''));
    return;
  }
  const delta = Number(result.delta);
  const ja = currentLang() === 'ja';
  panelDialog('scan-change', tr(T.title), [
    h('p', null, h('strong', null, fmt(T.score, { before: String(result.score_before), after: String(result.score_after), delta: `${delta > 0 ? '+' : ''}${delta}` }))),
    h('ul', { class: 'scan-change', id: 'scan-change-list' }, ((result.changes ?? []) as Change[]).map((c) => h('li', { class: c.kind, 'data-id': c.id }, ja ? c.ja : c.en))),
  ]);
}
