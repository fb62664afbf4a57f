import '../styles/storage.css';
import { DASH, fmtNumber, fmtTime, type ScanPayload } from '../scan/model';
import { onScanChange, scanState, shownPayload } from '../scan/store';
import { h, replaceChildren } from '../ui/dom';
import { fmt, tr, type Text } from '../ui/i18n';
import { cardHeader, noScanState } from './scan-common';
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
  tempTitle: { en: 'Temporary and cache files', ja: '一時ファイルとキャッシュ' },
  tempTotal: { en: '{size} in {n} location(s)', ja: '{n} か所で {size}' },
  noTemp: { en: 'No temporary or cache folders with content were found.', ja: '中身のある一時フォルダーやキャッシュは見つかりませんでした。' },
  dupesTitle: { en: 'Duplicate files in Downloads', ja: 'ダウンロード内の重複ファイル' },
  dupesTotal: { en: '{size} saveable in {n} group(s)', ja: '{n} グループで {size} 節約可能' },
  noDupes: { en: 'No duplicate files were found in Downloads.', ja: 'ダウンロードに重複ファイルは見つかりませんでした。' },
  quickNoDupes: {
    en: 'The last scan was a quick scan, which does not search for duplicates. Run a full scan to find them.',
    ja: '前回はクイックスキャンのため、重複ファイルは検索していません。フルスキャンを実行すると検索します。',
  },
  copies: { en: '{n} copies', ja: '{n} 個のコピー' },
  saveable: { en: '{size} saveable', ja: '{size} 節約可能' },
  more: { en: '…and {n} more', ja: 'ほか {n} 件' },
  cat: { en: 'Category', ja: 'カテゴリ' },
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
      p
        ? p.topDupes.length || scanState().payloadKind !== 'quick'
          ? trashableDupesCard(p.topDupes)
          : dupesCard(p)
        : noScanState('storage-empty', 'storage', T.empty),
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

function dupesCard(p: ScanPayload): HTMLElement {
  const quick = scanState().payloadKind === 'quick';
  const groups = [...p.topDupes].sort((a, b) => b.saveableBytes - a.saveableBytes);
  const body =
    groups.length === 0
      ? h('p', { class: 'muted' }, tr(quick ? T.quickNoDupes : T.noDupes))
      : h(
          'ul',
          { class: 'dupe-list', id: 'dupe-list' },
          groups.map((g) =>
            h(
              'li',
              { class: 'dupe-group' },
              h(
                'div',
                { class: 'dupe-head' },
                h('strong', { class: 'dupe-name' }, g.name || DASH),
                h('span', { class: 'badge badge-muted' }, fmt(T.copies, { n: fmtNumber(g.count) })),
                h('span', { class: 'dupe-save' }, fmt(T.saveable, { size: g.saveable || DASH })),
              ),
              h(
                'ul',
                { class: 'dupe-paths' },
                g.paths.map((path) => h('li', { class: 'path', title: path }, path)),
                g.count > g.paths.length ? h('li', { class: 'muted' }, fmt(T.more, { n: g.count - g.paths.length })) : null,
              ),
            ),
          ),
        );
  return h(
    'section',
    { class: 'card', id: 'storage-dupes' },
    cardHeader(
      'organize',
      tr(T.dupesTitle),
      h('span', { class: 'muted small' }, fmt(T.dupesTotal, { size: p.dupes || DASH, n: fmtNumber(p.dupeGroups ?? groups.length) })),
    ),
    h('div', { class: 'card-body' }, body),
  );
}
