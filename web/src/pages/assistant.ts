import { renderInline, renderMarkdown } from '../assistant/markdown';
import { FINAL_STATUSES, formatSize, ordinalMessage, type FileItem, type PlanStep, type Reply } from '../assistant/model';
import {
  answerConfirm,
  conversation,
  greet,
  greetedLanguage,
  onAssistantChange,
  planState,
  send,
  sending,
  setArrivalHandler,
  type ChatLang,
  type Entry,
  type ReplyEntry,
} from '../assistant/store';
import { AgentAPI } from '../bridge/shim';
import { findSection } from '../sections';
import { setSectionIntent } from '../section-intent';
import { showSection } from '../shell';
import { h, replaceChildren, type Child } from '../ui/dom';
import { currentLang, fmt, tr, type Text } from '../ui/i18n';
import { icon } from '../ui/icons';
import { openMemoryPanel, refreshMemory } from './memory';

// The assistant section: the conversation, the composer, the model's online state and the
// language the assistant answers in.

const AI_POLL_MS = 20_000;

const T = {
  online: { en: 'AI online', ja: 'AI オンライン' },
  offline: { en: 'AI offline', ja: 'AI オフライン' },
  disabled: { en: 'AI turned off', ja: 'AI は無効です' },
  checking: { en: 'Checking the AI…', ja: 'AI を確認中…' },
  unknown: { en: 'AI state unknown', ja: 'AI の状態は不明です' },
  offlineHint: {
    en: 'Free-form questions need the local model. Start it with',
    ja: '自由な質問にはローカルモデルが必要です。起動するには',
  },
  offlineHintEnd: { en: '', ja: 'を実行してください' },
  disabledHint: {
    en: 'Answers from the local model are switched off in the settings.',
    ja: 'ローカルモデルによる回答は設定で無効になっています。',
  },
  answerIn: { en: 'Answers in', ja: '回答の言語' },
  memory: { en: 'Memory', ja: 'メモリー' },
  verdictPass: { en: 'Runs comfortably', ja: '快適に動作' },
  verdictBorderline: { en: 'Runs, but tight', ja: '動作するが余裕なし' },
  verdictFail: { en: 'Below the minimum', ja: '最低要件に届かない' },
  bottleneck: { en: 'Limited by {part}', ja: 'ボトルネック: {part}' },
  placeholder: {
    en: 'Ask about your PC, or type “help”…',
    ja: 'PC について質問するか「help」と入力…',
  },
  composerHint: { en: 'Enter to send · Shift+Enter for a new line', ja: 'Enter で送信 · Shift+Enter で改行' },
  send: { en: 'Send', ja: '送信' },
  sending: { en: 'Sending…', ja: '送信中…' },
  you: { en: 'You', ja: 'あなた' },
  assistant: { en: 'Tavro', ja: 'Tavro' },
  empty: { en: 'Say hello to start.', ja: '話しかけてみてください。' },
  failed: { en: 'The message could not be sent', ja: 'メッセージを送信できませんでした' },
  openDashboard: { en: 'Follow it on the dashboard', ja: 'ダッシュボードで進行状況を見る' },
  openStorage: { en: 'Open Storage', ja: 'ストレージを開く' },
  openPage: { en: 'Open {name}', ja: '{name}を開く' },
  commands: { en: 'Commands', ja: 'コマンド' },
  planTitle: { en: 'Plan · {n} steps', ja: 'プラン · {n} ステップ' },
  planDone: { en: 'Finished', ja: '完了' },
  planStopped: { en: 'Stopped at step {n}', ja: 'ステップ {n} で停止' },
  planRunning: { en: 'Running', ja: '実行中' },
  openHint: { en: 'Click an entry to open it', ja: 'クリックすると開きます' },
  staleHint: {
    en: 'A newer result replaced this list; search again to open these.',
    ja: '新しい結果に置き換えられました。開くにはもう一度検索してください。',
  },
  folder: { en: 'Folder', ja: 'フォルダー' },
  file: { en: 'File', ja: 'ファイル' },
  noContent: { en: '(no text)', ja: '（テキストなし）' },
  confirmEmpty: { en: 'Empty the Recycle Bin', ja: 'ごみ箱を空にする' },
  cancel: { en: 'Cancel', ja: 'キャンセル' },
  confirming: { en: 'Working…', ja: '処理中…' },
  confirmed: { en: 'Confirmed', ja: '実行しました' },
  cancelled: { en: 'Cancelled — nothing was deleted.', ja: 'キャンセルしました。何も削除していません。' },
} satisfies Record<string, Text>;

const STATUS: Record<string, Text> = {
  pending: { en: 'Pending', ja: '待機中' },
  running: { en: 'Running', ja: '実行中' },
  done: { en: 'Done', ja: '完了' },
  failed: { en: 'Failed', ja: '失敗' },
  skipped: { en: 'Skipped', ja: 'スキップ' },
};

const SUGGESTIONS: { message: string; label: Text }[] = [
  { message: 'disk space', label: { en: 'disk space', ja: 'ディスク容量' } },
  { message: 'cpu usage', label: { en: 'cpu usage', ja: 'CPU 使用率' } },
  { message: 'check RAM', label: { en: 'check RAM', ja: 'メモリ' } },
  { message: 'run a scan', label: { en: 'run a scan', ja: 'スキャンを実行' } },
  { message: 'show recently modified files', label: { en: 'recent files', ja: '最近のファイル' } },
  { message: 'help', label: { en: 'help', ja: 'ヘルプ' } },
];

const TYPE_ICON: Record<string, string> = {
  error: 'alert',
  info: 'info',
  data: 'pulse',
  text: 'assistant',
  action: 'arrow',
  help: 'help',
  plan: 'list',
  file_results: 'folder',
};

// ---- state --------------------------------------------------------------------------------

type AiState = 'checking' | 'online' | 'offline' | 'disabled' | 'unknown';

let host: HTMLElement | null = null;
let chosenLang: ChatLang | null = null;
let aiState: AiState = 'checking';
let aiTimer: number | null = null;
let aiInFlight = false;
let draft = '';

const shown = () => host !== null && host.isConnected && !document.hidden;
const chatLang = (): ChatLang => chosenLang ?? currentLang();

setArrivalHandler((reply) => {
  if (reply.action !== 'navigate' || !findSection(reply.page)) return;
  setSectionIntent(reply.page, reply.extra);
  showSection(reply.page);
});

onAssistantChange((change) => {
  if (!host?.isConnected) return;
  if (change === 'busy') paintBusy();
  else {
    paintLog();
    void refreshMemory();
  }
});

document.addEventListener('visibilitychange', () => {
  if (!host?.isConnected) return;
  if (document.hidden) stopAiPolling();
  else startAiPolling();
});

export function renderAssistant(node: HTMLElement): void {
  host = node;
  const input = h('textarea', {
    id: 'chat-input',
    class: 'chat-input',
    rows: 2,
    placeholder: tr(T.placeholder),
    'aria-label': tr(T.placeholder),
    oninput: (e: Event) => {
      draft = (e.target as HTMLTextAreaElement).value;
    },
    onkeydown: (e: KeyboardEvent) => {
      if (e.key === 'Enter' && !e.shiftKey && !e.isComposing) {
        e.preventDefault();
        submit();
      }
    },
  });
  input.value = draft;
  replaceChildren(
    node,
    h(
      'div',
      { class: 'assistant', id: 'assistant' },
      h(
        'div',
        { class: 'page-strip assistant-strip' },
        h('div', { id: 'ai-status', class: 'ai-status', role: 'status' }),
        h('div', { class: 'strip-side' },
          h('button', { type: 'button', class: 'button button-small', id: 'open-memory', onclick: () => openMemoryPanel() },
            icon('list', 14), tr(T.memory)),
          h('div', { class: 'lang-switch', id: 'chat-lang', role: 'group', 'aria-label': tr(T.answerIn) },
            h('span', { class: 'muted' }, tr(T.answerIn)),
            langButton('en', 'English'),
            langButton('ja', '日本語'),
          ),
        ),
      ),
      h('section', { class: 'card chat-card' },
        h('div', { class: 'chat-log', id: 'chat-log', role: 'log', 'aria-live': 'polite' }),
        h('div', { class: 'chat-suggestions', id: 'chat-suggestions' },
          SUGGESTIONS.map((s) =>
            h('button', { type: 'button', class: 'chip chat-chip', 'data-message': s.message, onclick: () => submit(s.message) }, tr(s.label)),
          ),
        ),
        h('div', { class: 'composer' },
          input,
          h('div', { class: 'composer-side' },
            h('button', { type: 'button', class: 'button button-primary', id: 'chat-send', onclick: () => submit() },
              icon('send', 16),
              h('span', { id: 'chat-send-label' }, tr(T.send)),
            ),
          ),
        ),
        h('p', { class: 'composer-hint muted small' }, tr(T.composerHint)),
      ),
    ),
  );
  paintAi();
  paintLog();
  paintBusy();
  if (greetedLanguage() === null) void greet(chatLang());
  queueMicrotask(() => {
    startAiPolling();
    scrollToEnd(true);
  });
}

function langButton(lang: ChatLang, label: string): HTMLElement {
  return h(
    'button',
    {
      type: 'button',
      class: 'lang-option',
      'data-lang': lang,
      lang,
      'aria-pressed': chatLang() === lang ? 'true' : 'false',
      onclick: () => chooseLang(lang),
    },
    label,
  );
}

function chooseLang(lang: ChatLang): void {
  chosenLang = lang;
  for (const b of host?.querySelectorAll<HTMLElement>('#chat-lang .lang-option') ?? []) {
    b.setAttribute('aria-pressed', b.dataset.lang === lang ? 'true' : 'false');
  }
  if (greetedLanguage() !== lang) void greet(lang);
}

function submit(text?: string): void {
  if (sending()) return;
  const input = host?.querySelector<HTMLTextAreaElement>('#chat-input');
  const message = (text ?? input?.value ?? '').trim();
  if (!message) return;
  if (text === undefined && input) {
    input.value = '';
    draft = '';
  }
  void send(message, chatLang());
}

// ---- the model's state --------------------------------------------------------------------

function startAiPolling(): void {
  if (!shown() || aiTimer !== null) return;
  void pollAi();
  aiTimer = window.setInterval(() => void pollAi(), AI_POLL_MS);
}

function stopAiPolling(): void {
  if (aiTimer !== null) window.clearInterval(aiTimer);
  aiTimer = null;
}

async function pollAi(): Promise<void> {
  if (!shown()) {
    stopAiPolling();
    return;
  }
  if (aiInFlight) return;
  aiInFlight = true;
  try {
    const value = await AgentAPI.get_ai_status();
    const status = value && typeof value === 'object' ? (value as Record<string, unknown>).status : undefined;
    aiState = status === 'online' || status === 'offline' || status === 'disabled' ? status : 'unknown';
  } catch {
    aiState = 'unknown';
  } finally {
    aiInFlight = false;
  }
  paintAi();
}

function paintAi(): void {
  const node = host?.querySelector<HTMLElement>('#ai-status');
  if (!node) return;
  node.dataset.state = aiState;
  const pill = h('span', { class: 'status-pill ai-pill', 'data-state': aiState },
    aiState === 'checking' ? h('span', { class: 'spinner spinner-small' }) : h('span', { class: 'dot', 'aria-hidden': 'true' }),
    tr(T[aiState]),
  );
  let hint: Child = null;
  if (aiState === 'offline') {
    hint = h('span', { class: 'ai-hint muted', id: 'ai-hint' }, `${tr(T.offlineHint)} `, h('code', null, 'ollama run qwen2.5:3b'), tr(T.offlineHintEnd) ? ` ${tr(T.offlineHintEnd)}` : '');
  } else if (aiState === 'disabled') {
    hint = h('span', { class: 'ai-hint muted', id: 'ai-hint' }, tr(T.disabledHint));
  }
  replaceChildren(node, pill, hint);
}

// ---- the conversation -----------------------------------------------------------------------

function paintBusy(): void {
  if (!host) return;
  const busy = sending();
  const button = host.querySelector<HTMLButtonElement>('#chat-send');
  if (button) {
    button.disabled = busy;
    const label = button.querySelector('#chat-send-label');
    if (label) label.textContent = tr(busy ? T.sending : T.send);
  }
  for (const b of host.querySelectorAll<HTMLButtonElement>('.chat-chip, .file-item[data-live="true"]')) b.disabled = busy;
  host.querySelector('#assistant')?.setAttribute('aria-busy', busy ? 'true' : 'false');
}

function nearEnd(log: HTMLElement): boolean {
  return log.scrollHeight - log.scrollTop - log.clientHeight < 80;
}

function scrollToEnd(force: boolean): void {
  const log = host?.querySelector<HTMLElement>('#chat-log');
  if (log && (force || nearEnd(log))) log.scrollTop = log.scrollHeight;
}

function paintLog(): void {
  const log = host?.querySelector<HTMLElement>('#chat-log');
  if (!log) return;
  const stick = nearEnd(log);
  const items = conversation();
  replaceChildren(log, items.length ? items.map(renderEntry) : h('p', { class: 'chat-empty muted' }, tr(T.empty)));
  paintBusy();
  if (stick) log.scrollTop = log.scrollHeight;
}

function renderEntry(entry: Entry): HTMLElement {
  if (entry.role === 'user') {
    return h('div', { class: 'msg msg-user', 'data-role': 'user', 'data-id': entry.id },
      h('div', { class: 'bubble bubble-user' }, h('p', { class: 'user-text' }, entry.text)),
    );
  }
  if (entry.role === 'failure') {
    return h('div', { class: 'msg msg-assistant', 'data-role': 'failure', 'data-id': entry.id },
      avatar('alert'),
      h('div', { class: 'bubble reply reply-error', 'data-type': 'failure' },
        h('p', { class: 'reply-title' }, tr(T.failed)),
        h('p', { class: 'muted small' }, entry.text),
      ),
    );
  }
  return h('div', { class: 'msg msg-assistant', 'data-role': 'assistant', 'data-id': entry.id },
    avatar(entry.reply.type === 'thinking' ? null : TYPE_ICON[entry.reply.type] ?? 'info'),
    renderReply(entry.reply, entry),
  );
}

function avatar(name: string | null): HTMLElement {
  return h('div', { class: 'avatar', 'aria-hidden': 'true' }, name ? icon(name, 16) : h('span', { class: 'spinner spinner-small' }));
}

function content(reply: Reply): HTMLElement {
  return reply.content ? renderMarkdown(reply.content) : h('p', { class: 'muted' }, tr(T.noContent));
}

// One reply; `entry` is absent for replies shown under a plan step.
function renderReply(reply: Reply, entry?: ReplyEntry): HTMLElement {
  const type = reply.type;
  const box = (cls: string, ...children: Child[]) =>
    h('div', { class: `bubble reply reply-${cls}`, 'data-type': type }, ...children);
  switch (type) {
    case 'thinking':
      return box('thinking', h('div', { class: 'thinking-row', 'aria-busy': 'true' }, h('span', { class: 'spinner' }), content(reply)));
    case 'help':
      return box('help', h('p', { class: 'reply-title' }, icon('help', 16), tr(T.commands)), content(reply));
    case 'action':
      return box('action', content(reply), actionLinks(reply));
    case 'file_results':
      return box('files', content(reply), fileList(reply.items, entry?.live ?? false));
    case 'plan':
      return box('plan', planCard(reply));
    case 'error':
    case 'info':
    case 'data':
    case 'text':
      return box(type, advisorVerdict(reply), content(reply), reply.action === 'cleanup' ? actionLinks(reply) : null,
        entry ? confirmButtons(entry) : null);
    default:
      return box('info', content(reply));
  }
}

const PARTS: Record<string, string> = { cpu: 'CPU', ram: 'RAM', gpu: 'GPU', disk: 'Disk' };

// The game advisor's verdict as a badge above its answer.
function advisorVerdict(reply: Reply): Child {
  const extra = reply.extra as { advisor?: { verdict?: unknown; bottleneck?: unknown } } | null | undefined;
  const advisor = extra && typeof extra === 'object' ? extra.advisor : undefined;
  if (!advisor || typeof advisor.verdict !== 'string') return null;
  const verdict = advisor.verdict;
  const label = verdict === 'pass' ? T.verdictPass : verdict === 'borderline' ? T.verdictBorderline : T.verdictFail;
  const part = typeof advisor.bottleneck === 'string' ? PARTS[advisor.bottleneck] ?? advisor.bottleneck : null;
  return h('div', { class: 'advisor-verdict', 'data-verdict': verdict },
    h('span', { class: 'verdict-badge' }, icon(verdict === 'pass' ? 'check' : 'alert', 14), tr(label)),
    part ? h('span', { class: 'muted small' }, fmt(T.bottleneck, { part })) : null,
  );
}

function link(id: string, label: string, onclick: () => void): HTMLElement {
  return h('button', { type: 'button', class: 'reply-link', 'data-link': id, onclick }, label, icon('arrow', 14));
}

function actionLinks(reply: Reply): Child {
  if (reply.action === 'scan_started') return h('div', { class: 'reply-links' }, link('overview', tr(T.openDashboard), () => showSection('overview')));
  if (reply.action === 'cleanup') return h('div', { class: 'reply-links' }, link('storage', tr(T.openStorage), () => showSection('storage')));
  if (reply.action === 'navigate') {
    const section = findSection(reply.page);
    if (!section) return null;
    return h('div', { class: 'reply-links' },
      link(section.id, fmt(T.openPage, { name: tr(section.name) }), () => {
        setSectionIntent(section.id, reply.extra);
        showSection(section.id);
      }),
    );
  }
  return null;
}

const CONFIRM_LABEL: Record<string, Text> = { empty_recycle_bin: T.confirmEmpty };

// The two answers to a reply's question; once answered, both stay disabled.
function confirmButtons(entry: ReplyEntry): Child {
  const confirm = entry.reply.confirm;
  if (!confirm) return null;
  const state = entry.confirmState ?? 'open';
  const open = state === 'open';
  return h('div', { class: 'reply-confirm', 'data-state': state },
    h('button', {
      type: 'button',
      class: 'button button-small button-danger confirm-yes',
      'data-action': confirm.action,
      disabled: !open,
      onclick: () => void answerConfirm(entry, true),
    }, state === 'busy' ? h('span', { class: 'spinner spinner-small' }) : icon('check', 14), tr(state === 'busy' ? T.confirming : CONFIRM_LABEL[confirm.action] ?? T.confirmed)),
    h('button', {
      type: 'button',
      class: 'button button-small confirm-no',
      disabled: !open,
      onclick: () => void answerConfirm(entry, false),
    }, tr(T.cancel)),
    state === 'cancelled' ? h('span', { class: 'muted small confirm-note' }, tr(T.cancelled)) : null,
  );
}

function fileList(items: FileItem[], live: boolean): HTMLElement {
  return h('div', { class: 'file-results' },
    h('ol', { class: 'file-list', 'data-live': live ? 'true' : 'false' },
      items.map((item, i) => {
        const meta: string[] = [];
        if (item.sizeKb !== null) meta.push(formatSize(item.sizeKb));
        if (item.mtime) meta.push(item.mtime);
        return h('li', null,
          h('button', {
            type: 'button',
            class: 'file-item',
            'data-kind': item.kind,
            'data-index': i + 1,
            'data-live': live ? 'true' : 'false',
            disabled: !live || sending(),
            title: item.path,
            onclick: () => submit(ordinalMessage(i + 1)),
          },
            h('span', { class: 'file-num' }, String(i + 1)),
            h('span', { class: `file-icon file-icon-${item.kind}`, title: tr(item.kind === 'folder' ? T.folder : T.file) }, icon(item.kind === 'folder' ? 'folder' : 'file', 18)),
            h('span', { class: 'file-text' },
              h('span', { class: 'file-name' }, item.name),
              h('span', { class: 'path' }, item.path),
            ),
            meta.length ? h('span', { class: 'file-meta muted small' }, meta.join(' · ')) : null,
          ),
        );
      }),
    ),
    h('p', { class: 'muted small file-hint' }, tr(live ? T.openHint : T.staleHint)),
  );
}

function planCard(reply: Reply): HTMLElement {
  const state = planState(reply.planId);
  const steps: PlanStep[] = reply.steps.map((s) => {
    const known = state?.steps.get(s.idx);
    return known ? { ...known, text: known.text || s.text } : s;
  });
  const finished = steps.length > 0 && steps.every((s) => FINAL_STATUSES.has(s.status));
  const stoppedAt = steps.find((s) => s.status === 'failed');
  return h('div', { class: 'plan', 'data-plan': reply.planId, 'data-finished': finished ? 'true' : 'false' },
    h('div', { class: 'plan-head' },
      h('p', { class: 'reply-title' }, icon('list', 16), fmt(T.planTitle, { n: steps.length })),
      h('span', { class: `badge plan-state ${stoppedAt ? 'status-failed' : finished ? 'badge-done' : 'badge-running'}` },
        stoppedAt ? fmt(T.planStopped, { n: stoppedAt.idx + 1 }) : tr(finished ? T.planDone : T.planRunning),
      ),
    ),
    h('ol', { class: 'plan-steps' },
      steps.map((step) =>
        h('li', { class: 'plan-step', 'data-idx': step.idx, 'data-status': step.status },
          h('div', { class: 'plan-step-row' },
            h('span', { class: 'plan-num' }, String(step.idx + 1)),
            h('span', { class: 'plan-text' }, step.text),
            h('span', { class: `badge step-badge status-${step.status}`, 'data-status': step.status },
              step.status === 'running' ? h('span', { class: 'spinner spinner-tiny' }) : null,
              STATUS[step.status] ? tr(STATUS[step.status]) : step.status,
            ),
          ),
          step.result
            ? h('div', { class: 'plan-result' }, typeof step.result === 'string' ? renderInline(step.result) : renderReply(step.result))
            : null,
        ),
      ),
    ),
  );
}
