import '../styles/organizer.css';
import { AgentAPI, bridge } from '../bridge/shim';
import { h, replaceChildren } from '../ui/dom';
import { confirmDialog } from '../ui/dialog';
import { currentLang, fmt, onLangChange, tr, type Text } from '../ui/i18n';
import { icon } from '../ui/icons';
import { toast } from '../ui/toast';
import { bar, cardHeader, loadingRow } from './scan-common';
import {
  categoryName,
  FOLDER_NAMES,
  message,
  type KnownFolders,
  type MoveResult,
  type OrgCategory,
  type OrgScan,
  type OrgSession,
  type UndoResult,
} from './organizer-model';

// Organizer: pick a folder, see its files grouped by the folder each category goes to, move one
// category at a time, and undo the last run from the history.

const T = {
  folderTitle: { en: 'Folder to organize', ja: '整理するフォルダー' },
  folderLabel: { en: 'Folder path', ja: 'フォルダーのパス' },
  browse: { en: 'Browse…', ja: '参照…' },
  scan: { en: 'Scan folder', ja: 'フォルダーをスキャン' },
  scanning: { en: 'Looking at the folder…', ja: 'フォルダーを確認しています…' },
  planTitle: { en: 'Plan', ja: '整理プラン' },
  planSummary: { en: '{files} · {size} · {cats}', ja: '{files} · {size} · {cats}' },
  planFile: { en: '{n} file', ja: '{n} 個のファイル' },
  planFiles: { en: '{n} files', ja: '{n} 個のファイル' },
  planCat: { en: '{n} category', ja: '{n} カテゴリ' },
  planCats: { en: '{n} categories', ja: '{n} カテゴリ' },
  organized: { en: '{n} category folder(s) already here', ja: 'カテゴリ別フォルダーが {n} 個あります' },
  skipped: { en: '{n} hidden or unreadable file(s) left alone', ja: '隠しファイル・読めないファイル {n} 個は対象外' },
  nothing: { en: 'Nothing to organize: no loose files lie in this folder.', ja: '整理するものはありません。このフォルダーに散らばったファイルはありません。' },
  file: { en: '{n} file', ja: '{n} 個' },
  files: { en: '{n} files', ja: '{n} 個' },
  move: { en: 'Organize', ja: '整理する' },
  more: { en: '…and {n} more', ja: 'ほか {n} 件' },
  confirmTitle: { en: 'Move {n} files?', ja: '{n} 個のファイルを移動しますか？' },
  confirmText: {
    en: '{n} files ({size}) will move into "{dest}". Nothing is overwritten: a name that is taken gets a number. You can undo this run afterwards.',
    ja: '{n} 個のファイル（{size}）を「{dest}」に移動します。上書きはしません。同じ名前がある場合は番号を付けます。あとで取り消せます。',
  },
  moving: { en: 'Moving {done} of {total}…', ja: '{total} 個中 {done} 個を移動中…' },
  moved: { en: 'Moved {n} file(s) into {dest}', ja: '{n} 個のファイルを {dest} に移動しました' },
  movedNone: { en: 'No file was moved', ja: '移動したファイルはありません' },
  failed: { en: '{n} file(s) were not moved', ja: '{n} 個のファイルは移動しませんでした' },
  aiTitle: { en: 'Suggestion', ja: '提案' },
  aiAsking: { en: 'Asking the local model…', ja: 'ローカルモデルに確認しています…' },
  aiFrom: { en: 'From {model}', ja: '{model} より' },
  aiTip: { en: 'The local model is offline; a general tip instead.', ja: 'ローカルモデルはオフラインです。一般的なヒントを表示しています。' },
  historyTitle: { en: 'History', ja: '履歴' },
  noHistory: { en: 'No runs in this folder yet.', ja: 'このフォルダーでの整理履歴はまだありません。' },
  undo: { en: 'Undo', ja: '取り消す' },
  undone: { en: 'Undone', ja: '取り消し済み' },
  undoOf: { en: 'Undo of {cat}', ja: '{cat} の取り消し' },
  runMoves: { en: '{n} file(s) moved', ja: '{n} 個移動' },
  runBack: { en: '{n} file(s) put back', ja: '{n} 個を元に戻しました' },
  onlyLast: { en: 'Only the most recent run can be undone.', ja: '取り消せるのは最新の整理だけです。' },
  undoTitle: { en: 'Undo the last run?', ja: '最後の整理を取り消しますか？' },
  undoText: {
    en: 'The {n} file(s) moved into "{cat}" go back where they were. A file whose old place is taken comes back with "(restored 1)" in its name.',
    ja: '「{cat}」に移動した {n} 個のファイルを元の場所に戻します。元の場所が使われている場合は名前に「(restored 1)」を付けて戻します。',
  },
  restored: { en: 'Put back {n} file(s)', ja: '{n} 個のファイルを元に戻しました' },
  missing: { en: '{n} file(s) were no longer there', ja: '{n} 個のファイルは見つかりませんでした' },
  undoFailed: { en: 'Could not undo', ja: '取り消せませんでした' },
  scanFailed: { en: 'The folder could not be scanned', ja: 'フォルダーをスキャンできませんでした' },
  callFailed: { en: 'Something went wrong', ja: 'エラーが発生しました' },
} satisfies Record<string, Text>;

const SHOWN_FILES = 6;

let host: HTMLElement | null = null;
let folder = '';
let known: KnownFolders = {};
let scan: OrgScan | null = null;
let scanning = false;
let moving: string | null = null;
let progress = { done: 0, total: 0 };
let lastResult: { category: string; result: MoveResult } | null = null;
let ai: { summary: string; model: string } | null = null;
let aiBusy = false;
let history: OrgSession[] = [];
let started = false;
const open = new Set<string>();

onLangChange(() => {
  // The model's suggestion is written in the page's language, so it is asked for again.
  if (scan && !scan.error && Object.keys(scan.categories).length && !aiBusy) void askModel(scan);
  if (host?.isConnected) draw();
});

// "1 file", "2 files"; Japanese has one form.
function count(one: Text, many: Text, n: number): string {
  return fmt(n === 1 ? one : many, { n });
}

export function renderOrganizer(node: HTMLElement): void {
  host = node;
  draw();
  if (!started) {
    started = true;
    void start();
  }
}

async function start(): Promise<void> {
  try {
    const [def, folders] = await Promise.all([
      AgentAPI.get_default_org_folder() as Promise<string>,
      AgentAPI.get_known_folders() as Promise<KnownFolders>,
    ]);
    known = folders ?? {};
    if (!folder) folder = def || known.downloads || '';
  } catch {
    // The field stays empty; the user can type a folder.
  }
  draw();
  if (folder) await scanFolder();
}

function fail(e: unknown): void {
  toast('error', tr(T.callFailed), e instanceof Error ? e.message : String(e));
}

async function scanFolder(): Promise<void> {
  if (!folder.trim() || scanning || moving) return;
  scanning = true;
  lastResult = null;
  ai = null;
  draw();
  try {
    scan = (await AgentAPI.scan_organize(folder.trim())) as OrgScan;
    if (scan.folder) folder = scan.folder;
    await loadHistory();
  } catch (e) {
    fail(e);
  } finally {
    scanning = false;
    draw();
  }
  if (scan && !scan.error && Object.keys(scan.categories).length) void askModel(scan);
}

async function askModel(result: OrgScan): Promise<void> {
  aiBusy = true;
  draw();
  try {
    const answer = (await AgentAPI.get_organize_ai(result, currentLang())) as { summary: string; model: string };
    if (result === scan) ai = answer;
  } catch {
    ai = null;
  } finally {
    aiBusy = false;
    draw();
  }
}

async function loadHistory(): Promise<void> {
  const answer = (await AgentAPI.get_organize_history(folder.trim())) as { sessions: OrgSession[]; error?: string };
  history = answer.sessions ?? [];
  if (answer.error) toast('error', message(`Could not read history: ${answer.error}`));
}

async function browse(): Promise<void> {
  try {
    const picked = (await AgentAPI.browse_folder()) as string | null;
    if (picked) {
      folder = picked;
      await scanFolder();
    }
  } catch (e) {
    fail(e);
  }
}

async function organize(cat: OrgCategory): Promise<void> {
  const dest = `${scan?.folder ?? folder}/${cat.name}`;
  const ok = await confirmDialog({
    title: fmt(T.confirmTitle, { n: cat.count }),
    message: fmt(T.confirmText, { n: cat.count, size: cat.total_fmt, dest }),
    confirm: tr(T.move),
  });
  if (!ok) return;
  moving = cat.name;
  progress = { done: 0, total: cat.count };
  draw();
  const poll = setInterval(async () => {
    try {
      const p = (await AgentAPI.get_organize_progress()) as { running: boolean; done: number; total: number };
      if (p.running && moving) {
        progress = { done: p.done, total: p.total };
        drawProgress();
      }
    } catch {
      // The next poll tries again.
    }
  }, 300);
  try {
    const files = cat.files.map((f) => ({ path: f.path, stamp: f.stamp }));
    const result = (await AgentAPI.apply_organize(scan?.folder ?? folder, cat.name, files)) as MoveResult;
    lastResult = { category: cat.name, result };
    if (result.moved > 0) toast('success', fmt(T.moved, { n: result.moved, dest: categoryName(cat.name) }));
    else toast('error', tr(T.movedNone), message(result.errors[0]));
  } catch (e) {
    fail(e);
  } finally {
    clearInterval(poll);
    moving = null;
  }
  await rescanKeepingResult();
}

// After a run the plan and the history are read again; the run's result stays on show.
async function rescanKeepingResult(): Promise<void> {
  const keep = lastResult;
  await scanFolder();
  lastResult = keep;
  draw();
}

async function undo(session: OrgSession): Promise<void> {
  const ok = await confirmDialog({
    title: tr(T.undoTitle),
    message: fmt(T.undoText, { n: session.moves?.length ?? 0, cat: categoryName(session.category) }),
    confirm: tr(T.undo),
  });
  if (!ok) return;
  try {
    const r = (await AgentAPI.undo_organize(scan?.folder ?? folder)) as UndoResult;
    if (!r.ok) {
      toast('error', tr(T.undoFailed), message(r.msg));
    } else {
      const extra = [r.missing ? fmt(T.missing, { n: r.missing }) : '', ...(r.failed ?? []).slice(0, 3)].filter(Boolean);
      toast(r.failed?.length ? 'error' : 'success', fmt(T.restored, { n: r.restored ?? 0 }), extra.join(' · ') || undefined);
    }
  } catch (e) {
    fail(e);
  }
  lastResult = null;
  await scanFolder();
}

function folderCard(): HTMLElement {
  const input = h('input', {
    class: 'input org-folder-input',
    id: 'org-folder',
    type: 'text',
    value: folder,
    list: 'org-known-folders',
    'aria-label': tr(T.folderLabel),
    spellcheck: 'false',
    oninput: (e: Event) => {
      folder = (e.target as HTMLInputElement).value;
    },
    onkeydown: (e: KeyboardEvent) => {
      if (e.key === 'Enter') void scanFolder();
    },
  });
  const entries = Object.entries(known).filter((entry): entry is [string, string] => typeof entry[1] === 'string');
  return h(
    'section',
    { class: 'card', id: 'org-folder-card' },
    cardHeader('folder', tr(T.folderTitle)),
    h(
      'div',
      { class: 'card-body org-folder-body' },
      h(
        'div',
        { class: 'org-folder-row' },
        input,
        h('datalist', { id: 'org-known-folders' }, entries.map(([, path]) => h('option', { value: path }))),
        // The native folder dialog exists only in the desktop window.
        bridge.kind === 'desktop'
          ? h('button', { type: 'button', class: 'button', id: 'org-browse', onclick: () => void browse() }, icon('folder', 16), tr(T.browse))
          : null,
        h(
          'button',
          { type: 'button', class: 'button button-primary', id: 'org-scan', disabled: scanning || !!moving, onclick: () => void scanFolder() },
          icon('pulse', 16),
          tr(T.scan),
        ),
      ),
      entries.length
        ? h(
            'div',
            { class: 'org-known', id: 'org-known' },
            entries.map(([key, path]) =>
              h(
                'button',
                {
                  type: 'button',
                  class: path === folder ? 'chip org-chip is-current' : 'chip org-chip',
                  'data-folder': key,
                  title: path,
                  onclick: () => {
                    folder = path;
                    void scanFolder();
                  },
                },
                FOLDER_NAMES[key] ? tr(FOLDER_NAMES[key]) : key,
              ),
            ),
          )
        : null,
    ),
  );
}

function categoryRow(cat: OrgCategory, largest: number, base: string): HTMLElement {
  const expanded = open.has(cat.name);
  const busyHere = moving === cat.name;
  return h(
    'li',
    { class: 'org-cat', 'data-category': cat.name, style: `--cat-color:${cat.color}` },
    h(
      'div',
      { class: 'org-cat-head' },
      h('span', { class: 'org-cat-icon', 'aria-hidden': 'true' }, cat.icon),
      h(
        'button',
        {
          type: 'button',
          class: 'org-cat-name',
          'aria-expanded': expanded ? 'true' : 'false',
          onclick: () => {
            if (expanded) open.delete(cat.name);
            else open.add(cat.name);
            draw();
          },
        },
        h('strong', null, categoryName(cat.name)),
        h(
          'span',
          { class: 'org-cat-dest muted small', title: `${base}/${cat.name}/` },
          icon('arrow', 12),
          h('code', { class: 'path' }, `${baseName(base)}/${cat.name}/`),
        ),
      ),
      h('span', { class: 'org-cat-count' }, count(T.file, T.files, cat.count)),
      h('span', { class: 'org-cat-size' }, cat.total_fmt),
      h(
        'button',
        {
          type: 'button',
          class: 'button button-small button-primary',
          'data-action': 'organize',
          disabled: !!moving || scanning,
          onclick: () => void organize(cat),
        },
        busyHere ? h('span', { class: 'spinner spinner-small' }) : icon('arrow', 14),
        tr(T.move),
      ),
    ),
    h('div', { class: 'org-cat-bar' }, bar(cat.total_size / largest)),
    busyHere ? h('div', { class: 'org-progress', id: 'org-progress' }) : null,
    expanded
      ? h(
          'ul',
          { class: 'org-files' },
          cat.files.slice(0, SHOWN_FILES).map((f) =>
            h('li', null, h('span', { class: 'org-file-name', title: f.path }, f.name), h('span', { class: 'muted' }, f.modified), h('span', null, f.fmt)),
          ),
          cat.files.length > SHOWN_FILES ? h('li', { class: 'muted' }, fmt(T.more, { n: cat.files.length - SHOWN_FILES })) : null,
        )
      : null,
  );
}

function baseName(path: string): string {
  const parts = path.split('/').filter(Boolean);
  return parts.at(-1) ?? path;
}

function drawProgress(): void {
  const node = document.getElementById('org-progress');
  if (!node) return;
  const share = progress.total ? progress.done / progress.total : 0;
  replaceChildren(node, bar(share), h('span', { class: 'muted small' }, fmt(T.moving, { done: progress.done, total: progress.total })));
}

function resultNotice(): HTMLElement | null {
  if (!lastResult) return null;
  const { category, result } = lastResult;
  const tone = result.failed ? 'tone-warn' : '';
  return h(
    'div',
    { class: `scan-outcome org-result ${tone}`, id: 'org-result', role: 'status' },
    icon(result.failed ? 'alert' : 'check', 18),
    h(
      'div',
      null,
      h('strong', null, result.moved ? fmt(T.moved, { n: result.moved, dest: categoryName(category) }) : tr(T.movedNone)),
      result.failed ? h('span', null, fmt(T.failed, { n: result.failed })) : null,
      result.errors.length ? h('ul', { class: 'org-errors' }, result.errors.map((e) => h('li', null, message(e)))) : null,
    ),
  );
}

function aiCard(): HTMLElement | null {
  if (!aiBusy && !ai?.summary) return null;
  return h(
    'div',
    { class: 'org-ai', id: 'org-ai' },
    h('span', { class: 'org-ai-icon' }, icon('insights', 18)),
    aiBusy
      ? loadingRow(T.aiAsking)
      : h(
          'div',
          null,
          h('strong', null, tr(T.aiTitle)),
          h('p', null, ai!.summary),
          h('span', { class: 'muted small' }, ai!.model ? fmt(T.aiFrom, { model: ai!.model }) : tr(T.aiTip)),
        ),
  );
}

function planCard(): HTMLElement {
  let body: HTMLElement | HTMLElement[];
  if (scanning && !moving) {
    body = loadingRow(T.scanning);
  } else if (!scan) {
    body = h('p', { class: 'muted' }, '');
  } else if (scan.error) {
    body = h('div', { class: 'scan-outcome tone-error', id: 'org-error', role: 'alert' }, icon('alert', 18), h('div', null, h('strong', null, tr(T.scanFailed)), h('span', null, message(scan.error))));
  } else {
    const cats = Object.values(scan.categories);
    const largest = Math.max(1, ...cats.map((c) => c.total_size));
    const base = scan.folder ?? folder;
    body = [
      h(
        'div',
        { class: 'page-strip', id: 'org-summary' },
        h('span', { class: 'chip chip-accent' }, fmt(T.planSummary, {
            files: count(T.planFile, T.planFiles, scan.total_files ?? 0),
            size: scan.total_fmt ?? '',
            cats: count(T.planCat, T.planCats, scan.category_count ?? 0),
          })),
        scan.already_organized ? h('span', { class: 'chip' }, fmt(T.organized, { n: scan.already_organized })) : null,
        scan.skipped ? h('span', { class: 'chip' }, fmt(T.skipped, { n: scan.skipped })) : null,
      ),
      resultNotice() ?? h('span', { hidden: true }),
      aiCard() ?? h('span', { hidden: true }),
      cats.length === 0
        ? h('p', { class: 'muted org-nothing', id: 'org-nothing' }, tr(T.nothing))
        : h('ul', { class: 'org-cats', id: 'org-plan' }, cats.map((c) => categoryRow(c, largest, base))),
    ];
  }
  return h('section', { class: 'card', id: 'org-plan-card' }, cardHeader('organize', tr(T.planTitle)), h('div', { class: 'card-body org-plan-body' }, body));
}

function historyCard(): HTMLElement {
  // Newest first: an undo entry undid the batch just below it.
  const undoneAt = new Set<number>();
  history.forEach((s, i) => {
    if (s.category === '__undo__') undoneAt.add(i + 1);
  });
  const canUndo = history.length > 0 && history[0].category !== '__undo__';
  const rows = history.map((s, i) => {
    const isUndo = s.category === '__undo__';
    const n = s.moves?.length ?? 0;
    return h(
      'li',
      { class: isUndo ? 'org-run is-undo' : 'org-run', 'data-index': i },
      h('span', { class: 'org-run-icon' }, icon(isUndo ? 'history' : 'organize', 16)),
      h(
        'div',
        { class: 'org-run-text' },
        h('strong', null, isUndo ? fmt(T.undoOf, { cat: categoryName(s.undoes) }) : categoryName(s.category)),
        h('span', { class: 'muted small' }, s.timestamp ?? '', ' · ', fmt(isUndo ? T.runBack : T.runMoves, { n })),
      ),
      i === 0 && canUndo
        ? h('button', { type: 'button', class: 'button button-small', 'data-action': 'undo', disabled: !!moving, onclick: () => void undo(s) }, icon('history', 14), tr(T.undo))
        : undoneAt.has(i)
          ? h('span', { class: 'badge badge-muted' }, tr(T.undone))
          : null,
    );
  });
  return h(
    'section',
    { class: 'card', id: 'org-history' },
    cardHeader('history', tr(T.historyTitle)),
    h(
      'div',
      { class: 'card-body' },
      history.length === 0
        ? h('p', { class: 'muted', id: 'org-no-history' }, tr(T.noHistory))
        : [h('ul', { class: 'org-runs' }, rows), history.length > 1 ? h('p', { class: 'muted small' }, tr(T.onlyLast)) : null],
    ),
  );
}

function draw(): void {
  if (!host) return;
  replaceChildren(host, h('div', { class: 'scan-page org-page' }, folderCard(), planCard(), historyCard()));
  drawProgress();
}
