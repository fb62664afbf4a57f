import type { Section } from '../sections';
import { h } from '../ui/dom';
import { currentLang, tr, type Text } from '../ui/i18n';
import { icon } from '../ui/icons';

// A section that is not built yet says so, and says what it will hold.

const NOT_YET: Text = { en: 'Not available yet', ja: 'まだ利用できません' };
const WILL_SHOW: Text = { en: 'What will appear here', ja: 'ここに表示される内容' };
const LATER: Text = {
  en: 'This part of Tavro is still being built. Nothing here has been checked or changed on your computer.',
  ja: 'この機能は現在準備中です。このページではコンピューターの確認や変更は何も行われていません。',
};

export function renderEmptyState(host: HTMLElement, section: Section): void {
  const items = section.coming[currentLang()];
  host.appendChild(
    h(
      'section',
      { class: 'card empty-state' },
      h('div', { class: 'empty-icon' }, icon(section.id, 28)),
      h(
        'div',
        { class: 'empty-body' },
        h('span', { class: 'badge badge-muted' }, tr(NOT_YET)),
        h('h2', null, tr(section.name)),
        h('p', { class: 'muted' }, tr(LATER)),
        h('h3', { class: 'eyebrow' }, tr(WILL_SHOW)),
        h(
          'ul',
          { class: 'feature-list' },
          items.map((item) => h('li', null, icon('check', 16), h('span', null, item))),
        ),
      ),
    ),
  );
}
