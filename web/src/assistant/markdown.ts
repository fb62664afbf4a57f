import { h } from '../ui/dom';

// The small Markdown subset of the assistant's replies: **bold**, `inline code`, _italic_,
// fenced blocks between lines of three backticks, and lines that begin with "•" as list
// items. The text is parsed into tokens and every token becomes an element whose content is
// set as text, so nothing in a reply, a file name or a model answer can become markup.

export type Inline =
  | { kind: 'text'; text: string }
  | { kind: 'code'; text: string }
  | { kind: 'bold'; children: Inline[] }
  | { kind: 'italic'; children: Inline[] };

export type Block =
  | { kind: 'para'; lines: Inline[][] }
  | { kind: 'list'; items: Inline[][] }
  | { kind: 'fence'; text: string };

const FENCE = /^\s*```/;
const BULLET = /^\s*•\s?/;
// Where the italic span that opens at `start` closes, or -1. An underscore opens only at the
// start, after white space or an opening bracket or quote, and before a visible character that
// is no underscore; it closes only before the end, white space or punctuation. So snake_case
// names and runs such as "__name" stay as they are.
const OPEN_BEFORE = /[\s([{"'「（]/u;
const CLOSE_AFTER = /[\s.,;:!?)\]}"'」）]/u;

function italicEnd(text: string, start: number): number {
  const before = text[start - 1];
  const next = text[start + 1];
  if (before !== undefined && !OPEN_BEFORE.test(before)) return -1;
  if (next === undefined || next === '_' || /\s/.test(next)) return -1;
  for (let i = start + 2; i < text.length; i++) {
    if (text[i] === '`') {
      const close = text.indexOf('`', i + 1);
      if (close > 0) i = close;
      continue;
    }
    if (text[i] !== '_' || /\s/.test(text[i - 1])) continue;
    const after = text[i + 1];
    if (after === undefined || CLOSE_AFTER.test(after)) return i;
  }
  return -1;
}

export function parseInline(text: string): Inline[] {
  const out: Inline[] = [];
  let plain = '';
  const flush = () => {
    if (plain) out.push({ kind: 'text', text: plain });
    plain = '';
  };
  let i = 0;
  while (i < text.length) {
    const ch = text[i];
    if (ch === '`') {
      const close = text.indexOf('`', i + 1);
      if (close > i + 1) {
        flush();
        out.push({ kind: 'code', text: text.slice(i + 1, close) });
        i = close + 1;
        continue;
      }
    } else if (ch === '*' && text[i + 1] === '*') {
      const close = text.indexOf('**', i + 2);
      if (close > i + 2) {
        flush();
        out.push({ kind: 'bold', children: parseInline(text.slice(i + 2, close)) });
        i = close + 2;
        continue;
      }
    } else if (ch === '_') {
      const close = italicEnd(text, i);
      if (close > i + 1) {
        flush();
        out.push({ kind: 'italic', children: parseInline(text.slice(i + 1, close)) });
        i = close + 1;
        continue;
      }
    }
    plain += ch;
    i++;
  }
  flush();
  return out;
}

export function parseBlocks(source: string): Block[] {
  const lines = source.replace(/\r\n?/g, '\n').split('\n');
  const blocks: Block[] = [];
  let para: Inline[][] | null = null;
  let list: Inline[][] | null = null;
  const close = () => {
    para = null;
    list = null;
  };
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (FENCE.test(line)) {
      const end = lines.findIndex((l, j) => j > i && /^\s*```\s*$/.test(l));
      if (end > i) {
        close();
        blocks.push({ kind: 'fence', text: lines.slice(i + 1, end).join('\n') });
        i = end;
        continue;
      }
    }
    if (BULLET.test(line)) {
      para = null;
      if (!list) {
        list = [];
        blocks.push({ kind: 'list', items: list });
      }
      list.push(parseInline(line.replace(BULLET, '')));
      continue;
    }
    if (line.trim() === '') {
      close();
      continue;
    }
    list = null;
    if (!para) {
      para = [];
      blocks.push({ kind: 'para', lines: para });
    }
    para.push(parseInline(line));
  }
  return blocks;
}

function inlineNodes(tokens: Inline[]): Node[] {
  return tokens.map((t) => {
    switch (t.kind) {
      case 'text':
        return document.createTextNode(t.text);
      case 'code':
        return h('code', null, t.text);
      case 'bold':
        return h('strong', null, inlineNodes(t.children));
      case 'italic':
        return h('em', null, inlineNodes(t.children));
    }
  });
}

function joinLines(lines: Inline[][]): Node[] {
  return lines.flatMap((line, i) => (i === 0 ? inlineNodes(line) : [h('br'), ...inlineNodes(line)]));
}

// The rendered text, as a fragment of block elements.
export function renderMarkdown(source: string): HTMLElement {
  const root = h('div', { class: 'md' });
  for (const block of parseBlocks(source)) {
    if (block.kind === 'para') root.appendChild(h('p', null, joinLines(block.lines)));
    else if (block.kind === 'list') root.appendChild(h('ul', null, block.items.map((item) => h('li', null, inlineNodes(item)))));
    else root.appendChild(h('pre', null, h('code', null, block.text)));
  }
  return root;
}

// One line of inline Markdown, without block structure (step texts, results in a badge row).
export function renderInline(source: string): HTMLElement {
  return h('span', { class: 'md-inline' }, joinLines(source.split('\n').map(parseInline)));
}
