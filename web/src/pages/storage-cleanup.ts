import { AgentAPI } from '../bridge/shim';
import type { DupeGroup } from '../scan/model';
import { confirmDialog } from '../ui/dialog';
import { h, replaceChildren } from '../ui/dom';
import { currentLang, fmt, tr, type Text } from '../ui/i18n';
import { toast } from '../ui/toast';
import { bar, cardHeader } from './scan-common';

// Emptying the temporary and cache folders (measured now, previewed, confirmed with the count
// and the total, then each item's outcome) and moving chosen duplicate copies to the trash,
// from where the page can put them back.

const T = {
  tempTitle: { en: 'Temporary and cache files', ja: '一時ファイルとキャッシュ' },
  measuring: { en: 'Measuring the temporary folders…', ja: '一時フォルダーを計測中…' },
  none: { en: 'Nothing to clean up right now.', ja: '今はクリーンアップするものがありません。' },
  preview: { en: 'Preview cleanup', ja: 'クリーンアップをプレビュー' },
  rule: {
    en: 'In the shared temp folder only your own files that nothing changed for 24 hours are removed; sockets, pipes, files in use and the system’s entries stay.',
    ja: '共有の一時フォルダーでは、24 時間以上変更のないあなた自身のファイルだけを削除します。ソケット、パイプ、使用中のファイル、システムの項目は残します。',
  },
  previewTitle: { en: 'Remove {n} item(s), {size} in all?', ja: '{n} 項目（合計 {size}）を削除しますか？' },
  skipped: { en: 'Not selected, kept: {names}', ja: '選択されていないため残します: {names}' },
  remove: { en: 'Delete permanently', ja: '完全に削除' },
  resultsTitle: { en: 'Freed {size}', ja: '{size} を解放しました' },
  expired: { en: 'The confirmation expired', ja: '確認の有効期限が切れました' },
  status: { en: 'Status', ja: '状態' },
  dupesTitle: { en: 'Duplicate files in Downloads', ja: 'ダウンロード内の重複ファイル' },
  noDupes: { en: 'No duplicate files were found in Downloads.', ja: 'ダウンロードに重複ファイルは見つかりませんでした。' },
  keep: { en: 'The first copy of each group stays; tick the copies to move to the trash.', ja: '各グループの最初のコピーは残ります。ごみ箱へ移すコピーを選んでください。' },
  trashSelected: { en: 'Move selected to the trash', ja: '選択したものをごみ箱へ移動' },
  trashTitle: { en: 'Move {n} copies to the trash?', ja: '{n} 個のコピーをごみ箱へ移動しますか？' },
  trashBody: { en: 'They can be restored from the trash afterwards.', ja: 'あとでごみ箱から元に戻せます。' },
  move: { en: 'Move to trash', ja: 'ごみ箱へ移動' },
  moved: { en: 'In the trash', ja: 'ごみ箱にあります' },
  restore: { en: 'Restore', ja: '元に戻す' },
  restored: { en: 'Restored', ja: '元に戻しました' },
  copies: { en: '{n} copies', ja: '{n} 個のコピー' },
  saveable: { en: '{size} saveable', ja: '{size} 節約可能' },
} satisfies Record<string, Text>;

const STATUS: Record<string, Text> = {
  deleted: { en: 'Deleted', ja: '削除済み' },
  partial: { en: 'Partly deleted', ja: '一部削除' },
  skipped: { en: 'Skipped', ja: 'スキップ' },
  missing: { en: 'Already gone', ja: '既にありません' },
  failed: { en: 'Failed', ja: '失敗' },
};

interface TempRow {
  name_en: string;
  name_ja: string;
  path: string;
  size: number;
  size_fmt: string;
  category: string;
}

function fmtBytes(n: number): string {
  if (n >= 1073741824) return `${(n / 1073741824).toFixed(1)} GB`;
  if (n >= 1048576) return `${Math.round(n / 1048576)} MB`;
  if (n >= 1024) return `${Math.round(n / 1024)} KB`;
  return `${n} B`;
}

export function tempCleanupCard(): HTMLElement {
  const body = h('div', { class: 'card-body' }, h('p', { class: 'muted' }, tr(T.measuring)));
  void drawTemp(body);
  return h('section', { class: 'card', id: 'storage-temp' }, cardHeader('privacy', tr(T.tempTitle)), body);
}

async function drawTemp(body: HTMLElement, results: HTMLElement | null = null): Promise<void> {
  const r = (await AgentAPI.quick_temp_scan()) as { items?: TempRow[] };
  const items = r.items ?? [];
  const ja = currentLang() === 'ja';
  const max = Math.max(1, ...items.map((i) => i.size));
  const checks = new Map<string, HTMLInputElement>();
  const list = h(
    'ul',
    { class: 'size-list', id: 'temp-list' },
    items.map((item) => {
      const box = h('input', { type: 'checkbox', checked: true, 'data-path': item.path, 'aria-label': item.name_en });
      checks.set(item.path, box);
      return h(
        'li',
        { class: 'size-row size-row-check', 'data-cat': item.category },
        box,
        h('div', { class: 'size-name' }, h('strong', null, ja ? item.name_ja : item.name_en), h('span', { class: 'path', title: item.path }, item.path)),
        bar(item.size / max),
        h('span', { class: 'size-value' }, item.size_fmt),
      );
    }),
  );
  const run = async () => {
    const chosen = items.filter((i) => checks.get(i.path)?.checked);
    if (chosen.length === 0) return;
    const total = chosen.reduce((s, i) => s + i.size, 0);
    const kept = items.filter((i) => !checks.get(i.path)?.checked);
    const ask = (await AgentAPI.cleanup_files(chosen.map((i) => i.path))) as { needs_confirm?: boolean; token?: string };
    if (!ask.needs_confirm || !ask.token) return;
    const agreed = await confirmDialog({
      title: fmt(T.previewTitle, { n: chosen.length, size: fmtBytes(total) }),
      message: [
        h('ul', { class: 'preview-list', id: 'cleanup-preview' }, chosen.map((i) => h('li', null, h('strong', null, ja ? i.name_ja : i.name_en), ' — ', i.size_fmt, h('div', { class: 'path' }, i.path)))),
        kept.length ? h('p', { class: 'muted small' }, fmt(T.skipped, { names: kept.map((i) => (ja ? i.name_ja : i.name_en)).join(', ') })) : null,
        h('p', { class: 'muted small' }, tr(T.rule)),
      ],
      confirm: tr(T.remove),
      danger: true,
    });
    if (!agreed) return;
    const done = (await AgentAPI.cleanup_files(chosen.map((i) => i.path), ask.token)) as {
      ok?: boolean;
      msg?: string;
      results?: { path: string; status: string; freed: number; error: string }[];
      totalFreedFmt?: string;
    };
    if (done.ok === false) {
      toast('error', tr(T.expired), done.msg);
      return;
    }
    const table = h(
      'div',
      { class: 'cleanup-results', id: 'cleanup-results' },
      h('h3', null, fmt(T.resultsTitle, { size: done.totalFreedFmt ?? '0 B' })),
      h(
        'ul',
        { class: 'result-list' },
        (done.results ?? []).map((res) =>
          h(
            'li',
            { class: `result-row status-${res.status}`, 'data-status': res.status },
            h('span', { class: `badge status-badge status-${res.status}` }, STATUS[res.status] ? tr(STATUS[res.status]) : res.status),
            h('span', { class: 'path' }, res.path),
            h('span', { class: 'size-value' }, fmtBytes(res.freed)),
            res.error ? h('span', { class: 'muted small' }, res.error) : null,
          ),
        ),
      ),
    );
    await drawTemp(body, table);
  };
  replaceChildren(
    body,
    items.length === 0 ? h('p', { class: 'muted', id: 'temp-none' }, tr(T.none)) : list,
    items.length ? h('div', { class: 'card-actions' }, h('button', { type: 'button', class: 'button button-primary', id: 'cleanup-preview-button', onclick: () => void run() }, tr(T.preview))) : null,
    h('p', { class: 'muted small temp-rule' }, tr(T.rule)),
    results,
  );
}

// Copies moved to the trash in this session, by their path: where they wait now.
const trashed = new Map<string, string>();

export function dupesCard(groups: DupeGroup[]): HTMLElement {
  const body = h('div', { class: 'card-body' });
  const draw = () => {
    if (groups.length === 0) return replaceChildren(body, h('p', { class: 'muted' }, tr(T.noDupes)));
    const boxes: HTMLInputElement[] = [];
    const list = h(
      'ul',
      { class: 'dupe-list', id: 'dupe-list' },
      groups.map((g) =>
        h(
          'li',
          { class: 'dupe-group' },
          h(
            'div',
            { class: 'dupe-head' },
            h('strong', { class: 'dupe-name' }, g.name),
            h('span', { class: 'badge badge-muted' }, fmt(T.copies, { n: g.count })),
            h('span', { class: 'dupe-save' }, fmt(T.saveable, { size: g.saveable })),
          ),
          h(
            'ul',
            { class: 'dupe-paths' },
            g.paths.map((path, i) => {
              const where = trashed.get(path);
              if (where) {
                return h(
                  'li',
                  { class: 'dupe-path is-trashed' },
                  h('span', { class: 'badge badge-muted' }, tr(T.moved)),
                  h('span', { class: 'path' }, path),
                  h('button', {
                    type: 'button',
                    class: 'button button-small',
                    'data-restore': path,
                    onclick: async () => {
                      const r = (await AgentAPI.restore_from_recycle_bin(where)) as { ok?: boolean; msg?: string };
                      if (r.ok) {
                        trashed.delete(path);
                        toast('success', tr(T.restored), path);
                      } else toast('error', r.msg ?? '');
                      draw();
                    },
                  }, tr(T.restore)),
                );
              }
              const box = h('input', { type: 'checkbox', checked: i > 0, disabled: i === 0, 'data-path': path, 'aria-label': path });
              if (i > 0) boxes.push(box);
              return h('li', { class: 'dupe-path' }, box, h('span', { class: 'path', title: path }, path));
            }),
          ),
        ),
      ),
    );
    const move = async () => {
      const chosen = boxes.filter((b) => b.checked).map((b) => b.dataset.path ?? '');
      if (chosen.length === 0) return;
      const ok = await confirmDialog({ title: fmt(T.trashTitle, { n: chosen.length }), message: tr(T.trashBody), confirm: tr(T.move) });
      if (!ok) return;
      for (const path of chosen) {
        const r = (await AgentAPI.delete_to_recycle_bin(path)) as { ok?: boolean; msg?: string; trashed?: string };
        if (r.ok && r.trashed) trashed.set(path, r.trashed);
        else toast('error', r.msg ?? '', path);
      }
      draw();
    };
    replaceChildren(
      body,
      h('p', { class: 'muted small' }, tr(T.keep)),
      list,
      h('div', { class: 'card-actions' }, h('button', { type: 'button', class: 'button', id: 'dupes-trash', onclick: () => void move() }, tr(T.trashSelected))),
    );
  };
  draw();
  return h('section', { class: 'card', id: 'storage-dupes' }, cardHeader('organize', tr(T.dupesTitle)), body);
}
