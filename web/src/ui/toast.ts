import { h } from './dom';
import { icon } from './icons';

// Short notices in the corner; errors stay a little longer.

export type ToastKind = 'info' | 'success' | 'error';

let host: HTMLElement | null = null;

function container(): HTMLElement {
  if (!host) {
    host = h('div', { class: 'toasts', role: 'status', 'aria-live': 'polite' });
    document.body.appendChild(host);
  }
  return host;
}

export function toast(kind: ToastKind, title: string, detail?: string): void {
  const glyph = kind === 'success' ? 'check' : kind === 'error' ? 'alert' : 'info';
  const close = h('button', { class: 'toast-close', type: 'button', 'aria-label': 'Close' }, icon('close', 16));
  const node = h(
    'div',
    { class: `toast toast-${kind}` },
    h('span', { class: 'toast-icon' }, icon(glyph, 18)),
    h('div', { class: 'toast-body' }, h('strong', null, title), detail ? h('span', null, detail) : null),
    close,
  );
  const remove = () => {
    node.classList.add('leaving');
    setTimeout(() => node.remove(), 200);
  };
  close.addEventListener('click', remove);
  const list = container();
  list.appendChild(node);
  while (list.children.length > 4) list.firstElementChild?.remove();
  setTimeout(remove, kind === 'error' ? 8000 : 4500);
}
