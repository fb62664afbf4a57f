import { ease, type Easing } from './easing';

// Smooth moves of the ring and the bars, stepped from one timer at 15 frames a second. CSS
// transitions would do the same, but in a web view that paints in software a running
// transition repaints the window at 60 frames a second, which costs far more than the HUD.

const FRAME_MS = 1000 / 15;

// `draw(value, settled)` shows a value; `settled` is true for the last one, when the
// element's own value (its attribute or width) should show again.
type Draw = (value: number, settled: boolean) => void;

const moving = new Set<Tween>();
let timer: number | null = null;

function step(): void {
  const now = performance.now();
  for (const tween of moving) tween.step(now);
  if (moving.size === 0) stopTimer();
}

function stopTimer(): void {
  if (timer !== null) window.clearInterval(timer);
  timer = null;
}

export class Tween {
  private shown: number;
  private from = 0;
  private target = 0;
  private started = 0;

  constructor(
    private readonly ms: number,
    private readonly draw: Draw,
    initial = 0,
    private readonly curve: Easing = ease,
  ) {
    this.shown = initial;
  }

  // Moves to `to`, from what is shown now; `still` says that the change would not be seen,
  // in which case the value is shown at once and no timer runs.
  to(to: number, still: (from: number, to: number) => boolean): void {
    if (to === this.target && moving.has(this)) return;
    if (still(this.shown, to) || document.hidden) {
      this.settle(to);
      return;
    }
    this.from = this.shown;
    this.target = to;
    this.started = performance.now();
    this.draw(this.from, false);
    moving.add(this);
    if (timer === null) timer = window.setInterval(step, FRAME_MS);
  }

  step(now: number): void {
    const t = (now - this.started) / this.ms;
    if (t >= 1) {
      this.settle(this.target);
      return;
    }
    this.shown = this.from + (this.target - this.from) * this.curve(t);
    this.draw(this.shown, false);
  }

  settle(value: number): void {
    moving.delete(this);
    this.shown = value;
    this.target = value;
    this.draw(value, true);
  }

  finish(): void {
    if (moving.has(this)) this.settle(this.target);
  }
}

// Ends every move at its target, so that a hidden HUD keeps no timer.
export function finishAll(): void {
  for (const tween of [...moving]) tween.finish();
  stopTimer();
}

export function forget(tween: Tween): void {
  moving.delete(tween);
}
