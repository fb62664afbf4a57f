import { handleChatPush, handlePlanStep } from './assistant/store';
import { installReportPush } from './scan/report';
import { handleScanCancelled, handleScanDone, handleScanError, handleScanStart } from './scan/store';
import { currentSection, showSection } from './shell';
import { fmt, tr, type Text } from './ui/i18n';
import { toast } from './ui/toast';

// The global functions the native side calls. The scan pushes drive the scan state that the
// dashboard, Storage, Startup and History show; away from the dashboard they also leave a
// short notice. The chat pushes go into the assistant's conversation, with a notice when
// another section is shown.

const T = {
  scanStarted: { en: 'Scan started', ja: 'スキャンを開始しました' },
  scanDone: { en: 'Scan complete', ja: 'スキャンが完了しました' },
  scanScore: { en: 'Health score {score}', ja: 'ヘルススコア {score}' },
  scanCancelled: { en: 'Scan cancelled', ja: 'スキャンを中止しました' },
  scanFailed: { en: 'Scan failed', ja: 'スキャンに失敗しました' },
  chatReply: { en: 'New reply from the assistant', ja: 'アシスタントから返信があります' },
  planStep: { en: 'Plan step {n}: {status}', ja: 'プランのステップ {n}: {status}' },
} satisfies Record<string, Text>;

function textOf(value: unknown, limit = 160): string {
  const text = typeof value === 'string' ? value : value === undefined || value === null ? '' : JSON.stringify(value);
  return text.length > limit ? `${text.slice(0, limit - 1)}…` : text;
}

function field(value: unknown, key: string): unknown {
  return value && typeof value === 'object' ? (value as Record<string, unknown>)[key] : undefined;
}

declare global {
  interface Window {
    onScanStart(): void;
    onScanDone(payload?: unknown): void;
    onScanCancelled(): void;
    onScanError(message?: unknown): void;
    onChatResponse(reply?: unknown): void;
    onPlanStep(step?: unknown): void;
    showPage(page?: unknown): void;
  }
}

export function installPushFunctions(): void {
  const away = () => currentSection() !== 'overview';
  window.onScanStart = () => {
    handleScanStart();
    if (away()) toast('info', tr(T.scanStarted));
  };
  window.onScanDone = (payload) => {
    handleScanDone(payload);
    const score = field(payload, 'score');
    if (away()) toast('success', tr(T.scanDone), typeof score === 'number' ? fmt(T.scanScore, { score }) : undefined);
  };
  window.onScanCancelled = () => {
    handleScanCancelled();
    if (away()) toast('info', tr(T.scanCancelled));
  };
  window.onScanError = (message) => {
    const text = textOf(message, 600);
    handleScanError(text);
    toast('error', tr(T.scanFailed), textOf(message));
  };
  window.onChatResponse = (reply) => {
    handleChatPush(reply);
    if (currentSection() === 'assistant') return;
    toast('info', tr(T.chatReply), textOf(field(reply, 'content')));
  };
  window.onPlanStep = (step) => {
    handlePlanStep(step);
    if (currentSection() === 'assistant') return;
    const idx = field(step, 'idx');
    const n = typeof idx === 'number' ? idx + 1 : '?';
    toast('info', fmt(T.planStep, { n, status: textOf(field(step, 'status'), 40) }), textOf(field(step, 'result')) || undefined);
  };
  installReportPush();
  window.showPage = (page) => {
    if (!showSection(page)) console.warn('Tavro: no section named', page);
  };
}
