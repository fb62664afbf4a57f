import '../styles/storage.css';
import { DASH, fmtNumber, fmtTime, type ScanPayload } from '../scan/model';
import { onScanChange, scanState, shownPayload, type ScanKind } from '../scan/store';
import { h, replaceChildren } from '../ui/dom';
import { currentLang, fmt, tr, type Text } from '../ui/i18n';
import { icon } from '../ui/icons';
import { bar, C, cardHeader, issueList, noScanState, requestScan } from './scan-common';
import { dupesCard as trashableDupesCard, tempCleanupCard } from './storage-cleanup';
import { agingCard, treemapCard, typesCard } from './storage-insights';

// Storage: what the last scan found that takes room and could go.

const T = {
  empty: {
    en: 'Run a scan to see the temporary and cache folders that can be emptied, and the duplicate files in Downloads.',
    ja: 'スキャンを実行すると、空にできる一時フォルダーやキャッシュ、ダウンロード内の重複ファイルが表示されます。',
  },
  from: { en: 'From the scan of {at}', ja: '{at} のスキャン結果' },
  free: { en: '{free} free ({pct}%)', ja: '空き {free}（{pct}%）' },
  reclaimable: { en: '{size} reclaimable', ja: '{size} 解放可能' },
  dupesTitle: { en: 'Duplicate files in Downloads', ja: 'ダウンロード内の重複ファイル' },
  quickNoDupes: {
    en: 'Duplicates were not searched: the last scan was a quick scan, which does not look for them. Run a full scan to search Downloads.',
    ja: '重複ファイルは検索していません。前回はクイックスキャンで、重複ファイルを探しません。ダウンロード内を検索するにはフルスキャンを実行してください。',
  },
  storedNoDupes: {
    en: 'No duplicate groups are kept with this scan. A quick scan does not search for duplicates; run a full scan to search Downloads.',
    ja: 'このスキャンには重複ファイルのグループが記録されていません。クイックスキャンでは重複ファイルを検索しません。ダウンロード内を検索するにはフルスキャンを実行してください。',
  },
  findingsTitle: { en: 'What this scan found', ja: 'このスキャンで見つかったもの' },
  findingsTemp: { en: 'Temporary and cache folders at the time of the scan', ja: 'スキャン時点の一時フォルダーとキャッシュ' },
  findingsNoTemp: { en: 'The scan found no temporary or cache folders with content.', ja: 'スキャンでは中身のある一時フォルダーやキャッシュは見つかりませんでした。' },
  findingsIssues: { en: '{n} issue(s) counted by this scan', ja: 'このスキャンで数えた問題: {n} 件' },
  findingsDupes: { en: 'Duplicates: {size} saveable in {n} group(s)', ja: '重複ファイル: {n} グループで {size} 節約可能' },
} satisfies Record<string, Text>;

let host: HTMLElement | null = null;

onScanChange((change) => {
  if (change === 'state' && host?.isConnected) draw();
});

export function renderStorage(node: HTMLElement): void {
  host = node;
  draw();
}

// The live pictures and the temp cleanup measure now; the strip and the duplicate groups come
// from the newest scan (this session's, or the history's after a reload).
function draw(): void {
  if (!host) return;
  const p = shownPayload();
  replaceChildren(
    host,
    h(
      'div',
      { class: 'scan-page' },
      p ? summary(p) : null,
      treemapCard(),
      h('div', { class: 'storage-pair' }, typesCard(), agingCard()),
      tempCleanupCard(),
      p ? findingsCard(p) : null,
      p ? dupesSection(p) : noScanState('storage-empty', 'storage', T.empty),
    ),
  );
}

// Which kind of scan gave the payload: this session knows it when it started the scan; a scan
// restored from the history says so in its record (older records do not, but one with
// duplicate groups was a full scan).
function kindOf(p: ScanPayload): ScanKind {
  if (p.topDupes.length > 0) return 'full';
  const s = scanState();
  if (s.payload === p) return s.payloadKind;
  return s.restored === p ? s.restoredKind : 'unknown';
}

function dupesSection(p: ScanPayload): HTMLElement {
  const kind = kindOf(p);
  if (kind === 'full') return trashableDupesCard(p.topDupes);
  return h(
    'section',
    { class: 'card', id: 'storage-dupes', 'data-kind': kind },
    cardHeader('organize', tr(T.dupesTitle)),
    h(
      'div',
      { class: 'card-body' },
      h('p', { class: 'muted', id: 'dupes-not-searched' }, tr(kind === 'quick' ? T.quickNoDupes : T.storedNoDupes)),
      h(
        'div',
        { class: 'card-actions' },
        h(
          'button',
          { type: 'button', class: 'button', 'data-action': 'full-scan', onclick: () => void requestScan(false, true) },
          icon('pulse', 18),
          tr(C.fullScan),
        ),
      ),
    ),
  );
}

// The storage side of the scan as it was recorded: the temporary and cache folders with their
// sizes then, the duplicates' total and the count of issues. (A scan from the history keeps
// these figures; the worded findings of the dashboard are made only when a scan ends.)
function findingsCard(p: ScanPayload): HTMLElement {
  const ja = currentLang() === 'ja';
  const items = [...p.tempItems].sort((a, b) => b.size - a.size);
  const max = Math.max(1, ...items.map((i) => i.size));
  return h(
    'section',
    { class: 'card', id: 'storage-findings', 'data-source': scanState().payload === p ? 'session' : 'history' },
    cardHeader('storage', tr(T.findingsTitle), h('span', { class: 'muted small' }, fmtTime(p.at))),
    h(
      'div',
      { class: 'card-body' },
      h(
        'ul',
        { class: 'findings-facts' },
        p.issues === null ? null : h('li', { class: 'chip' }, fmt(T.findingsIssues, { n: fmtNumber(p.issues) })),
        kindOf(p) === 'full' ? h('li', { class: 'chip' }, fmt(T.findingsDupes, { size: p.dupes || DASH, n: fmtNumber(p.dupeGroups ?? p.topDupes.length) })) : null,
      ),
      p.issueDetails.length ? issueList(p.issueDetails, 'findings-issues') : null,
      h('h3', { class: 'findings-heading' }, tr(T.findingsTemp)),
      items.length === 0
        ? h('p', { class: 'muted' }, tr(T.findingsNoTemp))
        : h(
            'ul',
            { class: 'size-list', id: 'findings-temp' },
            items.map((item) =>
              h(
                'li',
                { class: 'size-row size-row-wide', 'data-cat': item.cat },
                h('div', { class: 'size-name' }, h('strong', null, (ja ? item.nameJa : item.name) || item.name), h('span', { class: 'path', title: item.path }, item.path)),
                bar(item.size / max),
                h('span', { class: 'size-value' }, item.fmt || DASH),
              ),
            ),
          ),
    ),
  );
}

function summary(p: ScanPayload): HTMLElement {
  return h(
    'div',
    { class: 'page-strip' },
    h('span', { class: 'muted' }, fmt(T.from, { at: fmtTime(p.at) })),
    h('span', { class: 'chip' }, fmt(T.free, { free: p.diskFmtFree || DASH, pct: fmtNumber(p.diskPctFree) })),
    h('span', { class: 'chip chip-accent' }, fmt(T.reclaimable, { size: p.freeable || DASH })),
  );
}
