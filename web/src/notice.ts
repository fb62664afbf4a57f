import { h, replaceChildren } from './ui/dom';
import { icon, logo } from './ui/icons';

// Shown instead of the page when it was opened without the address Tavro printed (or with
// one of an earlier run).

export function showAccessNotice(root: HTMLElement): void {
  replaceChildren(
    root,
    h(
      'div',
      { class: 'access-notice', id: 'access-notice', role: 'alert' },
      h(
        'div',
        { class: 'card access-card' },
        h('div', { class: 'brand' }, logo(32), h('span', { class: 'brand-name' }, 'Tavro')),
        h('div', { class: 'access-icon' }, icon('lock', 28)),
        h('h1', { lang: 'en' }, 'This page needs the address Tavro printed when it started.'),
        h('p', { lang: 'ja', class: 'ja-line' }, 'このページを開くには、Tavro の起動時に表示されたアドレスを使ってください。'),
        h(
          'p',
          { class: 'muted', lang: 'en' },
          'Open the full address, including the part after “#token=”, from the terminal where Tavro is running.',
        ),
        h(
          'p',
          { class: 'muted', lang: 'ja' },
          'Tavro を実行しているターミナルに表示されたアドレスを「#token=」以降も含めてそのまま開いてください。',
        ),
      ),
    ),
  );
}
