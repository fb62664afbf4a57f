import { AgentAPI } from '../bridge/shim';
import { asArray, type ActionLogEntry, type ActionObject, type IssueObject, type TroubleshootAnswer } from '../diagnostics/model';
import { DASH, fmtNumber } from '../scan/model';
import { takeSectionIntent } from '../section-intent';
import { showSection } from '../shell';
import { confirmDialog } from '../ui/dialog';
import { h, replaceChildren, type Child } from '../ui/dom';
import { currentLang, fmt, tr, type Text } from '../ui/i18n';
import { icon } from '../ui/icons';
import { toast } from '../ui/toast';
import { cardHeader, errorCard, loadingRow } from './scan-common';

// Troubleshoot: runs the checks, shows what they found with the likely causes, offers the fixes
// that exist on this machine (each confirmed before it runs) and keeps a log of what was done.

const T = {
  introTitle: { en: 'Diagnostics', ja: '診断' },
  introText: {
    en: 'Looks at the last scan of this session, a fresh reading of the machine and the errors and crashes the system journal recorded, then suggests fixes.',
    ja: 'このセッションの最新スキャン、現在のマシンの状態、システムジャーナルに記録されたエラーとクラッシュを確認し、対処法を提案します。',
  },
  run: { en: 'Run diagnostics', ja: '診断を実行' },
  again: { en: 'Run again', ja: '再実行' },
  running: { en: 'Running diagnostics…', ja: '診断を実行しています…' },
  failed: { en: 'The diagnostics could not run', ja: '診断を実行できませんでした' },
  looked: { en: '{n} journal event(s) looked at · CPU {cpu}% · RAM {ram}%', ja: 'ジャーナルのイベント {n} 件を確認 · CPU {cpu}% · メモリ {ram}%' },
  healthy: { en: 'No problems found. Your computer looks healthy.', ja: '問題は見つかりませんでした。コンピューターは良好です。' },
  issuesTitle: { en: 'Issues found', ja: '見つかった問題' },
  causes: { en: 'Likely causes', ja: '考えられる原因' },
  fixes: { en: 'Fixes', ja: '対処' },
  noFixes: { en: 'No one-click fix for this one.', ja: 'ワンクリックの対処はありません。' },
  notOffered: { en: 'Not offered here', ja: 'この環境では利用できません' },
  confidence: { en: '{n}% sure', ja: '確度 {n}%' },
  confirmTitle: { en: 'Run this fix?', ja: 'この対処を実行しますか？' },
  openTitle: { en: 'Open the page for this fix?', ja: 'この対処のページを開きますか？' },
  confirmRun: { en: 'Run', ja: '実行' },
  confirmOpen: { en: 'Open page', ja: 'ページを開く' },
  pageNote: {
    en: 'This fix is carried out on its own page, where you review it before anything changes.',
    ja: 'この対処は専用のページで行います。変更の前に内容を確認できます。',
  },
  done: { en: 'Done', ja: '完了' },
  actionFailed: { en: 'The fix could not run', ja: '対処を実行できませんでした' },
  logTitle: { en: 'Action log', ja: '実行記録' },
  logEmpty: { en: 'No fixes have been run yet.', ja: 'まだ対処は実行されていません。' },
  ok: { en: 'OK', ja: '成功' },
  notOk: { en: 'Failed', ja: '失敗' },
} satisfies Record<string, Text>;

const SEVERITY: Record<string, Text> = {
  critical: { en: 'Critical', ja: '重大' },
  error: { en: 'Error', ja: 'エラー' },
  warning: { en: 'Warning', ja: '警告' },
};

interface State {
  running: boolean;
  answer: TroubleshootAnswer | null;
  failure: string | null;
  log: ActionLogEntry[];
  busy: string | null;
}

const state: State = { running: false, answer: null, failure: null, log: [], busy: null };
let host: HTMLElement | null = null;

export function renderTroubleshoot(node: HTMLElement): void {
  host = node;
  const intent = takeSectionIntent('troubleshoot');
  draw();
  void loadLog();
  if (intent === 'run_diagnose' && !state.running) void run();
}

async function run(): Promise<void> {
  state.running = true;
  state.failure = null;
  draw();
  try {
    const answer = (await AgentAPI.run_troubleshoot()) as TroubleshootAnswer;
    state.answer = { issues: asArray<IssueObject>(answer?.issues), metrics: answer?.metrics ?? null, event_count: answer?.event_count ?? 0 };
  } catch (e) {
    state.failure = e instanceof Error ? e.message : String(e);
  } finally {
    state.running = false;
    draw();
  }
}

async function loadLog(): Promise<void> {
  try {
    state.log = asArray<ActionLogEntry>(await AgentAPI.get_action_log());
  } catch {
    state.log = [];
  }
  const card = host?.querySelector('#action-log');
  if (card) card.replaceWith(logCard());
}

function pick(en: string, ja: string): string {
  return currentLang() === 'ja' ? ja || en : en;
}

function draw(): void {
  if (!host) return;
  const parts: Child[] = [introCard()];
  if (state.failure) parts.push(errorCard(T.failed, state.failure, () => void run()));
  else if (state.running && !state.answer) parts.push(h('section', { class: 'card' }, h('div', { class: 'card-body' }, loadingRow(T.running))));
  else if (state.answer) parts.push(issuesCard(state.answer));
  parts.push(logCard());
  replaceChildren(host, h('div', { class: 'diag-page', 'aria-busy': state.running ? 'true' : null }, parts));
}

function introCard(): HTMLElement {
  const a = state.answer;
  const m = (a?.metrics ?? {}) as Record<string, unknown>;
  const pct = (v: unknown) => (typeof v === 'number' ? fmtNumber(v, 1) : DASH);
  return h(
    'section',
    { class: 'card hero' },
    h(
      'div',
      { class: 'hero-top' },
      h(
        'div',
        { class: 'hero-text' },
        h('h2', null, tr(T.introTitle)),
        h('p', { class: 'muted' }, tr(T.introText)),
        a ? h('p', { class: 'muted small', id: 'troubleshoot-basis' }, fmt(T.looked, { n: fmtNumber(a.event_count), cpu: pct(m.cpu_pct), ram: pct(m.ram_pct) })) : null,
      ),
      h(
        'div',
        { class: 'hero-actions' },
        h(
          'button',
          { type: 'button', class: 'button button-primary', id: 'troubleshoot-run', disabled: state.running, onclick: () => void run() },
          state.running ? h('span', { class: 'spinner' }) : icon('troubleshoot', 18),
          tr(state.running ? T.running : a ? T.again : T.run),
        ),
      ),
    ),
  );
}

function issuesCard(a: TroubleshootAnswer): HTMLElement {
  if (a.issues.length === 0)
    return h('section', { class: 'card', id: 'issues-card' }, h('p', { class: 'all-good card-body', id: 'troubleshoot-healthy' }, icon('check', 18), tr(T.healthy)));
  return h(
    'section',
    { class: 'card', id: 'issues-card' },
    cardHeader('alert', tr(T.issuesTitle), h('span', { class: 'muted small' }, fmtNumber(a.issues.length))),
    h('ul', { class: 'diag-issues', id: 'diag-issues' }, a.issues.map(issueRow)),
  );
}

function issueRow(issue: IssueObject): HTMLElement {
  const sev = SEVERITY[issue.severity] ?? { en: issue.severity, ja: issue.severity };
  const leftOut = issue.actions_left_out ?? [];
  return h(
    'li',
    { class: `diag-issue sev-${issue.severity}`, 'data-issue': issue.id },
    h(
      'div',
      { class: 'diag-issue-head' },
      h('span', { class: `badge tone-${issue.severity === 'critical' ? 'danger' : issue.severity === 'error' ? 'error' : 'warn'}` }, tr(sev)),
      h('strong', { class: 'diag-issue-title' }, pick(issue.title, issue.title_ja)),
      h('span', { class: 'muted small' }, fmt(T.confidence, { n: issue.confidence })),
    ),
    h('p', { class: 'muted' }, pick(issue.description, issue.description_ja)),
    issue.causes.length
      ? h('div', { class: 'diag-causes' }, h('span', { class: 'eyebrow' }, tr(T.causes)), h('ul', null, issue.causes.map((c) => h('li', null, tr(c)))))
      : null,
    h(
      'div',
      { class: 'diag-actions' },
      issue.actions.length === 0 && leftOut.length === 0 ? h('span', { class: 'muted small' }, tr(T.noFixes)) : null,
      issue.actions.map((action) => actionButton(action)),
    ),
    leftOut.length
      ? h(
          'ul',
          { class: 'diag-left-out muted small' },
          leftOut.map((l) => h('li', { 'data-action': l.id }, h('strong', null, tr(T.notOffered), ': ', pick(l.label, l.label_ja)), ' — ', pick(l.reason, l.reason_ja))),
        )
      : null,
  );
}

function actionButton(action: ActionObject): HTMLElement {
  return h(
    'button',
    {
      type: 'button',
      class: action.safety === 'confirm' ? 'button button-small diag-action is-confirm' : 'button button-small diag-action',
      'data-action': action.id,
      disabled: state.busy !== null,
      title: pick(action.description, action.description_ja),
      onclick: () => void execute(action),
    },
    action.page ? icon('arrow', 14) : icon('check', 14),
    pick(action.label, action.label_ja),
  );
}

async function execute(action: ActionObject): Promise<void> {
  const onPage = Boolean(action.page);
  const agreed = await confirmDialog({
    title: tr(onPage ? T.openTitle : T.confirmTitle),
    message: [
      h('strong', null, pick(action.label, action.label_ja)),
      h('p', null, pick(action.description, action.description_ja)),
      onPage ? h('p', { class: 'muted small' }, tr(T.pageNote)) : null,
    ],
    confirm: tr(onPage ? T.confirmOpen : T.confirmRun),
    danger: action.safety === 'confirm' && !onPage,
  });
  if (!agreed) return;
  if (onPage) {
    showSection(action.page);
    return;
  }
  state.busy = action.id;
  draw();
  try {
    const result = (await AgentAPI.execute_action(action.id)) as ActionLogEntry['result'];
    if (result?.ok) toast('success', tr(T.done), result.note ?? pick(action.label, action.label_ja));
    else toast('error', tr(T.actionFailed), result?.error ?? '');
  } catch (e) {
    toast('error', tr(T.actionFailed), e instanceof Error ? e.message : String(e));
  } finally {
    state.busy = null;
    draw();
    void loadLog();
  }
}

function logCard(): HTMLElement {
  const rows = [...state.log].reverse();
  return h(
    'section',
    { class: 'card', id: 'action-log' },
    cardHeader('history', tr(T.logTitle)),
    rows.length === 0
      ? h('p', { class: 'card-body muted' }, tr(T.logEmpty))
      : h(
          'ul',
          { class: 'action-log-list' },
          rows.map((e) =>
            h(
              'li',
              { class: 'action-log-row', 'data-action': e.action, 'data-ok': e.result?.ok ? 'true' : 'false' },
              h('span', { class: `badge tone-${e.result?.ok ? 'ok' : 'error'}` }, tr(e.result?.ok ? T.ok : T.notOk)),
              h('code', null, e.action),
              h('span', { class: 'muted small action-log-detail' }, e.result?.ok ? e.result.note ?? e.result.action ?? '' : e.result?.error ?? ''),
              h('time', { class: 'muted small' }, e.timestamp),
            ),
          ),
        ),
  );
}
