import { easeInOut } from './easing';

// The status dot's pulse (opacity 1 → 0.3 → 1 over 2 s, eased in and out each way), stepped
// from a timer at 8 frames a second. A CSS animation would keep the web view repainting at
// 60 frames a second for as long as it runs.

const PERIOD_MS = 2000;
const FRAME_MS = 125;

let timer: number | null = null;
let started = 0;
let dot: HTMLElement | null = null;

export function pulseOpacity(ms: number): number {
  const phase = (ms % PERIOD_MS) / PERIOD_MS;
  const half = phase < 0.5 ? phase * 2 : (phase - 0.5) * 2;
  const dim = 0.7 * easeInOut(half);
  return phase < 0.5 ? 1 - dim : 0.3 + dim;
}

function frame(): void {
  if (!dot) return;
  const opacity = pulseOpacity(performance.now() - started).toFixed(2);
  if (dot.style.opacity !== opacity) dot.style.opacity = opacity;
}

export function pulseStart(node: HTMLElement): void {
  if (timer !== null) return;
  dot = node;
  started = performance.now();
  frame();
  timer = window.setInterval(frame, FRAME_MS);
}

// The dot stays at full opacity, as a still dot.
export function pulseStop(): void {
  if (timer !== null) window.clearInterval(timer);
  timer = null;
  if (dot) dot.style.removeProperty('opacity');
}
