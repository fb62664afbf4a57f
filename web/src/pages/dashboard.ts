import {
  DASH,
  fmtDuration,
  fmtNumber,
  fmtTime,
  payloadLabel,
  reportAddress,
  scoreLabelOf,
  scoreTone,
  type HistoryRow,
  type ScanPayload,
} from '../scan/model';
import { briefingSlot } from '../diagnostics/briefing-card';
import { openReport } from '../scan/report';
import { busy, cancelScan, ensureHistory, historyState, onScanChange, scanState } from '../scan/store';
import { showSection } from '../shell';
import { h, replaceChildren, type Child } from '../ui/dom';
import { fmt, tr, type Text } from '../ui/i18n';
import { icon } from '../ui/icons';
import { toast } from '../ui/toast';
import { C, bar, cardHeader, issueList, requestScan } from './scan-common';

// The dashboard: starting and following a scan, and the result of the last one.

const T = {
  heroTitle: { en: 'Health check', ja: 'ヘルスチェック' },
  heroText: {
    en: 'A full scan looks at free space, temporary files, start-up programs, memory and duplicate downloads. A quick scan skips the duplicate search.',
    ja: 'フルスキャンでは空き容量・一時ファイル・スタートアップ・メモリ・ダウンロード内の重複ファイルを確認します。クイックスキャンは重複ファイルの検索を省略します。',
  },
  scanning: { en: 'Scanning…', ja: 'スキャン中…' },
  starting: { en: 'Starting the scan…', ja: 'スキャンを開始しています…' },
  scanningQuick: { en: 'Quick scan in progress…', ja: 'クイックスキャン実行中…' },
  scanningFull: { en: 'Full scan in progress…', ja: 'フルスキャン実行中…' },
  files: { en: '{done} of {total} files checked for duplicates', ja: '重複チェック {done} / {total} ファイル' },
  noFigures: {
    en: 'Checking disk, temporary files, start-up programs and memory.',
    ja: 'ディスク・一時ファイル・スタートアップ・メモリを確認しています。',
  },
  elapsed: { en: 'Elapsed {time}', ja: '経過 {time}' },
  seconds: { en: '{n} s', ja: '{n} 秒' },
  cancel: { en: 'Cancel', ja: '中止' },
  cancelling: { en: 'Cancelling…', ja: '中止しています…' },
  cancelFailed: { en: 'The scan could not be cancelled', ja: 'スキャンを中止できませんでした' },
  cancelled: { en: 'The scan was cancelled. Nothing was recorded as a result.', ja: 'スキャンを中止しました。結果は記録されていません。' },
  failed: { en: 'The scan failed', ja: 'スキャンに失敗しました' },
  scoreTitle: { en: 'Health score', ja: 'ヘルススコア' },
  issuesCount: { en: '{n} issue(s) found', ja: '{n} 件の問題' },
  noIssuesCount: { en: 'No issues found', ja: '問題は見つかりませんでした' },
  scannedAt: { en: 'Scanned {at}', ja: 'スキャン日時 {at}' },
  took: { en: 'Took {time}', ja: '所要時間 {time}' },
  issuesTitle: { en: 'What needs attention', ja: '対応が必要な項目' },
  allGood: { en: 'Everything looks fine. Nothing needs your attention right now.', ja: 'すべて良好です。今のところ対応が必要な項目はありません。' },
  disk: { en: 'Free space', ja: '空き容量' },
  diskUsed: { en: '{used} used of {total} GB', ja: '使用 {used} / 全体 {total} GB' },
  pctFree: { en: '{pct}% free', ja: '{pct}% 空き' },
  freeable: { en: 'Reclaimable', ja: '解放可能' },
  freeableSub: { en: 'Temporary files and duplicates', ja: '一時ファイルと重複ファイル' },
  temp: { en: 'Temporary files', ja: '一時ファイル' },
  tempSub: { en: '{n} location(s)', ja: '{n} か所' },
  dupes: { en: 'Duplicates', ja: '重複ファイル' },
  dupeGroups: { en: '{n} group(s) in Downloads', ja: 'ダウンロード内 {n} グループ' },
  dupesSkipped: { en: 'Not searched in a quick scan', ja: 'クイックスキャンでは検索しません' },
  startup: { en: 'Start-up programs', ja: 'スタートアップ' },
  startupSub: { en: '{personal} personal · {it} IT-managed', ja: '個人 {personal} · IT管理 {it}' },
  memory: { en: 'Installed memory', ja: '搭載メモリ' },
  memorySub: { en: 'Top processes use {mb} MB', ja: '上位プロセスの使用量 {mb} MB' },
  processes: { en: 'Memory by process', ja: 'プロセス別メモリ' },
  noProcesses: { en: 'No processes were listed.', ja: 'プロセスは取得されませんでした。' },
  lastScanTitle: { en: 'Last completed scan', ja: '前回完了したスキャン' },
  lastScanText: {
    en: 'From the history. Run a scan to see the full details here.',
    ja: '履歴から表示しています。詳しい結果を見るにはスキャンを実行してください。',
  },
  noHistory: {
    en: 'No scan has been completed on this computer yet. Start one to get a health score and a report.',
    ja: 'このコンピューターではまだスキャンが完了していません。スキャンを実行するとヘルススコアとレポートが作成されます。',
  },
  historyFailed: { en: 'The history could not be read', ja: '履歴を読み込めませんでした' },
  score: { en: 'Score', ja: 'スコア' },
  duration: { en: 'Duration', ja: '所要時間' },
  mb: { en: '{n} MB', ja: '{n} MB' },
  gb: { en: '{n} GB', ja: '{n} GB' },
} satisfies Record<string, Text>;

let host: HTMLElement | null = null;
let cancelling = false;

onScanChange((change) => {
  if (!host?.isConnected) return;
  if (change === 'progress') updateProgress();
  else {
    if (change === 'state' && !busy()) cancelling = false;
    draw();
  }
});

export function renderDashboard(node: HTMLElement): void {
  host = node;
  ensureHistory();
  draw();
}

function draw(): void {
  if (!host) return;
  const s = scanState();
  const parts: Child[] = [briefingSlot(), heroCard()];
  if (!busy() && s.outcome?.kind === 'cancelled') {
    parts.push(h('div', { class: 'scan-outcome tone-info', id: 'scan-outcome', 'data-outcome': 'cancelled', role: 'status' }, icon('info', 18), tr(T.cancelled)));
  } else if (!busy() && s.outcome?.kind === 'error') {
    parts.push(
      h(
        'div',
        { class: 'scan-outcome tone-error', id: 'scan-outcome', 'data-outcome': 'error', role: 'alert' },
        icon('alert', 18),
        h('div', null, h('strong', null, tr(T.failed)), h('span', null, s.outcome.message)),
      ),
    );
  }
  if (s.payload) parts.push(results(s.payload));
  else parts.push(lastScanCard());
  replaceChildren(host, h('div', { class: 'dashboard' }, parts));
}

// ---- starting and following ------------------------------------------------------------

function heroCard(): HTMLElement {
  const running = busy();
  const buttons = h(
    'div',
    { class: 'hero-actions' },
    h(
      'button',
      { type: 'button', class: 'button button-primary', id: 'scan-full', disabled: running, onclick: () => void requestScan(false) },
      icon('pulse', 18),
      tr(C.fullScan),
    ),
    h(
      'button',
      { type: 'button', class: 'button', id: 'scan-quick', disabled: running, onclick: () => void requestScan(true) },
      tr(C.quickScan),
    ),
  );
  return h(
    'section',
    { class: 'card hero', 'aria-busy': running ? 'true' : null },
    h(
      'div',
      { class: 'hero-top' },
      h('div', { class: 'hero-text' }, h('h2', null, tr(T.heroTitle)), h('p', { class: 'muted' }, tr(T.heroText))),
      buttons,
    ),
    running ? progressBlock() : null,
  );
}

function progressMode(): 'determinate' | 'indeterminate' {
  const s = scanState();
  if (s.kind === 'quick') return 'indeterminate';
  if (s.kind === 'full') return 'determinate';
  // Started elsewhere: a quick scan never reports figures, a full one does once hashing begins.
  return s.progress.pct > 0 ? 'determinate' : 'indeterminate';
}

function progressBlock(): HTMLElement {
  const s = scanState();
  const cancel = h(
    'button',
    {
      type: 'button',
      class: 'button',
      id: 'scan-cancel',
      disabled: cancelling || s.starting,
      onclick: async () => {
        cancelling = true;
        draw();
        try {
          await cancelScan();
        } catch (e) {
          cancelling = false;
          draw();
          toast('error', tr(T.cancelFailed), e instanceof Error ? e.message : String(e));
        }
      },
    },
    tr(cancelling ? T.cancelling : T.cancel),
  );
  const block = h(
    'div',
    { class: 'scan-progress', id: 'scan-progress', role: 'progressbar', 'aria-valuemin': '0', 'aria-valuemax': '100' },
    h(
      'div',
      { class: 'scan-progress-head' },
      h('span', { class: 'spinner' }),
      h('strong', { class: 'scan-progress-title' }),
      h('span', { class: 'scan-pct', id: 'scan-pct' }),
      h('span', { class: 'scan-elapsed muted' }),
      cancel,
    ),
    h('div', { class: 'progress-track' }, h('div', { class: 'progress-fill' })),
    h('p', { class: 'scan-progress-detail muted' }),
  );
  fillProgress(block);
  return block;
}

function updateProgress(): void {
  const block = host?.querySelector<HTMLElement>('#scan-progress');
  if (block) fillProgress(block);
  else draw();
}

function fillProgress(block: HTMLElement): void {
  const s = scanState();
  const mode = progressMode();
  const pct = Math.round(s.progress.pct);
  block.dataset.mode = mode;
  const title = s.starting ? T.starting : s.kind === 'quick' ? T.scanningQuick : s.kind === 'full' ? T.scanningFull : T.scanning;
  block.querySelector('.scan-progress-title')!.textContent = tr(title);
  block.querySelector('.scan-pct')!.textContent = mode === 'determinate' ? `${pct}%` : '';
  const elapsed = s.startedAt ? Date.now() - s.startedAt : 0;
  const seconds = Math.floor(elapsed / 1000);
  const time = seconds < 60 ? fmt(T.seconds, { n: seconds }) : fmtDuration(seconds * 1000);
  block.querySelector('.scan-elapsed')!.textContent = s.running ? fmt(T.elapsed, { time }) : '';
  const fill = block.querySelector<HTMLElement>('.progress-fill')!;
  fill.style.width = mode === 'determinate' ? `${pct}%` : '';
  if (mode === 'determinate') block.setAttribute('aria-valuenow', String(pct));
  else block.removeAttribute('aria-valuenow');
  block.querySelector('.scan-progress-detail')!.textContent =
    mode === 'determinate' && s.progress.total > 0 && pct > 0
      ? fmt(T.files, { done: fmtNumber(s.progress.done), total: fmtNumber(s.progress.total) })
      : tr(T.noFigures);
}

// ---- the result ------------------------------------------------------------------------

export function scoreRing(score: number | null, size = 148): HTMLElement {
  const SVG = 'http://www.w3.org/2000/svg';
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 120 120');
  svg.setAttribute('width', String(size));
  svg.setAttribute('height', String(size));
  svg.setAttribute('aria-hidden', 'true');
  const r = 52;
  const length = 2 * Math.PI * r;
  for (const [cls, share] of [
    ['ring-track', 1],
    ['ring-value', score === null ? 0 : Math.max(0, Math.min(100, score)) / 100],
  ] as const) {
    const circle = document.createElementNS(SVG, 'circle');
    circle.setAttribute('cx', '60');
    circle.setAttribute('cy', '60');
    circle.setAttribute('r', String(r));
    circle.setAttribute('class', cls);
    circle.setAttribute('stroke-dasharray', `${(length * share).toFixed(2)} ${length.toFixed(2)}`);
    svg.appendChild(circle);
  }
  return h(
    'div',
    { class: `score-ring tone-${scoreTone(score)}`, style: `width:${size}px;height:${size}px` },
    svg,
    h('span', { class: 'score-value', id: 'score-value' }, score === null ? DASH : String(score)),
  );
}

function scoreCard(p: ScanPayload): HTMLElement {
  const issues = p.issues ?? p.issueDetails.length;
  return h(
    'section',
    { class: 'card score-card', id: 'score-card' },
    scoreRing(p.score),
    h(
      'div',
      { class: 'score-text' },
      h('span', { class: 'eyebrow' }, tr(T.scoreTitle)),
      h('strong', { class: `score-label tone-${scoreTone(p.score)}`, id: 'score-label' }, payloadLabel(p) || DASH),
      h('span', { class: 'score-issues' }, issues > 0 ? fmt(T.issuesCount, { n: issues }) : tr(T.noIssuesCount)),
      h('span', { class: 'muted small' }, fmt(T.scannedAt, { at: fmtTime(p.at) })),
      h('span', { class: 'muted small', id: 'scan-duration' }, fmt(T.took, { time: fmtDuration(p.durationMs) })),
      h(
        'button',
        { type: 'button', class: 'button', id: 'open-report', disabled: !p.reportUri, onclick: () => void openReport(p.reportUri) },
        icon('events', 18),
        tr(C.openReport),
      ),
    ),
  );
}

function issuesCard(p: ScanPayload): HTMLElement {
  const body =
    p.issueDetails.length === 0 ? h('p', { class: 'all-good' }, icon('check', 18), tr(T.allGood)) : issueList(p.issueDetails, 'issue-list');
  return h('section', { class: 'card issues-card' }, cardHeader('alert', tr(T.issuesTitle)), h('div', { class: 'card-body' }, body));
}

function metric(id: string, iconName: string, label: Text, value: string, sub: Child, extra?: Child, page?: string): HTMLElement {
  return h(
    'section',
    {
      class: page ? 'card metric metric-link' : 'card metric',
      id,
      onclick: page ? () => showSection(page) : null,
    },
    h('div', { class: 'metric-head' }, h('span', { class: 'card-icon' }, icon(iconName, 16)), h('span', { class: 'metric-label' }, tr(label))),
    h('strong', { class: 'metric-value' }, value || DASH),
    h('span', { class: 'metric-sub muted' }, sub),
    extra ?? null,
  );
}

function results(p: ScanPayload): HTMLElement {
  const used = p.diskUsedGb;
  const total = p.diskTotalGb;
  const pctFree = p.diskPctFree;
  const diskTone = pctFree === null ? '' : pctFree < 10 ? 'danger' : pctFree < 20 ? 'warn' : 'ok';
  const quick = scanState().payloadKind === 'quick';
  const metrics = h(
    'div',
    { class: 'metric-grid' },
    metric(
      'metric-disk',
      'storage',
      T.disk,
      p.diskFmtFree,
      h('span', null, pctFree === null ? DASH : fmt(T.pctFree, { pct: pctFree }), ' · ', used !== null && total !== null ? fmt(T.diskUsed, { used: fmtNumber(used, 1), total: fmtNumber(total, 1) }) : DASH),
      used !== null && total ? bar(used / total, diskTone) : null,
      'storage',
    ),
    metric('metric-freeable', 'check', T.freeable, p.freeable, tr(T.freeableSub), null, 'storage'),
    metric('metric-temp', 'privacy', T.temp, p.temp, fmt(T.tempSub, { n: p.tempItems.length }), null, 'storage'),
    metric(
      'metric-dupes',
      'organize',
      T.dupes,
      p.dupes,
      quick ? tr(T.dupesSkipped) : fmt(T.dupeGroups, { n: fmtNumber(p.dupeGroups) }),
      null,
      'storage',
    ),
    metric(
      'metric-startup',
      'startup',
      T.startup,
      fmtNumber(p.startupTotal),
      fmt(T.startupSub, { personal: fmtNumber(p.startupPersonal), it: fmtNumber(p.startupIT) }),
      null,
      'startup',
    ),
    metric(
      'metric-ram',
      'sysinfo',
      T.memory,
      p.totalRamGb === null ? DASH : fmt(T.gb, { n: fmtNumber(p.totalRamGb) }),
      p.totalUsedMb === null ? '' : fmt(T.memorySub, { mb: fmtNumber(p.totalUsedMb) }),
    ),
  );
  return h(
    'div',
    { class: 'results', id: 'scan-results', 'data-scan-id': p.scanId },
    h('div', { class: 'results-top' }, scoreCard(p), issuesCard(p)),
    metrics,
    processCard(p),
  );
}

function processCard(p: ScanPayload): HTMLElement {
  const max = Math.max(1, ...p.processes.map((x) => x.memMb));
  const body =
    p.processes.length === 0
      ? h('p', { class: 'muted' }, tr(T.noProcesses))
      : h(
          'ul',
          { class: 'size-list', id: 'process-list' },
          p.processes.map((proc) =>
            h(
              'li',
              { class: 'size-row' },
              h('span', { class: 'size-name', title: proc.name }, proc.name || DASH),
              bar(proc.memMb / max, proc.memMb > 1500 ? 'warn' : ''),
              h('span', { class: 'size-value' }, fmt(T.mb, { n: fmtNumber(proc.memMb) })),
            ),
          ),
        );
  return h('section', { class: 'card' }, cardHeader('monitor', tr(T.processes)), h('div', { class: 'card-body' }, body));
}

// ---- no result in this session ----------------------------------------------------------

function lastScanCard(): HTMLElement {
  const { rows, error, loading } = historyState();
  if (rows === null) {
    if (error) {
      return h('section', { class: 'card last-scan muted', id: 'last-scan' }, h('p', null, tr(T.historyFailed), ': ', error));
    }
    return h('section', { class: 'card last-scan', id: 'last-scan', 'aria-busy': loading ? 'true' : null }, h('div', { class: 'loading' }, h('span', { class: 'spinner' })));
  }
  const newest = rows.find((r) => r.status === 'completed');
  if (!newest) {
    return h('section', { class: 'card last-scan', id: 'last-scan', 'data-state': 'none' }, h('p', { class: 'muted' }, tr(T.noHistory)));
  }
  return lastScanSummary(newest);
}

function lastScanSummary(row: HistoryRow): HTMLElement {
  const label = scoreLabelOf(row.score);
  return h(
    'section',
    { class: 'card last-scan', id: 'last-scan', 'data-state': 'history', 'data-scan-id': row.id },
    cardHeader('history', tr(T.lastScanTitle), h('span', { class: 'muted small' }, fmtTime(row.startTime))),
    h(
      'div',
      { class: 'last-scan-body' },
      scoreRing(row.score, 96),
      h(
        'div',
        { class: 'score-text' },
        h('strong', { class: `score-label tone-${scoreTone(row.score)}` }, label ? tr(label) : DASH),
        h('span', null, row.issues === null ? '' : row.issues > 0 ? fmt(T.issuesCount, { n: row.issues }) : tr(T.noIssuesCount)),
        h('span', { class: 'summary-line' }, row.summary || DASH),
        h('span', { class: 'muted small' }, fmt(T.took, { time: fmtDuration(row.durationMs) })),
        h('p', { class: 'muted small' }, tr(T.lastScanText)),
      ),
      row.reportPath
        ? h(
            'button',
            { type: 'button', class: 'button', onclick: () => void openReport(reportAddress(row.reportPath)) },
            icon('events', 18),
            tr(C.openReport),
          )
        : null,
    ),
  );
}
