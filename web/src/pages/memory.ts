import { AgentAPI } from '../bridge/shim';
import { confirmDialog, panelDialog } from '../ui/dialog';
import { h, replaceChildren } from '../ui/dom';
import { fmt, tr, type Text } from '../ui/i18n';
import { icon } from '../ui/icons';
import { toast } from '../ui/toast';

// The assistant's memory: the facts it keeps about the user, grouped by category, with adding,
// forgetting one fact and forgetting all of them, and whether the facts reach the model.

const T = {
  title: { en: 'What Tavro remembers', ja: 'Tavro が覚えていること' },
  intro: {
    en: 'Facts you told the assistant and what it noticed, used to make answers personal. They stay on this PC.',
    ja: 'アシスタントに伝えたことや気づいたことです。回答を個人に合わせるために使い、この PC の外には出ません。',
  },
  count: { en: '{n} fact(s)', ja: '{n} 件' },
  use: { en: 'Use these facts in answers', ja: '回答にこれらの事実を使う' },
  add: { en: 'Add', ja: '追加' },
  addLabel: { en: 'A fact to remember', ja: '覚えてほしいこと' },
  addPlaceholder: { en: 'e.g. I play Valorant', ja: '例: I play Valorant' },
  forget: { en: 'Forget', ja: '忘れる' },
  forgetLabel: { en: 'Forget “{fact}”', ja: '「{fact}」を忘れる' },
  clear: { en: 'Forget everything', ja: 'すべて忘れる' },
  clearTitle: { en: 'Forget everything?', ja: 'すべて忘れますか？' },
  clearMessage: {
    en: 'All {n} facts will be removed. This cannot be undone.',
    ja: '{n} 件の事実をすべて削除します。元に戻せません。',
  },
  empty: {
    en: 'Nothing yet. Tell the assistant “remember that …” or add a fact here.',
    ja: 'まだ何もありません。「remember that …」と話しかけるか、ここで追加してください。',
  },
  explicit: { en: 'you said', ja: 'あなたの発言' },
  observed: { en: 'noticed', ja: '観察' },
  failed: { en: 'The memory could not be changed', ja: 'メモリーを変更できませんでした' },
  loadFailed: { en: 'The memory could not be read', ja: 'メモリーを読み込めませんでした' },
} satisfies Record<string, Text>;

const CATEGORIES: [string, Text][] = [
  ['games', { en: 'Games', ja: 'ゲーム' }],
  ['hardware', { en: 'Hardware', ja: 'ハードウェア' }],
  ['apps', { en: 'Apps', ja: 'アプリ' }],
  ['habits', { en: 'Habits', ja: '習慣' }],
  ['preferences', { en: 'Preferences', ja: '好み' }],
  ['role', { en: 'Role', ja: '役割' }],
  ['', { en: 'Other', ja: 'その他' }],
];

interface Fact {
  id: number;
  fact: string;
  category: string;
  source: string;
}

function toFacts(value: unknown): Fact[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((row) => {
    if (!row || typeof row !== 'object') return [];
    const r = row as Record<string, unknown>;
    if (typeof r.id !== 'number' || typeof r.fact !== 'string') return [];
    return [{ id: r.id, fact: r.fact, category: typeof r.category === 'string' ? r.category : '', source: String(r.source ?? '') }];
  });
}

let body: HTMLElement | null = null;

export function openMemoryPanel(): void {
  body = h('div', { class: 'memory', id: 'memory-panel' }, h('span', { class: 'spinner' }));
  panelDialog('memory-dialog', tr(T.title), [body]);
  void refreshMemory();
}

// Repaints the panel when it is open (after a chat reply that may have remembered something).
export async function refreshMemory(): Promise<void> {
  if (!body?.isConnected) return;
  let facts: Fact[];
  let enabled = true;
  try {
    const [rows, on] = await Promise.all([AgentAPI.memory_list(200), AgentAPI.memory_get_enabled()]);
    facts = toFacts(rows);
    enabled = on === true;
  } catch (error) {
    toast('error', tr(T.loadFailed), String((error as Error)?.message ?? error));
    return;
  }
  if (body?.isConnected) paint(body, facts, enabled);
}

async function change(action: () => Promise<unknown>): Promise<void> {
  try {
    await action();
  } catch (error) {
    toast('error', tr(T.failed), String((error as Error)?.message ?? error));
  }
  await refreshMemory();
}

function paint(node: HTMLElement, facts: Fact[], enabled: boolean): void {
  const input = h('input', {
    type: 'text',
    class: 'input memory-input',
    id: 'memory-add-input',
    maxlength: 400,
    placeholder: tr(T.addPlaceholder),
    'aria-label': tr(T.addLabel),
  });
  const add = () => {
    const fact = input.value.trim();
    if (fact) void change(() => AgentAPI.memory_add(fact));
  };
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && !e.isComposing) {
      e.preventDefault();
      add();
    }
  });
  const groups = CATEGORIES.map(([key, name]) => {
    const inGroup = facts.filter((f) => (CATEGORIES.some(([k]) => k === f.category) ? f.category : '') === key);
    if (!inGroup.length) return null;
    return h('section', { class: 'memory-group', 'data-category': key || 'other' },
      h('h3', { class: 'memory-group-title' }, tr(name), h('span', { class: 'badge badge-muted' }, String(inGroup.length))),
      h('ul', { class: 'memory-list' },
        inGroup.map((f) =>
          h('li', { class: 'memory-fact', 'data-id': String(f.id) },
            h('span', { class: 'memory-text' }, f.fact),
            h('span', { class: 'badge badge-muted memory-source' }, tr(f.source === 'explicit' ? T.explicit : T.observed)),
            h('button', {
              type: 'button',
              class: 'button button-small memory-forget',
              'aria-label': fmt(T.forgetLabel, { fact: f.fact }),
              onclick: () => void change(() => AgentAPI.memory_forget(f.id)),
            }, icon('close', 14), tr(T.forget)),
          ),
        ),
      ),
    );
  });
  replaceChildren(node,
    h('p', { class: 'muted small' }, tr(T.intro)),
    h('div', { class: 'memory-bar' },
      h('label', { class: 'memory-switch' },
        h('input', {
          type: 'checkbox',
          role: 'switch',
          class: 'switch',
          id: 'memory-enabled',
          checked: enabled,
          onchange: (e: Event) => {
            const on = (e.target as HTMLInputElement).checked;
            void change(() => AgentAPI.memory_set_enabled(on));
          },
        }),
        tr(T.use),
      ),
      h('span', { class: 'muted small', id: 'memory-count' }, fmt(T.count, { n: facts.length })),
    ),
    h('div', { class: 'memory-add' },
      input,
      h('button', { type: 'button', class: 'button button-primary', id: 'memory-add', onclick: add }, tr(T.add)),
    ),
    facts.length ? h('div', { class: 'memory-groups' }, groups) : h('p', { class: 'memory-empty muted' }, tr(T.empty)),
    facts.length
      ? h('div', { class: 'memory-footer' },
          h('button', {
            type: 'button',
            class: 'button button-danger',
            id: 'memory-clear',
            onclick: async () => {
              const yes = await confirmDialog({
                title: tr(T.clearTitle),
                message: fmt(T.clearMessage, { n: facts.length }),
                confirm: tr(T.clear),
                danger: true,
              });
              if (yes) await change(() => AgentAPI.memory_clear());
            },
          }, tr(T.clear)),
        )
      : null,
  );
}
