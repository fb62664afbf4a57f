import type { IssueDetail } from '../scan/model';
import { startScan } from '../scan/store';
import { showSection } from '../shell';
import { h, type Child } from '../ui/dom';
import { currentLang, tr, type Text } from '../ui/i18n';
import { icon } from '../ui/icons';
import { toast } from '../ui/toast';

// Pieces that the scan sections share.

export const C = {
  fullScan: { en: 'Full scan', ja: 'フルスキャン' },
  quickScan: { en: 'Quick scan', ja: 'クイックスキャン' },
  runScan: { en: 'Run a scan', ja: 'スキャンを実行' },
  openReport: { en: 'Open report', ja: 'レポートを開く' },
  already: { en: 'A scan is already running', ja: 'すでにスキャンを実行中です' },
  alreadyDetail: {
    en: 'Wait for it to finish, or cancel it on the dashboard.',
    ja: '完了するまでお待ちいただくか、ダッシュボードで中止してください。',
  },
  notStarted: { en: 'The scan could not be started', ja: 'スキャンを開始できませんでした' },
  noScanTitle: { en: 'No scan yet', ja: 'まだスキャンしていません' },
  retry: { en: 'Try again', ja: '再試行' },
} satisfies Record<string, Text>;

export async function requestScan(quick: boolean, goToDashboard = false): Promise<void> {
  if (goToDashboard) showSection('overview');
  const result = await startScan(quick);
  if (result.ok) return;
  if (result.reason === 'already') toast('info', tr(C.already), tr(C.alreadyDetail));
  else toast('error', tr(C.notStarted), result.message || undefined);
}

// A section that needs a scan result and has none yet.
export function noScanState(id: string, iconName: string, text: Text): HTMLElement {
  return h(
    'section',
    { class: 'card scan-empty', id },
    h('div', { class: 'empty-icon' }, icon(iconName, 28)),
    h(
      'div',
      { class: 'empty-body' },
      h('h2', null, tr(C.noScanTitle)),
      h('p', { class: 'muted' }, tr(text)),
      h(
        'button',
        { type: 'button', class: 'button button-primary', 'data-action': 'run-scan', onclick: () => void requestScan(false, true) },
        icon('pulse', 18),
        tr(C.runScan),
      ),
    ),
  );
}

export function cardHeader(iconName: string, title: string, extra?: Child): HTMLElement {
  return h(
    'header',
    { class: 'card-header' },
    h('span', { class: 'card-icon' }, icon(iconName, 18)),
    h('h2', null, title),
    extra ? h('div', { class: 'card-header-extra' }, extra) : null,
  );
}

// A horizontal bar; share is 0…1.
export function bar(share: number, tone = ''): HTMLElement {
  const pct = Math.max(0, Math.min(1, Number.isFinite(share) ? share : 0)) * 100;
  return h(
    'div',
    { class: tone ? `bar bar-${tone}` : 'bar', 'aria-hidden': 'true' },
    h('div', { class: 'bar-fill', style: `width:${pct.toFixed(1)}%` }),
  );
}

export function loadingRow(text: Text): HTMLElement {
  return h('div', { class: 'loading' }, h('span', { class: 'spinner' }), tr(text));
}

export function errorCard(title: Text, message: string, retry?: () => void): HTMLElement {
  return h(
    'section',
    { class: 'card notice-card', role: 'alert' },
    icon('alert', 22),
    h('div', null, h('h2', null, tr(title)), h('p', null, message)),
    retry ? h('button', { type: 'button', class: 'button', onclick: retry }, tr(C.retry)) : null,
  );
}

const SEV_TEXT: Record<IssueDetail['sev'], Text> = {
  error: { en: 'Critical', ja: '重大' },
  warning: { en: 'Warning', ja: '警告' },
  info: { en: 'Tip', ja: 'ヒント' },
};

// A scan's worded findings, each leading to the page where it can be dealt with.
export function issueList(issues: IssueDetail[], id: string): HTMLElement {
  const ja = currentLang() === 'ja';
  return h(
    'ul',
    { class: 'issue-list', id },
    issues.map((issue) =>
      h(
        'li',
        null,
        h(
          'button',
          {
            type: 'button',
            class: `issue sev-${issue.sev}`,
            'data-page': issue.page,
            'data-sev': issue.sev,
            onclick: () => showSection(issue.page),
            disabled: !issue.page,
          },
          icon(issue.sev === 'info' ? 'info' : 'alert', 18),
          h('span', { class: 'issue-text' }, ja ? issue.ja : issue.en),
          h('span', { class: 'issue-sev' }, tr(SEV_TEXT[issue.sev])),
          h('span', { class: 'issue-go', 'aria-hidden': 'true' }, '›'),
        ),
      ),
    ),
  );
}
