import './hud.css';

import { MonitorHudAPI, hudBridge } from './bridge';
import {
  AMBER,
  HISTORY,
  LIMITS,
  RED,
  RING_R,
  SPARK_H,
  SPARK_W,
  TEAL,
  clockText,
  fmtGhz,
  fmtNet,
  fmtUptime,
  levelColour,
  plain,
  ringDash,
  roundEven,
  sparkPoints,
  statusLevel,
} from './format';
import { drawFill, setAttr, setColour, setText, setWidth, trackWidth } from './paint_util';
import { type Proc, paintProcs } from './procs';
import { pulseStart, pulseStop } from './pulse';
import { frameNow } from './frames';
import { Tween, finishAll } from './tween';

// The HUD window's page: live figures polled once a second while the window is visible.
// Nothing on it animates from CSS: the moves and the pulse are stepped from timers that run
// only while it polls (see frames.ts). While it polls, the poll also ticks the clock, and the
// new time is written with the new figures, so that both land in one repaint.

declare global {
  interface Window {
    _hudPollStart(): void;
    _hudPollStop(): void;
  }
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
const RING_MS = 600;
const USAGE_MS = 700;
const CIRCUMFERENCE = 2 * Math.PI * RING_R;
const PILL = [
  { text: 'Healthy', colour: TEAL },
  { text: 'High load', colour: AMBER },
  { text: 'Critical', colour: RED },
] as const;

const history: number[] = new Array(HISTORY).fill(0);
let peak = 0;
let level: 0 | 1 | 2 | null = null;
let pollTimer: number | null = null;
let clockTimer: number | null = null;
let inFlight = false;

const $ = <T extends Element = HTMLElement>(id: string) => document.getElementById(id) as unknown as T;

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const clampPct = (v: number): number => Math.max(0, Math.min(100, v));

// A move of less than half a pixel is not seen; nor is any while the HUD does not poll.
const unseen = (px: number) => (from: number, to: number) => pollTimer === null || (Math.abs(to - from) * px) / 100 < 0.5;

// The arc's attribute holds its value; the inline style shows the passing values of a move.
const arc = $<SVGCircleElement>('cpu-arc');
const ring = new Tween(RING_MS, (cpu, settled) => {
  if (settled) arc.style.removeProperty('stroke-dasharray');
  else arc.style.strokeDasharray = ringDash(cpu);
});
const bars = {
  ram: new Tween(USAGE_MS, (pct, settled) => drawFill($('ram-bar'), pct, settled)),
  disk: new Tween(USAGE_MS, (pct, settled) => drawFill($('disk-bar'), pct, settled)),
};

function pulseFollow(): void {
  if (pollTimer !== null && level !== 2) pulseStart($('hud-pill').querySelector<HTMLElement>('.hud-dot')!);
  else pulseStop();
}

function paintPill(next: 0 | 1 | 2): void {
  if (next === level) return;
  level = next;
  const pill = $('hud-pill');
  pill.dataset.level = String(next);
  pill.style.setProperty('--level', PILL[next].colour);
  setText($('hud-pill-text'), PILL[next].text);
  pulseFollow();
}

function paintSpark(): void {
  const points = sparkPoints(history);
  setAttr($('cpu-spark-line'), 'points', points.join(' '));
  setAttr($('cpu-spark-area'), 'points', [...points, `${SPARK_W},${SPARK_H}`, `0,${SPARK_H}`].join(' '));
}

function paintCpu(cpu: number, stats: Stats): void {
  setColour(document.querySelector<HTMLElement>('.hud-cpu')!, '--cpu', levelColour(cpu, LIMITS.cpu));
  setAttr(arc, 'stroke-dasharray', ringDash(cpu));
  ring.to(clampPct(cpu), unseen(CIRCUMFERENCE));
  setText($('cpu-value'), String(roundEven(cpu)));

  paintSpark();

  setText($('cpu-clock'), fmtGhz(stats.ghz));
  setText($('cpu-peak'), `${roundEven(peak)}%`);
  setText($('cpu-uptime'), fmtUptime(stats.uptime_s));
}

function paintUsage(key: 'ram' | 'disk', pct: number, used: unknown, total: unknown): void {
  setColour($(`${key}-row`), '--level', levelColour(pct, LIMITS[key]));
  setText($(`${key}-text`), `${plain(used)} / ${plain(total)} GB`);
  setText($(`${key}-pct`), `${roundEven(pct)}%`);
  const bar = $(`${key}-bar`);
  setWidth(bar, `${clampPct(pct)}%`);
  bars[key].to(clampPct(pct), unseen(trackWidth(bar.parentElement!)));
}

function paintNet(id: string, kb: number): void {
  const { value, unit } = fmtNet(kb);
  setText($(id), value);
  setText($(`${id}-unit`), unit);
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
  const procs = Array.isArray(stats.top_procs) ? stats.top_procs.filter((p) => p && typeof p === 'object') : [];
  paintProcs($('proc-list'), procs, pollTimer !== null);
  document.body.dataset.refreshed = String(Number(document.body.dataset.refreshed ?? '0') + 1);
}

async function refresh(): Promise<void> {
  // A slow answer is not overtaken by the next poll; the clock goes on meanwhile.
  if (inFlight) {
    tick();
    return;
  }
  inFlight = true;
  let stats: unknown;
  try {
    stats = await MonitorHudAPI.get_stats();
  } catch {
    stats = null;
  } finally {
    inFlight = false;
  }
  if (pollTimer !== null) tick();
  if (stats && typeof stats === 'object' && !('error' in stats)) paint(stats as Stats);
  frameNow();
}

function pollStart(): void {
  if (document.hidden || pollTimer !== null) return;
  document.body.dataset.polling = 'true';
  pollTimer = window.setInterval(() => void refresh(), POLL_MS);
  syncClock();
  pulseFollow();
  void refresh();
}

// Stops every timer of the figures: the poll, the pulse and any move under way.
function pollStop(): void {
  if (pollTimer !== null) window.clearInterval(pollTimer);
  pollTimer = null;
  delete document.body.dataset.polling;
  pulseFollow();
  finishAll();
  syncClock();
}

function tick(): void {
  setText($('hud-clock'), clockText(new Date()));
}

// The clock keeps its own timer only while the page is visible and not polling.
function syncClock(): void {
  const own = !document.hidden && pollTimer === null;
  if (own && clockTimer === null) {
    tick();
    clockTimer = window.setInterval(tick, POLL_MS);
  } else if (!own && clockTimer !== null) {
    window.clearInterval(clockTimer);
    clockTimer = null;
  }
}

window._hudPollStart = pollStart;
window._hudPollStop = pollStop;

document.addEventListener('visibilitychange', () => {
  if (document.hidden) pollStop();
  else pollStart();
  syncClock();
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
syncClock();
// The desktop window says when it is shown; a browser tab is visible as soon as it loads.
if (hudBridge.kind === 'browser') pollStart();
