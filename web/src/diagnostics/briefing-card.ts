import { AgentAPI } from '../bridge/shim';
import { h, replaceChildren } from '../ui/dom';
import { fmt, tr, type Text } from '../ui/i18n';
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
    : h('ul', { class: 'briefing-highlights' }, (b.highlights ?? []).map((line) => h('li', null, line)));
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
