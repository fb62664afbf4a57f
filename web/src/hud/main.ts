import './hud.css';

import { MonitorHudAPI, hudBridge } from './bridge';
import {
  AMBER,
  HISTORY,
  LIMITS,
  RED,
  SPARK_H,
  SPARK_W,
  TEAL,
  clockText,
  fmtGhz,
  fmtNet,
  fmtProcMem,
  fmtUptime,
  levelColour,
  plain,
  ringDash,
  roundEven,
  sparkPoints,
  statusLevel,
} from './format';

// The HUD window's page: live figures polled once a second while the window is visible.

declare global {
  interface Window {
    _hudPollStart(): void;
    _hudPollStop(): void;
  }
}

interface Proc {
  name?: unknown;
  cpu?: unknown;
  mem_mb?: unknown;
}

interface Stats {
  cpu?: number;
  ghz?: number | null;
  ram_pct?: number;
  ram_used_gb?: number;
  ram_total_gb?: number;
  disk_pct?: number;
  disk_used_gb?: number;
  disk_total_gb?: number;
  net_up_kbs?: number;
  net_dn_kbs?: number;
  uptime_s?: number;
  top_procs?: Proc[];
  error?: unknown;
}

const POLL_MS = 1000;
const PILL = [
  { text: 'Healthy', colour: TEAL },
  { text: 'High load', colour: AMBER },
  { text: 'Critical', colour: RED },
] as const;

const history: number[] = new Array(HISTORY).fill(0);
let peak = 0;
let pollTimer: number | null = null;
let clockTimer: number | null = null;
let inFlight = false;

const $ = <T extends Element = HTMLElement>(id: string) => document.getElementById(id) as unknown as T;

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

function setText(id: string, text: string): void {
  const node = $(id);
  if (node.textContent !== text) node.textContent = text;
}

function paintPill(level: 0 | 1 | 2): void {
  const pill = $('hud-pill');
  pill.dataset.level = String(level);
  pill.style.setProperty('--level', PILL[level].colour);
  setText('hud-pill-text', PILL[level].text);
}

function paintSpark(): void {
  const points = sparkPoints(history);
  $('cpu-spark-line').setAttribute('points', points.join(' '));
  $('cpu-spark-area').setAttribute('points', [...points, `${SPARK_W},${SPARK_H}`, `0,${SPARK_H}`].join(' '));
}

function paintCpu(cpu: number, stats: Stats): void {
  const colour = levelColour(cpu, LIMITS.cpu);
  const card = document.querySelector<HTMLElement>('.hud-cpu')!;
  card.style.setProperty('--cpu', colour);
  card.dataset.colour = colour;
  $('cpu-arc').setAttribute('stroke-dasharray', ringDash(cpu));
  setText('cpu-value', String(roundEven(cpu)));

  paintSpark();

  setText('cpu-clock', fmtGhz(stats.ghz));
  setText('cpu-peak', `${roundEven(peak)}%`);
  setText('cpu-uptime', fmtUptime(stats.uptime_s));
}

function paintUsage(key: 'ram' | 'disk', pct: number, used: unknown, total: unknown): void {
  const colour = levelColour(pct, LIMITS[key]);
  const row = $(`${key}-row`);
  row.style.setProperty('--level', colour);
  row.dataset.colour = colour;
  setText(`${key}-text`, `${plain(used)} / ${plain(total)} GB`);
  setText(`${key}-pct`, `${roundEven(pct)}%`);
  $(`${key}-bar`).style.width = `${Math.max(0, Math.min(100, pct))}%`;
}

function paintNet(id: string, kb: number): void {
  const { value, unit } = fmtNet(kb);
  setText(id, value);
  setText(`${id}-unit`, unit);
}

function procRow(proc: Proc, top: number): HTMLLIElement {
  const name = typeof proc.name === 'string' ? proc.name : 'unknown';
  const cpu = num(proc.cpu);
  const colour = levelColour(cpu, LIMITS.proc);
  const li = document.createElement('li');
  li.className = 'proc-row';
  li.style.setProperty('--level', colour);
  li.dataset.colour = colour;
  const label = document.createElement('span');
  label.className = 'proc-name';
  label.title = name;
  label.textContent = name;
  const bar = document.createElement('span');
  bar.className = 'proc-bar';
  const fill = document.createElement('span');
  fill.className = 'proc-fill';
  bar.appendChild(fill);
  const pct = document.createElement('span');
  pct.className = 'proc-cpu mono';
  pct.textContent = `${roundEven(cpu)}%`;
  const mem = document.createElement('span');
  mem.className = 'proc-mem mono';
  mem.textContent = fmtProcMem(num(proc.mem_mb));
  li.append(label, bar, pct, mem);
  // Set after insertion so that the bar grows to its width.
  requestAnimationFrame(() => {
    fill.style.width = `${(cpu / top) * 100}%`;
  });
  return li;
}

function paintProcs(procs: Proc[]): void {
  const list = $('proc-list');
  if (procs.length === 0) {
    const empty = document.createElement('li');
    empty.className = 'proc-empty';
    empty.textContent = 'No data yet…';
    list.replaceChildren(empty);
    return;
  }
  const top = Math.max(1, ...procs.map((p) => num(p.cpu)));
  // Rows are kept when the names stay, so that their bars move instead of starting again.
  const rows = Array.from(list.querySelectorAll<HTMLLIElement>('.proc-row'));
  const same = rows.length === procs.length && rows.every((row, i) => row.querySelector('.proc-name')?.textContent === (typeof procs[i].name === 'string' ? procs[i].name : 'unknown'));
  if (!same) {
    list.replaceChildren(...procs.map((p) => procRow(p, top)));
    return;
  }
  procs.forEach((proc, i) => {
    const cpu = num(proc.cpu);
    const colour = levelColour(cpu, LIMITS.proc);
    const row = rows[i];
    row.style.setProperty('--level', colour);
    row.dataset.colour = colour;
    row.querySelector<HTMLElement>('.proc-fill')!.style.width = `${(cpu / top) * 100}%`;
    row.querySelector('.proc-cpu')!.textContent = `${roundEven(cpu)}%`;
    row.querySelector('.proc-mem')!.textContent = fmtProcMem(num(proc.mem_mb));
  });
}

function paint(stats: Stats): void {
  const cpu = num(stats.cpu);
  const ram = num(stats.ram_pct);
  const disk = num(stats.disk_pct);
  history.shift();
  history.push(cpu);
  if (cpu > peak) peak = cpu;

  paintPill(statusLevel(cpu, ram, disk));
  paintCpu(cpu, stats);
  paintUsage('ram', ram, stats.ram_used_gb, stats.ram_total_gb);
  paintUsage('disk', disk, stats.disk_used_gb, stats.disk_total_gb);
  paintNet('net-up', num(stats.net_up_kbs));
  paintNet('net-down', num(stats.net_dn_kbs));
  paintProcs(Array.isArray(stats.top_procs) ? stats.top_procs.filter((p) => p && typeof p === 'object') : []);
  document.body.dataset.refreshed = String(Number(document.body.dataset.refreshed ?? '0') + 1);
}

async function refresh(): Promise<void> {
  // A slow answer is not overtaken by the next poll.
  if (inFlight) return;
  inFlight = true;
  let stats: unknown;
  try {
    stats = await MonitorHudAPI.get_stats();
  } catch {
    return;
  } finally {
    inFlight = false;
  }
  if (!stats || typeof stats !== 'object' || 'error' in stats) return;
  paint(stats as Stats);
}

function pollStart(): void {
  if (document.hidden || pollTimer !== null) return;
  document.body.dataset.polling = 'true';
  void refresh();
  pollTimer = window.setInterval(() => void refresh(), POLL_MS);
}

function pollStop(): void {
  if (pollTimer !== null) window.clearInterval(pollTimer);
  pollTimer = null;
  delete document.body.dataset.polling;
}

function tick(): void {
  setText('hud-clock', clockText(new Date()));
}

function clockStart(): void {
  if (document.hidden || clockTimer !== null) return;
  tick();
  clockTimer = window.setInterval(tick, POLL_MS);
}

function clockStop(): void {
  if (clockTimer !== null) window.clearInterval(clockTimer);
  clockTimer = null;
}

window._hudPollStart = pollStart;
window._hudPollStop = pollStop;

document.addEventListener('visibilitychange', () => {
  if (document.hidden) {
    pollStop();
    clockStop();
  } else {
    pollStart();
    clockStart();
  }
});

$('hud-drag').addEventListener('mousedown', (event: MouseEvent) => {
  if (event.button !== 0) return;
  MonitorHudAPI.begin_drag().catch(() => {});
});

hudBridge.onDenied(() => {
  pollStop();
  const notice = $('hud-notice');
  notice.textContent = 'This page needs the address Tavro printed when it started.';
  notice.hidden = false;
});

paintSpark();
hudBridge.start();
clockStart();
// The desktop window says when it is shown; a browser tab is visible as soon as it loads.
if (hudBridge.kind === 'browser') pollStart();
