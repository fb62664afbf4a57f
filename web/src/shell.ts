import { bridge } from './bridge/shim';
import type { BridgeStatus } from './bridge/types';
import { renderAssistant } from './pages/assistant';
import { renderDashboard } from './pages/dashboard';
import { renderEmptyState } from './pages/empty';
import { renderHistory } from './pages/history';
import { renderMonitor } from './pages/monitor';
import { renderOrganizer } from './pages/organizer';
import { renderSettings } from './pages/settings';
import { renderStartup } from './pages/startup';
import { renderStorage } from './pages/storage';
import { busy, onScanChange } from './scan/store';
import { SECTIONS, findSection, type Section } from './sections';
import { h, replaceChildren } from './ui/dom';
import { currentLang, onLangChange, tr, type Text } from './ui/i18n';
import { icon, logo } from './ui/icons';

// The frame around every section: the header, the sidebar and the content area.

type Renderer = (host: HTMLElement, section: Section) => void;

const RENDERERS: Record<string, Renderer> = {
  overview: (host) => renderDashboard(host),
  storage: (host) => renderStorage(host),
  monitor: (host) => renderMonitor(host),
  startup: (host) => renderStartup(host),
  history: (host) => renderHistory(host),
  settings: (host) => renderSettings(host),
  assistant: (host) => renderAssistant(host),
  organize: (host) => renderOrganizer(host),
};

const LAST_PAGE = 'tavro.page';

const STATUS_TEXT: Record<BridgeStatus | 'scanning', Text> = {
  connecting: { en: 'Connecting…', ja: '接続中…' },
  connected: { en: 'Connected', ja: '接続済み' },
  reconnecting: { en: 'Reconnecting…', ja: '再接続中…' },
  denied: { en: 'No access', ja: 'アクセス不可' },
  scanning: { en: 'Scanning…', ja: 'スキャン中…' },
};

const NAV_LABEL: Text = { en: 'Sections', ja: 'セクション' };

let mounted = false;
let current = 'overview';
let scanning = false;
let version = '';
const nav = new Map<string, HTMLButtonElement>();
let titleNode: HTMLElement;
let summaryNode: HTMLElement;
let statusNode: HTMLElement;
let versionNode: HTMLElement;
let sidebar: HTMLElement;
let content: HTMLElement;

function rememberPage(id: string): void {
  try {
    sessionStorage.setItem(LAST_PAGE, id);
  } catch {
    // Not remembered across reloads then.
  }
}

function lastPage(): string | null {
  try {
    return sessionStorage.getItem(LAST_PAGE);
  } catch {
    return null;
  }
}

function renderStatus(): void {
  if (!mounted) return;
  const state: BridgeStatus | 'scanning' =
    scanning && bridge.status === 'connected' ? 'scanning' : bridge.status;
  statusNode.dataset.state = state;
  replaceChildren(statusNode, h('span', { class: 'dot', 'aria-hidden': 'true' }), tr(STATUS_TEXT[state]));
  versionNode.textContent = version ? `v${version}` : '';
}

function renderSidebar(): void {
  nav.clear();
  const items = SECTIONS.flatMap((section) => {
    const button = h(
      'button',
      {
        type: 'button',
        class: 'nav-item',
        'data-page': section.id,
        title: tr(section.name),
        'aria-current': section.id === current ? 'page' : null,
        onclick: () => showSection(section.id),
      },
      icon(section.id),
      h('span', null, tr(section.name)),
    );
    nav.set(section.id, button);
    return section.id === 'settings' ? [h('div', { class: 'nav-divider', role: 'separator' }), button] : button;
  });
  replaceChildren(sidebar, h('nav', { 'aria-label': tr(NAV_LABEL), class: 'nav' }, items));
}

function renderPage(): void {
  const section = findSection(current) ?? SECTIONS[0];
  titleNode.textContent = tr(section.name);
  summaryNode.textContent = tr(section.summary);
  for (const [id, button] of nav) {
    if (id === section.id) button.setAttribute('aria-current', 'page');
    else button.removeAttribute('aria-current');
  }
  const page = h('div', { class: 'page', 'data-page': section.id });
  (RENDERERS[section.id] ?? renderEmptyState)(page, section);
  replaceChildren(content, page);
  content.scrollTop = 0;
  content.dataset.page = section.id;
}

// Shows one section; false for a name that is no section.
export function showSection(id: unknown): boolean {
  const section = findSection(id);
  if (!section) return false;
  current = section.id;
  rememberPage(current);
  if (mounted) renderPage();
  return true;
}

export function currentSection(): string {
  return current;
}

export function setScanning(value: boolean): void {
  scanning = value;
  renderStatus();
}

export function setVersion(value: string): void {
  version = value;
  renderStatus();
}

export function mountShell(root: HTMLElement): void {
  titleNode = h('h1', { class: 'page-title', id: 'page-title' });
  summaryNode = h('p', { class: 'page-summary' });
  statusNode = h('span', { class: 'status-pill', id: 'bridge-status' });
  versionNode = h('span', { class: 'version' });
  sidebar = h('aside', { class: 'sidebar' });
  content = h('main', { class: 'content', id: 'content', tabindex: '-1' });

  const header = h(
    'header',
    { class: 'topbar' },
    h('div', { class: 'brand' }, logo(28), h('span', { class: 'brand-name' }, 'Tavro')),
    h('div', { class: 'heading' }, titleNode, summaryNode),
    h('div', { class: 'status' }, statusNode, versionNode),
  );
  replaceChildren(root, h('div', { class: 'app' }, header, sidebar, content));

  mounted = true;
  const remembered = lastPage();
  if (remembered && findSection(remembered)) current = remembered;
  renderSidebar();
  renderPage();
  renderStatus();

  bridge.onStatus(renderStatus);
  onScanChange((change) => {
    if (change === 'state') setScanning(busy());
  });
  onLangChange(() => {
    renderSidebar();
    renderPage();
    renderStatus();
  });
  document.documentElement.lang = currentLang();
}
