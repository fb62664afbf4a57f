import { h, type Child } from './dom';
import { tr, type Text } from './i18n';
import { icon } from './icons';

// Modal dialogs inside the page: a question with two answers, and a panel that only shows.
// The rest of the page is inert while one is open; Escape and the backdrop close it.

const CANCEL: Text = { en: 'Cancel', ja: 'キャンセル' };
const CLOSE: Text = { en: 'Close', ja: '閉じる' };

interface Frame {
  root: HTMLElement;
  close(): void;
}

function openFrame(id: string, title: string, body: Child[], actions: HTMLElement[], onClose: () => void): Frame {
  const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const app = document.getElementById('app');
  const titleId = `${id}-title`;
  const dialog = h(
    'div',
    { class: 'dialog card', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': titleId, id },
    h('h2', { class: 'dialog-title', id: titleId }, title),
    h('div', { class: 'dialog-body' }, body),
    h('div', { class: 'dialog-actions' }, actions),
  );
  const root = h('div', { class: 'dialog-backdrop' }, dialog);
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    document.removeEventListener('keydown', onKey, true);
    root.remove();
    if (app && !document.querySelector('.dialog-backdrop')) app.inert = false;
    previous?.focus();
    onClose();
  };
  const onKey = (event: KeyboardEvent) => {
    // A report shown over the dialog takes Escape for itself.
    if (event.key === 'Escape' && !document.getElementById('report-overlay')) {
      event.preventDefault();
      close();
    }
  };
  root.addEventListener('mousedown', (event) => {
    if (event.target === root) close();
  });
  document.addEventListener('keydown', onKey, true);
  if (app) app.inert = true;
  document.body.appendChild(root);
  return { root, close };
}

export interface ConfirmOptions {
  title: string;
  message: Child | Child[];
  confirm: string;
  danger?: boolean;
}

export function confirmDialog(options: ConfirmOptions): Promise<boolean> {
  return new Promise((resolve) => {
    let answer = false;
    const no = h('button', { type: 'button', class: 'button', 'data-answer': 'no' }, tr(CANCEL));
    const yes = h(
      'button',
      { type: 'button', class: options.danger ? 'button button-danger' : 'button button-primary', 'data-answer': 'yes' },
      options.confirm,
    );
    const frame = openFrame(
      'confirm-dialog',
      options.title,
      [h('div', { class: 'dialog-icon' }, icon(options.danger ? 'alert' : 'info', 22)), h('div', null, options.message)],
      [no, yes],
      () => resolve(answer),
    );
    no.addEventListener('click', () => frame.close());
    yes.addEventListener('click', () => {
      answer = true;
      frame.close();
    });
    no.focus();
  });
}

export function panelDialog(id: string, title: string, body: Child[]): () => void {
  const close = h('button', { type: 'button', class: 'button', 'data-answer': 'close' }, tr(CLOSE));
  const frame = openFrame(id, title, body, [close], () => {});
  frame.root.classList.add('dialog-wide');
  close.addEventListener('click', () => frame.close());
  close.focus();
  return frame.close;
}

export interface Choice {
  id: string;
  label: string;
  detail: string;
}

// A question answered by picking one of several choices; null when closed without a choice.
export function choiceDialog(id: string, title: string, message: string, choices: Choice[], later: string): Promise<string | null> {
  return new Promise((resolve) => {
    let answer: string | null = null;
    const skip = h('button', { type: 'button', class: 'button', 'data-answer': 'later' }, later);
    const buttons = choices.map((choice) =>
      h(
        'button',
        { type: 'button', class: 'choice', 'data-choice': choice.id },
        h('strong', null, choice.label),
        h('span', { class: 'muted' }, choice.detail),
      ),
    );
    const frame = openFrame(id, title, [h('p', null, message), h('div', { class: 'choices' }, buttons)], [skip], () =>
      resolve(answer),
    );
    skip.addEventListener('click', () => frame.close());
    buttons.forEach((button, i) =>
      button.addEventListener('click', () => {
        answer = choices[i].id;
        frame.close();
      }),
    );
    buttons[0]?.focus();
  });
}
