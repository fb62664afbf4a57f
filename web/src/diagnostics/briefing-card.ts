import { AgentAPI } from '../bridge/shim';
import { h, replaceChildren } from '../ui/dom';
import { currentLang, fmt, tr, type Text } from '../ui/i18n';
import { icon } from '../ui/icons';
import { toast } from '../ui/toast';

// The dashboard's morning briefing: shown once a day until dismissed (or shown in the chat),
// asked for once per page load.

const T = {
  title: { en: 'Morning briefing', ja: '朝のブリーフィング' },
  date: { en: 'For {date}', ja: '{date} の分' },
  dismiss: { en: 'Dismiss for today', ja: '今日は表示しない' },
  failed: { en: 'The briefing could not be dismissed', ja: 'ブリーフィングを閉じられませんでした' },
} satisfies Record<string, Text>;

// The native side writes the highlights in English; on the Japanese page each known sentence
// is said again in Japanese with its own figures. A sentence not known here is shown as it is.
const JA_HIGHLIGHTS: [RegExp, (m: RegExpMatchArray) => string][] = [
  [/^Health score up (\d+) points since last scan \((\S+) → (\S+)\)\.$/, (m) => `前回のスキャンからヘルススコアが ${m[1]} ポイント上がりました（${m[2]} → ${m[3]}）。`],
  [/^Health score dropped (\d+) points \((\S+) → (\S+)\)\.$/, (m) => `ヘルススコアが ${m[1]} ポイント下がりました（${m[2]} → ${m[3]}）。`],
  [/^Disk filled by ([\d.]+) GB since the previous scan\.$/, (m) => `前回のスキャンからディスクの使用量が ${m[1]} GB 増えました。`],
  [/^Disk freed up by ([\d.]+) GB since the previous scan\.$/, (m) => `前回のスキャンからディスクの空きが ${m[1]} GB 増えました。`],
  [/^(\d+) critical event\(s\) in the last (\d+) h — check Events\.$/, (m) => `過去 ${m[2]} 時間に重大なイベントが ${m[1]} 件あります。「イベント」で確認してください。`],
  [/^(\d+) errors in the last (\d+) h from various sources\.$/, (m) => `過去 ${m[2]} 時間にさまざまなソースからエラーが ${m[1]} 件記録されました。`],
  [/^(\d+) errors in the last (\d+) h from (.+)\.$/, (m) => `過去 ${m[2]} 時間に ${m[3]} からエラーが ${m[1]} 件記録されました。`],
  [/^Everything looks quiet overnight — no critical events, no score drop\.$/, () => '夜間は問題ありませんでした。重大なイベントもスコアの低下もありません。'],
];

function highlightText(line: string): string {
  if (currentLang() !== 'ja') return line;
  for (const [pattern, say] of JA_HIGHLIGHTS) {
    const m = line.match(pattern);
    if (m) return say(m);
  }
  return line;
}

interface Briefing {
  available: boolean;
  date?: string;
  highlights?: string[];
  narrated?: string | null;
}

let briefing: Briefing | null = null;
let asked = false;
const slots = new Set<HTMLElement>();

function fill(slot: HTMLElement): void {
  if (!briefing?.available) {
    replaceChildren(slot);
    return;
  }
  const b = briefing;
  const body = b.narrated
    ? h('p', { class: 'briefing-narrated' }, b.narrated)
    : h('ul', { class: 'briefing-highlights' }, (b.highlights ?? []).map((line) => h('li', null, highlightText(line))));
  replaceChildren(
    slot,
    h(
      'section',
      { class: 'card briefing-card', id: 'briefing-card', role: 'status' },
      h(
        'header',
        { class: 'card-header' },
        h('span', { class: 'card-icon' }, icon('info', 18)),
        h('h2', null, tr(T.title)),
        h('span', { class: 'muted small' }, fmt(T.date, { date: b.date ?? '' })),
        h(
          'div',
          { class: 'card-header-extra' },
          h('button', { type: 'button', class: 'button button-small', id: 'briefing-dismiss', onclick: () => void dismiss() }, tr(T.dismiss)),
        ),
      ),
      h('div', { class: 'card-body' }, body),
    ),
  );
}

async function dismiss(): Promise<void> {
  try {
    await AgentAPI.dismiss_briefing();
    briefing = { available: false };
    for (const slot of slots) fill(slot);
  } catch (e) {
    toast('error', tr(T.failed), e instanceof Error ? e.message : String(e));
  }
}

// A place for the card; it fills in when the briefing arrives, and stays empty when none is due.
export function briefingSlot(): HTMLElement {
  const slot = h('div', { class: 'briefing-slot', id: 'briefing-slot' });
  for (const s of [...slots]) if (!s.isConnected) slots.delete(s);
  slots.add(slot);
  if (briefing) fill(slot);
  if (!asked) {
    asked = true;
    AgentAPI.get_briefing(false, true)
      .then((value: unknown) => {
        briefing = (value ?? { available: false }) as Briefing;
        for (const s of slots) if (s.isConnected) fill(s);
      })
      .catch(() => {
        // No card then; the briefing is a nicety.
      });
  }
  return slot;
}
