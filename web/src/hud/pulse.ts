import { easeInOut } from './easing';
import { offFrames, onFrames } from './frames';

// The status dot's pulse: opacity 1 → 0.3 → 1 over 2 s, eased in and out each way, drawn on
// every tick of the frame timer.

const PERIOD_MS = 2000;

let started = 0;
let dot: HTMLElement | null = null;

export function pulseOpacity(ms: number): number {
  const phase = (ms % PERIOD_MS) / PERIOD_MS;
  const half = phase < 0.5 ? phase * 2 : (phase - 0.5) * 2;
  const dim = 0.7 * easeInOut(half);
  return phase < 0.5 ? 1 - dim : 0.3 + dim;
}

function frame(now: number): boolean {
  if (!dot) return false;
  const opacity = pulseOpacity(now - started).toFixed(2);
  if (dot.style.opacity !== opacity) dot.style.opacity = opacity;
  return true;
}

export function pulseStart(node: HTMLElement): void {
  if (dot) return;
  dot = node;
  started = performance.now();
  onFrames(frame);
}

// The dot stays at full opacity, as a still dot.
export function pulseStop(): void {
  offFrames(frame);
  if (dot) dot.style.removeProperty('opacity');
  dot = null;
}
