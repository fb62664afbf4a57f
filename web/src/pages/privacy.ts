import '../styles/storage.css';
import { AgentAPI } from '../bridge/shim';
import { confirmDialog } from '../ui/dialog';
import { h, replaceChildren } from '../ui/dom';
import { fmt, tr, type Text } from '../ui/i18n';
import { toast } from '../ui/toast';
import { cardHeader } from './scan-common';

// Privacy & Security: what the machine keeps about its use (browser caches, connections,
// possibly sensitive files), the trash, cleaning browser caches, and the protected apps.

const T = {
  overview: { en: 'Privacy overview', ja: 'プライバシーの概要' },
  loading: { en: 'Looking at caches, connections and files…', ja: 'キャッシュ・接続・ファイルを確認中…' },
  failed: { en: 'The overview could not be loaded', ja: '概要を読み込めませんでした' },
  caches: { en: 'Browser caches', ja: 'ブラウザーのキャッシュ' },
  connections: { en: 'Established connections', ja: '確立済みの接続' },
  sensitive: { en: 'Possibly sensitive files', ja: '機密の可能性があるファイル' },
  none: { en: 'None found.', ja: '見つかりませんでした。' },
  trash: { en: 'Trash', ja: 'ごみ箱' },
  trashFigure: { en: '{n} item(s), {size}', ja: '{n} 項目、{size}' },
  empty: { en: 'Empty the trash', ja: 'ごみ箱を空にする' },
  emptyConfirm: { en: 'Delete permanently', ja: '完全に削除' },
  restore: { en: 'Restore', ja: '元に戻す' },
  clean: { en: 'Clean', ja: 'クリーン' },
  cleanTitle: { en: 'Clean the browser cache?', ja: 'ブラウザーのキャッシュを削除しますか？' },
  noBrowsers: { en: 'No browser cache was found.', ja: 'ブラウザーのキャッシュは見つかりませんでした。' },
  protectedTitle: { en: 'Protected apps', ja: '保護アプリ' },
  protectedNote: {
    en: 'Tavro never closes or trashes anything whose name contains one of these words.',
    ja: '名前にこれらの語を含むものは、Tavro が閉じたりごみ箱へ移したりすることはありません。',
  },
  floor: { en: 'Always protected (system)', ja: '常に保護（システム）' },
  itDefaults: { en: 'Include the IT defaults', ja: 'IT の既定を含める' },
  extras: { en: 'Your own keywords (comma separated)', ja: '独自のキーワード（カンマ区切り）' },
  save: { en: 'Save', ja: '保存' },
  saved: { en: 'Protected apps saved', ja: '保護アプリを保存しました' },
} satisfies Record<string, Text>;

export function renderPrivacy(node: HTMLElement): void {
  replaceChildren(node, h('div', { class: 'scan-page' }, overviewCard(), h('div', { class: 'storage-pair' }, trashCard(), browserCard()), protectedCard()));
}

function overviewCard(): HTMLElement {
  const body = h('div', { class: 'card-body', id: 'privacy-overview', 'data-state': 'loading', 'aria-busy': 'true' },
    h('div', { class: 'loading-row' }, h('span', { class: 'spinner', 'aria-hidden': 'true' }), h('span', { class: 'muted' }, tr(T.loading))));
  void (async () => {
    try {
      const r = (await AgentAPI.load_privacy()) as {
        browserCache?: Record<string, { size_fmt?: string; size_mb?: number }>;
        connections?: { process?: string; remote?: string; remote_address?: string }[];
        sensitiveFiles?: { path?: string; name?: string }[];
        sensitiveCount?: number;
      };
      const caches = Object.entries(r.browserCache ?? {});
      const conns = r.connections ?? [];
      const files = r.sensitiveFiles ?? [];
      const stat = (id: string, label: Text, value: string | number, list: HTMLElement | null) =>
        h('div', { class: 'privacy-stat', id }, h('span', { class: 'metric-label' }, tr(label)), h('strong', { class: 'metric-value' }, String(value)), list);
      body.dataset.state = 'ready';
      body.removeAttribute('aria-busy');
      replaceChildren(
        body,
        h(
          'div',
          { class: 'privacy-grid' },
          stat('privacy-caches', T.caches, caches.length, caches.length ? h('ul', { class: 'mini-list' }, caches.map(([k, v]) => h('li', null, k, ' — ', v.size_fmt ?? ''))) : h('p', { class: 'muted small' }, tr(T.none))),
          stat('privacy-connections', T.connections, conns.length, conns.length ? h('ul', { class: 'mini-list' }, conns.slice(0, 6).map((c) => h('li', null, c.process ?? '', ' → ', c.remote ?? c.remote_address ?? ''))) : h('p', { class: 'muted small' }, tr(T.none))),
          stat('privacy-sensitive', T.sensitive, r.sensitiveCount ?? files.length, files.length ? h('ul', { class: 'mini-list' }, files.slice(0, 6).map((f) => h('li', { class: 'path' }, f.path ?? f.name ?? ''))) : h('p', { class: 'muted small' }, tr(T.none))),
        ),
      );
    } catch (e) {
      body.dataset.state = 'error';
      body.removeAttribute('aria-busy');
      replaceChildren(body, h('p', { class: 'muted' }, tr(T.failed), ': ', e instanceof Error ? e.message : String(e)));
    }
  })();
  return h('section', { class: 'card' }, cardHeader('privacy', tr(T.overview)), body);
}

function trashCard(): HTMLElement {
  const body = h('div', { class: 'card-body', id: 'trash-body' });
  const draw = async () => {
    const bin = (await AgentAPI.get_recycle_bin()) as { items: number; size_str: string };
    const list = (await AgentAPI.list_recycle_bin()) as { items?: { trashed: string; name: string; original: string; size_str: string }[] };
    const items = list.items ?? [];
    replaceChildren(
      body,
      h('p', { class: 'metric-value', id: 'trash-figure' }, fmt(T.trashFigure, { n: bin.items, size: bin.size_str })),
      items.length
        ? h('ul', { class: 'mini-list', id: 'trash-list' }, items.slice(0, 8).map((i) =>
            h('li', { class: 'trash-row' }, h('span', { class: 'path', title: i.original }, i.name), h('span', { class: 'muted small' }, i.size_str),
              h('button', { type: 'button', class: 'button button-small', onclick: async () => {
                const r = (await AgentAPI.restore_from_recycle_bin(i.trashed)) as { ok?: boolean; msg?: string };
                toast(r.ok ? 'success' : 'error', r.msg ?? '');
                await draw();
              } }, tr(T.restore)))))
        : null,
      h('div', { class: 'card-actions' }, h('button', {
        type: 'button', class: 'button button-danger', id: 'trash-empty', disabled: bin.items === 0,
        onclick: async () => {
          const ask = (await AgentAPI.empty_recycle_bin()) as { needs_confirm?: boolean; token?: string; msg?: string; ok?: boolean };
          if (ask.needs_confirm && ask.token) {
            const yes = await confirmDialog({ title: tr(T.empty), message: ask.msg ?? '', confirm: tr(T.emptyConfirm), danger: true });
            if (!yes) return;
            const done = (await AgentAPI.empty_recycle_bin(ask.token)) as { ok?: boolean; msg?: string };
            toast(done.ok ? 'success' : 'error', done.msg ?? '');
          } else {
            toast(ask.ok ? 'success' : 'error', ask.msg ?? '');
          }
          await draw();
        },
      }, tr(T.empty))),
    );
  };
  void draw();
  return h('section', { class: 'card', id: 'privacy-trash' }, cardHeader('storage', tr(T.trash)), body);
}

function browserCard(): HTMLElement {
  const body = h('div', { class: 'card-body', id: 'browser-body' });
  const draw = async () => {
    const r = (await AgentAPI.scan_browser_cache()) as { browsers?: Record<string, { size_bytes: number; size_fmt: string }> };
    const browsers = Object.entries(r.browsers ?? {});
    const clean = async (key: string) => {
      const ask = (await AgentAPI.clean_browser_cache(key)) as { needs_confirm?: boolean; token?: string; msg?: string };
      if (!ask.needs_confirm || !ask.token) return toast('error', ask.msg ?? '');
      const yes = await confirmDialog({ title: tr(T.cleanTitle), message: ask.msg ?? '', confirm: tr(T.clean), danger: true });
      if (!yes) return;
      const done = (await AgentAPI.clean_browser_cache(key, ask.token)) as { ok?: boolean; needs_confirm?: boolean; msg?: string };
      toast(done.ok ? 'success' : 'error', done.msg ?? '');
      await draw();
    };
    replaceChildren(
      body,
      browsers.length === 0
        ? h('p', { class: 'muted' }, tr(T.noBrowsers))
        : h('ul', { class: 'mini-list', id: 'browser-list' }, browsers.map(([key, v]) =>
            h('li', { class: 'browser-row', 'data-browser': key }, h('strong', null, key.charAt(0).toUpperCase() + key.slice(1)), h('span', { class: 'size-value' }, v.size_fmt),
              h('button', { type: 'button', class: 'button button-small', onclick: () => void clean(key) }, tr(T.clean))))),
    );
  };
  void draw();
  return h('section', { class: 'card', id: 'privacy-browsers' }, cardHeader('privacy', tr(T.caches)), body);
}

function protectedCard(): HTMLElement {
  const body = h('div', { class: 'card-body', id: 'protected-body' });
  void (async () => {
    const c = (await AgentAPI.get_protected_apps()) as { critical: string[]; defaults: string[]; defaults_on: boolean; extras: string[] };
    const on = h('input', { type: 'checkbox', id: 'protected-defaults', checked: c.defaults_on });
    const extras = h('input', { type: 'text', class: 'input', id: 'protected-extras', value: c.extras.join(', ') });
    replaceChildren(
      body,
      h('p', { class: 'muted small' }, tr(T.protectedNote)),
      h('div', { class: 'keyword-group' }, h('span', { class: 'metric-label' }, tr(T.floor)), h('div', { class: 'chips' }, c.critical.map((k) => h('span', { class: 'chip chip-locked' }, k)))),
      h('label', { class: 'check-row' }, on, tr(T.itDefaults), h('span', { class: 'muted small' }, ' (', c.defaults.join(', '), ')')),
      h('label', { class: 'field' }, h('span', null, tr(T.extras)), extras),
      h('div', { class: 'card-actions' }, h('button', { type: 'button', class: 'button button-primary', id: 'protected-save', onclick: async () => {
        const r = (await AgentAPI.set_protected_apps(on.checked, extras.value.split(','))) as { ok?: boolean; config?: { extras: string[] } };
        if (r.ok && r.config) {
          extras.value = r.config.extras.join(', ');
          toast('success', tr(T.saved));
        }
      } }, tr(T.save))),
    );
  })();
  return h('section', { class: 'card', id: 'privacy-protected' }, cardHeader('lock', tr(T.protectedTitle)), body);
}
