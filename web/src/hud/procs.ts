import { LIMITS, fmtProcMem, levelColour, roundEven } from './format';
import { drawFill, setColour, setText, setWidth, trackWidth } from './paint_util';
import { Tween } from './tween';

// The list of the busiest processes, with a bar each measured against the busiest.

export interface Proc {
  name?: unknown;
  cpu?: unknown;
  mem_mb?: unknown;
}

const BAR_MS = 500;
const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const nameOf = (proc: Proc): string => (typeof proc.name === 'string' ? proc.name : 'unknown');
const tweens = new WeakMap<HTMLLIElement, Tween>();

function procRow(): HTMLLIElement {
  const li = document.createElement('li');
  li.className = 'proc-row';
  const label = document.createElement('span');
  label.className = 'proc-name';
  const bar = document.createElement('span');
  bar.className = 'proc-bar';
  const fill = document.createElement('span');
  fill.className = 'proc-fill';
  bar.appendChild(fill);
  const pct = document.createElement('span');
  pct.className = 'proc-cpu mono';
  const mem = document.createElement('span');
  mem.className = 'proc-mem mono';
  li.append(label, bar, pct, mem);
  // A new row's bar grows from nothing.
  tweens.set(li, new Tween(BAR_MS, (v, settled) => drawFill(fill, v, settled), 0));
  return li;
}

function paintRow(row: HTMLLIElement, proc: Proc, top: number, moves: boolean): void {
  const name = nameOf(proc);
  const label = row.querySelector<HTMLElement>('.proc-name')!;
  setText(label, name);
  if (label.title !== name) label.title = name;
  const cpu = num(proc.cpu);
  setColour(row, '--level', levelColour(cpu, LIMITS.proc));
  const pct = (cpu / top) * 100;
  const fill = row.querySelector<HTMLElement>('.proc-fill')!;
  setWidth(fill, `${pct}%`);
  const px = trackWidth(fill.parentElement!);
  tweens.get(row)!.to(pct, (from, to) => !moves || Math.abs(to - from) * px < 50);
  setText(row.querySelector('.proc-cpu')!, `${roundEven(cpu)}%`);
  setText(row.querySelector('.proc-mem')!, fmtProcMem(num(proc.mem_mb)));
}

// `moves` is false while the HUD is not polling: values are then shown without a move.
export function paintProcs(list: HTMLElement, procs: Proc[], moves: boolean): void {
  const rows = Array.from(list.querySelectorAll<HTMLLIElement>('.proc-row'));
  if (procs.length === 0) {
    if (list.querySelector('.proc-empty')?.textContent === 'No data yet…') return;
    const empty = document.createElement('li');
    empty.className = 'proc-empty';
    empty.textContent = 'No data yet…';
    for (const row of rows) tweens.get(row)!.forget();
    list.replaceChildren(empty);
    return;
  }
  // Rows stay in their places and only what they show changes: the busiest processes change
  // places from one second to the next, and building the list again each time costs far more
  // than the figures. A row's bar moves from what it showed; a new row's grows from nothing.
  list.querySelector('.proc-empty')?.remove();
  while (rows.length > procs.length) {
    const row = rows.pop()!;
    tweens.get(row)!.forget();
    row.remove();
  }
  while (rows.length < procs.length) {
    const row = procRow();
    list.appendChild(row);
    rows.push(row);
  }
  const top = Math.max(1, ...procs.map((p) => num(p.cpu)));
  procs.forEach((proc, i) => paintRow(rows[i], proc, top, moves));
}
