import { AgentAPI } from '../bridge/shim';
import { h, replaceChildren } from '../ui/dom';
import { fmt, tr, type Text } from '../ui/i18n';
import { cardHeader } from './scan-common';
import { CATEGORY_NAMES } from './organizer-model';

// The live pictures of the Storage section: a treemap of folder sizes that opens a folder on a
// click, the files by type as a chart, and the age of the Downloads items.

const T = {
  mapTitle: { en: 'Where the room goes', ja: '容量の使われ方' },
  up: { en: 'Up one folder', ja: '1 つ上へ' },
  loading: { en: 'Measuring…', ja: '計測中…' },
  emptyFolder: { en: 'No sub-folder here holds any files.', ja: 'このフォルダーにはファイルを含むサブフォルダーがありません。' },
  failed: { en: 'This folder cannot be measured.', ja: 'このフォルダーは計測できません。' },
  typesTitle: { en: 'Files by type', ja: '種類別のファイル' },
  files: { en: '{n} file(s)', ja: '{n} 個のファイル' },
  agingTitle: { en: 'Age of the Downloads items', ja: 'ダウンロード内の項目の古さ' },
  noDownloads: { en: 'There is no Downloads folder.', ja: 'ダウンロード フォルダーがありません。' },
  items: { en: '{n} item(s)', ja: '{n} 項目' },
} satisfies Record<string, Text>;

// The organizer's names, so that a kind of file is called the same on both pages.
const CAT_NAMES: Record<string, Text> = {
  ...CATEGORY_NAMES,
  Executables: { en: 'Executables', ja: '実行ファイル' },
};

// The age buckets by the labels the native side gives them.
const AGE_NAMES: Record<string, Text> = {
  '<30d': { en: '<30d', ja: '30日未満' },
  '30–90d': { en: '30–90d', ja: '30〜90日' },
  '90–180d': { en: '90–180d', ja: '90〜180日' },
  '>180d': { en: '>180d', ja: '180日以上' },
};

interface Folder {
  name: string;
  path: string;
  size: number;
  size_str: string;
}

// Folders walked into, the home folder first; the last one is shown.
const trail: { path: string; name: string }[] = [];

const SHADES = ['#38bdf8', '#34d399', '#a78bfa', '#f59e0b', '#f87171', '#00d4aa', '#ec4899', '#60a5fa'];

type Tile = { f: Folder; x: number; y: number; w: number; h: number };

// Splits the folders (largest first) into two groups of about equal size and the rectangle
// along its longer side in that ratio, then each part again: every folder gets a tile whose area
// is its share, and tiles stay close to square.
function layout(folders: Folder[], x: number, y: number, w: number, hgt: number, out: Tile[] = []): Tile[] {
  if (folders.length === 0) return out;
  if (folders.length === 1) {
    out.push({ f: folders[0], x, y, w, h: hgt });
    return out;
  }
  const total = folders.reduce((s, f) => s + f.size, 0) || 1;
  let acc = 0;
  let cut = 1;
  for (let i = 0; i < folders.length - 1; i++) {
    acc += folders[i].size;
    cut = i + 1;
    if (acc >= total / 2) break;
  }
  const share = folders.slice(0, cut).reduce((s, f) => s + f.size, 0) / total;
  if (w >= hgt) {
    layout(folders.slice(0, cut), x, y, w * share, hgt, out);
    layout(folders.slice(cut), x + w * share, y, w * (1 - share), hgt, out);
  } else {
    layout(folders.slice(0, cut), x, y, w, hgt * share, out);
    layout(folders.slice(cut), x, y + hgt * share, w, hgt * (1 - share), out);
  }
  return out;
}

export function treemapCard(): HTMLElement {
  const body = h('div', { class: 'card-body' });
  const card = h('section', { class: 'card', id: 'storage-treemap' }, cardHeader('storage', tr(T.mapTitle)), body);
  void drawTreemap(body);
  return card;
}

async function drawTreemap(body: HTMLElement): Promise<void> {
  const here = trail[trail.length - 1];
  replaceChildren(body, h('p', { class: 'muted', id: 'treemap-loading' }, tr(T.loading)));
  const answer = (await AgentAPI.get_folder_sizes(here?.path ?? '')) as { ok?: boolean; base?: string; folders?: Folder[] };
  if (trail.length === 0 && answer.base) trail.push({ path: answer.base, name: answer.base });
  const crumbs = h(
    'div',
    { class: 'treemap-crumbs' },
    trail.length > 1
      ? h('button', { type: 'button', class: 'button button-small', id: 'treemap-up', onclick: () => { trail.pop(); void drawTreemap(body); } }, '↑ ', tr(T.up))
      : null,
    h('code', { class: 'path', id: 'treemap-path' }, trail[trail.length - 1]?.path ?? ''),
  );
  if (!answer.ok) return replaceChildren(body, crumbs, h('p', { class: 'muted' }, tr(T.failed)));
  const folders = answer.folders ?? [];
  if (folders.length === 0) return replaceChildren(body, crumbs, h('p', { class: 'muted', id: 'treemap-empty' }, tr(T.emptyFolder)));
  const map = h('div', { class: 'treemap', id: 'treemap' });
  // Percent units across, and the 16:7 frame of the map down, so the split follows the shape.
  layout(folders, 0, 0, 160, 70).forEach((t, i) => {
    const tile = h(
      'button',
      {
        type: 'button',
        // Too small a tile shows no text: its name and size are in the tooltip.
        class: t.w < 14 || t.h < 9 ? 'treemap-tile tile-small' : 'treemap-tile',
        title: `${t.f.path} — ${t.f.size_str}`,
        'data-path': t.f.path,
        style: `left:${t.x / 1.6}%;top:${t.y / 0.7}%;width:${t.w / 1.6}%;height:${t.h / 0.7}%;--tile:${SHADES[i % SHADES.length]}`,
        onclick: () => {
          trail.push({ path: t.f.path, name: t.f.name });
          void drawTreemap(body);
        },
      },
      h('span', { class: 'tile-name' }, t.f.name),
      h('span', { class: 'tile-size' }, t.f.size_str),
    );
    map.appendChild(tile);
  });
  replaceChildren(body, crumbs, map);
}

interface TypeItem {
  cat: string;
  count: number;
  size: number;
  size_str: string;
  color: string;
}

export function typesCard(): HTMLElement {
  const body = h('div', { class: 'card-body' }, h('p', { class: 'muted' }, tr(T.loading)));
  void (async () => {
    const r = (await AgentAPI.get_file_type_breakdown()) as { items?: TypeItem[] };
    const items = r.items ?? [];
    const total = items.reduce((s, i) => s + i.size, 0) || 1;
    const strip = h(
      'div',
      { class: 'type-strip', id: 'type-chart', role: 'img' },
      items.map((i) => h('span', { class: 'type-seg', style: `width:${(i.size / total) * 100}%;background:${i.color}`, title: `${i.cat} ${i.size_str}` })),
    );
    const legend = h(
      'ul',
      { class: 'type-legend', id: 'type-legend' },
      items.map((i) =>
        h(
          'li',
          { 'data-cat': i.cat },
          h('span', { class: 'type-dot', style: `background:${i.color}` }),
          h('strong', null, CAT_NAMES[i.cat] ? tr(CAT_NAMES[i.cat]) : i.cat),
          h('span', { class: 'muted small' }, fmt(T.files, { n: i.count })),
          h('span', { class: 'size-value' }, i.size_str),
        ),
      ),
    );
    replaceChildren(body, strip, legend);
  })();
  return h('section', { class: 'card', id: 'storage-types' }, cardHeader('organize', tr(T.typesTitle)), body);
}

interface Bucket {
  label: string;
  count: number;
  size: number;
  size_str: string;
}

export function agingCard(): HTMLElement {
  const body = h('div', { class: 'card-body' }, h('p', { class: 'muted' }, tr(T.loading)));
  void (async () => {
    const r = (await AgentAPI.get_downloads_aging()) as { ok?: boolean; buckets?: Bucket[] };
    if (!r.ok) return replaceChildren(body, h('p', { class: 'muted' }, tr(T.noDownloads)));
    const buckets = r.buckets ?? [];
    const max = Math.max(1, ...buckets.map((b) => b.count));
    replaceChildren(
      body,
      h(
        'div',
        { class: 'aging-bars', id: 'aging-chart' },
        buckets.map((b, i) =>
          h(
            'div',
            { class: 'aging-col', 'data-label': b.label },
            h('span', { class: 'aging-count' }, fmt(T.items, { n: b.count })),
            h('div', { class: 'aging-bar' }, h('span', { class: `aging-fill age-${i}`, style: `height:${(b.count / max) * 100}%` })),
            h('strong', null, AGE_NAMES[b.label] ? tr(AGE_NAMES[b.label]) : b.label),
            h('span', { class: 'muted small' }, b.size_str),
          ),
        ),
      ),
    );
  })();
  return h('section', { class: 'card', id: 'storage-aging' }, cardHeader('history', tr(T.agingTitle)), body);
}
