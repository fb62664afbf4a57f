import { h, replaceChildren, type Child } from '../ui/dom';
import { tr, type Text } from '../ui/i18n';
import { nativeText } from '../ui/native-text';
import { errorCard, loadingRow } from './scan-common';

// A card whose body is filled by one query: a spinner while it runs, its own error with a
// retry when it fails, so that one slow or failing query never holds up the others.

export interface QueryCard {
  node: HTMLElement;
  reload: () => Promise<void>;
}

export function queryCard<T>(
  id: string,
  header: HTMLElement,
  loading: Text,
  failed: Text,
  load: () => Promise<T>,
  render: (value: T, reload: () => Promise<void>) => Child | Child[],
): QueryCard {
  const body = h('div', { class: 'card-body', 'data-state': 'loading' });
  const node = h('section', { class: 'card query-card', id }, header, body);
  let run = 0;
  const reload = async (): Promise<void> => {
    const mine = ++run;
    body.dataset.state = 'loading';
    replaceChildren(body, loadingRow(loading));
    try {
      const value = await load();
      if (mine !== run) return;
      body.dataset.state = 'ready';
      replaceChildren(body, render(value, reload));
    } catch (e) {
      if (mine !== run) return;
      body.dataset.state = 'error';
      replaceChildren(body, errorCard(failed, nativeText(e instanceof Error ? e.message : String(e)), () => void reload()));
    }
  };
  void reload();
  return { node, reload };
}

// A query's own failure answer ({ok: false, error|msg}) shown in its card.
export class QueryFailed extends Error {}

export function okOrThrow<T extends { ok?: boolean; error?: string; msg?: string }>(value: T): T {
  if (value && value.ok === false) throw new QueryFailed(value.error || value.msg || 'Unavailable');
  return value;
}

export function facts(rows: Array<[Text, Child]>): HTMLElement {
  return h('dl', { class: 'detail-grid facts' }, rows.flatMap(([label, value]) => [h('dt', null, tr(label)), h('dd', null, value)]));
}
