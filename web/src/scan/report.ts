import { AgentAPI, bridge, isAccessDenied, isReportMissing } from '../bridge/shim';
import { h } from '../ui/dom';
import { tr, type Text } from '../ui/i18n';
import { toast } from '../ui/toast';

// Opening a scan report. The native side decides how: the desktop window loads the report
// in place of the page (and offers its own way back); in browser mode it pushes
// __tavroOpenReport({name}) and the page shows the report over itself in a sandboxed frame.

const T = {
  back: { en: '← Back to Tavro', ja: '← Tavro に戻る' },
  // The same overlay shows scan and battery reports.
  title: { en: 'Report', ja: 'レポート' },
  loading: { en: 'Loading the report…', ja: 'レポートを読み込んでいます…' },
  notOpened: { en: 'The report could not be opened', ja: 'レポートを開けませんでした' },
  missing: {
    en: 'The report file is no longer in the reports folder.',
    ja: 'レポートファイルがレポートフォルダーに見つかりません。',
  },
  noReport: { en: 'This scan has no report.', ja: 'このスキャンにはレポートがありません。' },
} satisfies Record<string, Text>;

const NAME = /^[\w.-]+\.html$/;

declare global {
  interface Window {
    __tavroOpenReport(arg?: unknown): void;
  }
}

export async function openReport(uri: string): Promise<void> {
  if (!uri) {
    toast('error', tr(T.notOpened), tr(T.noReport));
    return;
  }
  try {
    await AgentAPI.open_report(uri);
  } catch (e) {
    toast('error', tr(T.notOpened), e instanceof Error ? e.message : String(e));
  }
}

let overlay: HTMLElement | null = null;
let opening = 0;

export function closeReport(): void {
  opening++;
  if (!overlay) return;
  overlay.remove();
  overlay = null;
  document.removeEventListener('keydown', onKey, true);
  const app = document.getElementById('app');
  if (app) app.inert = false;
  restoreFocus?.focus();
  restoreFocus = null;
}

let restoreFocus: HTMLElement | null = null;

function onKey(event: KeyboardEvent): void {
  if (event.key === 'Escape') {
    event.preventDefault();
    closeReport();
  }
}

async function show(name: string): Promise<void> {
  const ticket = ++opening;
  if (!overlay) {
    restoreFocus = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const back = h('button', { type: 'button', class: 'button report-back', id: 'report-back', onclick: closeReport }, tr(T.back));
    overlay = h(
      'div',
      { class: 'report-overlay', id: 'report-overlay', role: 'dialog', 'aria-modal': 'true', 'aria-label': tr(T.title) },
      h('div', { class: 'report-bar' }, back, h('span', { class: 'report-name' }, name)),
      h('div', { class: 'report-frame-host' }, h('div', { class: 'loading' }, h('span', { class: 'spinner' }), tr(T.loading))),
    );
    document.body.appendChild(overlay);
    document.addEventListener('keydown', onKey, true);
    const app = document.getElementById('app');
    if (app) app.inert = true;
    back.focus();
  }
  let html: string;
  try {
    html = await bridge.fetchReport(name);
  } catch (e) {
    if (ticket !== opening) return;
    closeReport();
    if (!isAccessDenied(e)) {
      toast('error', tr(T.notOpened), isReportMissing(e) ? tr(T.missing) : e instanceof Error ? e.message : String(e));
    }
    return;
  }
  if (ticket !== opening || !overlay) return;
  overlay.querySelector('.report-name')!.textContent = name;
  // Scripts may run inside the report, but without our origin: it cannot reach the page,
  // its storage or the bridge.
  const frame = h('iframe', { class: 'report-frame', id: 'report-frame', sandbox: 'allow-scripts', title: tr(T.title) });
  frame.srcdoc = html;
  overlay.querySelector('.report-frame-host')!.replaceChildren(frame);
}

export function installReportPush(): void {
  window.__tavroOpenReport = (arg) => {
    const name = arg && typeof arg === 'object' ? (arg as Record<string, unknown>).name : undefined;
    if (typeof name !== 'string' || !NAME.test(name)) {
      toast('error', tr(T.notOpened), typeof name === 'string' ? name : undefined);
      return;
    }
    void show(name);
  };
}
