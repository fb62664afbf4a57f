import { AgentAPI } from '../bridge/shim';
import {
  DASH,
  fmtDuration,
  fmtNumber,
  fmtTime,
  parseRecord,
  reportAddress,
  scoreLabelOf,
  scoreTone,
  type HistoryRow,
  type RecordFigures,
} from '../scan/model';
import { openReport } from '../scan/report';
import { historyState, onScanChange, refreshHistory } from '../scan/store';
import { confirmDialog, panelDialog } from '../ui/dialog';
import { h, replaceChildren, type Child } from '../ui/dom';
import { fmt, tr, type Text } from '../ui/i18n';
import { icon } from '../ui/icons';
import { toast } from '../ui/toast';
import { C, cardHeader, errorCard, loadingRow, requestScan } from './scan-common';
import { changeButton } from './history-change';

// History: every recorded scan, newest first, with its report, its details and deletion.

const T = {
  title: { en: 'Scans', ja: 'スキャン' },
  count: { en: '{n} scan(s)', ja: '{n} 件' },
  refresh: { en: 'Refresh', ja: '更新' },
  loading: { en: 'Reading the history…', ja: '履歴を読み込んでいます…' },
  failed: { en: 'The history could not be read', ja: '履歴を読み込めませんでした' },
  empty: { en: 'No scans have been recorded yet.', ja: 'まだスキャンの記録はありません。' },
  details: { en: 'Details', ja: '詳細' },
  delete: { en: 'Delete', ja: '削除' },
  deleteTitle: { en: 'Delete this entry?', ja: 'この履歴を削除しますか？' },
  deleteText: {
    en: 'The scan of {at} is removed from the history. Its report file stays on disk.',
    ja: '{at} のスキャンを履歴から削除します。レポートファイルはディスクに残ります。',
  },
  deleted: { en: 'History entry deleted', ja: '履歴を削除しました' },
  notDeleted: { en: 'The entry could not be deleted', ja: '履歴を削除できませんでした' },
  gone: { en: 'The entry was no longer in the history.', ja: 'この履歴はすでにありませんでした。' },
  detailTitle: { en: 'Scan of {at}', ja: '{at} のスキャン' },
  detailFailed: { en: 'The details could not be read', ja: '詳細を読み込めませんでした' },
  detailGone: { en: 'This entry is no longer in the history.', ja: 'この履歴はすでに削除されています。' },
  noRecord: {
    en: 'No scan record was stored with this entry (it did not complete).',
    ja: 'この履歴にはスキャン結果が保存されていません（完了しなかったスキャンです）。',
  },
  score: { en: 'Score', ja: 'スコア' },
  issues: { en: 'Issues', ja: '問題' },
  duration: { en: 'Duration', ja: '所要時間' },
  disk: { en: 'Free space', ja: '空き容量' },
  diskValue: { en: '{free} free of {total} GB ({pct}%)', ja: '空き {free} / {total} GB（{pct}%）' },
  temp: { en: 'Temporary files', ja: '一時ファイル' },
  tempValue: { en: '{size} in {n} location(s)', ja: '{n} か所で {size}' },
  dupes: { en: 'Duplicates', ja: '重複ファイル' },
  dupesValue: { en: '{size} in {n} group(s)', ja: '{n} グループで {size}' },
  dupesSkipped: { en: 'Not searched in a quick scan', ja: 'クイックスキャンでは検索しません' },
  freeable: { en: 'Reclaimable', ja: '解放可能' },
  startup: { en: 'Start-up programs', ja: 'スタートアップ' },
  startupValue: { en: '{total} ({personal} personal, {it} IT-managed)', ja: '{total}（個人 {personal}、IT管理 {it}）' },
  ram: { en: 'Installed memory', ja: '搭載メモリ' },
  topProcess: { en: 'Largest process', ja: '最大のプロセス' },
  summary: { en: 'Summary', ja: '概要' },
  started: { en: 'Started', ja: '開始' },
} satisfies Record<string, Text>;

const STATUS: Record<string, Text> = {
  running: { en: 'Running', ja: '実行中' },
  completed: { en: 'Completed', ja: '完了' },
  failed: { en: 'Failed', ja: '失敗' },
};

// Why a scan failed, in the page's language where the native side's text is a known one.
const ABANDONED = 'Tavro stopped before this scan finished.';
const ABANDONED_TEXT: Text = { en: ABANDONED, ja: 'このスキャンは完了前に Tavro が終了したため中断されました。' };
function summaryText(row: HistoryRow): string {
  return row.status === 'failed' && row.summary === ABANDONED ? tr(ABANDONED_TEXT) : row.summary;
}

let host: HTMLElement | null = null;
const busyRows = new Set<string>();

onScanChange((change) => {
  if (change === 'history' && host?.isConnected) draw();
});

export function renderHistory(node: HTMLElement): void {
  host = node;
  draw();
  void refreshHistory();
}

function draw(): void {
  if (!host) return;
  const { rows, error, loading } = historyState();
  let body: Child;
  if (rows === null && error) body = errorCard(T.failed, error, () => void refreshHistory());
  else if (rows === null) body = loadingRow(T.loading);
  else if (rows.length === 0) {
    body = h(
      'div',
      { class: 'history-empty', id: 'history-empty' },
      h('p', { class: 'muted' }, tr(T.empty)),
      h('button', { type: 'button', class: 'button button-primary', onclick: () => void requestScan(false, true) }, icon('pulse', 18), tr(C.runScan)),
    );
  } else {
    body = h('ul', { class: 'history-list', id: 'history-list' }, rows.map((row) => rowView(row, rows)));
  }
  const refresh = h(
    'button',
    { type: 'button', class: 'button button-small', id: 'history-refresh', disabled: loading, onclick: () => void refreshHistory() },
    loading ? h('span', { class: 'spinner spinner-small' }) : icon('history', 16),
    tr(T.refresh),
  );
  replaceChildren(
    host,
    h(
      'section',
      { class: 'card', id: 'history-card' },
      cardHeader('history', tr(T.title), h('div', { class: 'header-row' }, rows ? h('span', { class: 'muted small' }, fmt(T.count, { n: rows.length })) : null, refresh)),
      h('div', { class: 'card-body' }, error && rows ? h('p', { class: 'field-error', role: 'alert' }, tr(T.failed), ': ', error) : null, body),
    ),
  );
}

function statusBadge(status: string): HTMLElement {
  const text = STATUS[status];
  return h('span', { class: `badge status-badge status-${status || 'unknown'}` }, text ? tr(text) : status || DASH);
}

function rowView(row: HistoryRow, rows: readonly HistoryRow[]): HTMLElement {
  const busy = busyRows.has(row.id);
  const label = row.status === 'completed' ? scoreLabelOf(row.score) : null;
  return h(
    'li',
    { class: 'history-row', 'data-id': row.id, 'data-status': row.status },
    h(
      'div',
      { class: `history-score tone-${row.status === 'completed' ? scoreTone(row.score) : 'none'}` },
      h('strong', null, row.score === null || row.status !== 'completed' ? DASH : String(row.score)),
      h('span', null, label ? tr(label) : ''),
    ),
    h(
      'div',
      { class: 'history-main' },
      h(
        'div',
        { class: 'history-line' },
        statusBadge(row.status),
        h('strong', { class: 'history-time' }, fmtTime(row.startTime)),
        h('span', { class: 'muted history-duration' }, row.status === 'running' ? '' : fmtDuration(row.durationMs)),
      ),
      h('span', { class: 'history-summary', title: summaryText(row) }, summaryText(row) || DASH),
    ),
    h(
      'div',
      { class: 'history-actions' },
      row.reportPath
        ? h(
            'button',
            { type: 'button', class: 'button button-small', 'data-action': 'report', onclick: () => void openReport(reportAddress(row.reportPath)) },
            tr(C.openReport),
          )
        : null,
      changeButton(rows, row),
      h('button', { type: 'button', class: 'button button-small', 'data-action': 'details', disabled: busy, onclick: () => void showDetails(row) }, tr(T.details)),
      h(
        'button',
        { type: 'button', class: 'button button-small button-ghost-danger', 'data-action': 'delete', disabled: busy || row.status === 'running', onclick: () => void remove(row) },
        tr(T.delete),
      ),
    ),
  );
}

async function remove(row: HistoryRow): Promise<void> {
  const agreed = await confirmDialog({
    title: tr(T.deleteTitle),
    message: h('p', null, fmt(T.deleteText, { at: fmtTime(row.startTime) })),
    confirm: tr(T.delete),
    danger: true,
  });
  if (!agreed) return;
  busyRows.add(row.id);
  draw();
  try {
    const deleted = await AgentAPI.delete_history_item(row.id);
    if (deleted === true) toast('success', tr(T.deleted));
    else toast('info', tr(T.notDeleted), tr(T.gone));
  } catch (e) {
    toast('error', tr(T.notDeleted), e instanceof Error ? e.message : String(e));
  } finally {
    busyRows.delete(row.id);
    await refreshHistory();
  }
}

function figureRows(f: RecordFigures, row: HistoryRow): Array<[Text, string]> {
  return [
    [T.started, fmtTime(row.startTime)],
    [T.score, f.score === null ? DASH : `${f.score} / 100${scoreLabelOf(f.score) ? ` · ${tr(scoreLabelOf(f.score)!)}` : ''}`],
    [T.issues, fmtNumber(f.issues)],
    [T.duration, fmtDuration(row.durationMs)],
    [
      T.disk,
      fmt(T.diskValue, { free: f.diskFree || DASH, total: fmtNumber(f.diskTotalGb, 1), pct: fmtNumber(f.diskPctFree) }),
    ],
    [T.temp, fmt(T.tempValue, { size: f.tempTotal || DASH, n: f.tempCount })],
    [T.dupes, f.dupesSearched === false ? tr(T.dupesSkipped) : fmt(T.dupesValue, { size: f.dupesTotal || DASH, n: fmtNumber(f.dupeGroups) })],
    [T.freeable, f.freeable || DASH],
    [T.startup, fmt(T.startupValue, { total: f.startupTotal, personal: f.startupPersonal, it: f.startupIT })],
    [T.ram, f.ramGb === null ? DASH : `${fmtNumber(f.ramGb)} GB`],
    [T.topProcess, f.topProcess ? `${f.topProcess.name || DASH} · ${fmtNumber(f.topProcess.memMb)} MB` : DASH],
  ];
}

async function showDetails(row: HistoryRow): Promise<void> {
  busyRows.add(row.id);
  draw();
  let detail: unknown;
  try {
    detail = await AgentAPI.get_scan_detail(row.id);
  } catch (e) {
    toast('error', tr(T.detailFailed), e instanceof Error ? e.message : String(e));
    return;
  } finally {
    busyRows.delete(row.id);
    draw();
  }
  if (detail === null || typeof detail !== 'object') {
    toast('info', tr(T.detailFailed), tr(T.detailGone));
    void refreshHistory();
    return;
  }
  const stored = detail as Record<string, unknown>;
  const figures = parseRecord(stored.data_json);
  const body: Child[] = [
    h('div', { class: 'detail-status' }, statusBadge(row.status), h('span', { class: 'muted' }, summaryText(row))),
  ];
  if (figures) {
    body.push(
      h(
        'dl',
        { class: 'detail-grid', id: 'detail-figures' },
        figureRows(figures, row).flatMap(([label, value]) => [h('dt', null, tr(label)), h('dd', null, value)]),
      ),
    );
  } else {
    body.push(h('p', { class: 'muted' }, tr(T.noRecord)));
  }
  const path = typeof stored.report_path === 'string' ? stored.report_path : row.reportPath;
  if (path) {
    body.push(
      h(
        'div',
        { class: 'detail-actions' },
        h('code', { class: 'path', title: path }, path),
        h('button', { type: 'button', class: 'button button-small', onclick: () => void openReport(reportAddress(path)) }, tr(C.openReport)),
      ),
    );
  }
  panelDialog('scan-detail', fmt(T.detailTitle, { at: fmtTime(row.startTime) }), body);
}
