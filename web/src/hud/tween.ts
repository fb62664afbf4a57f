import { ease, type Easing } from './easing';
import { offFrames, onFrames } from './frames';

// Smooth moves of the ring and the bars, stepped on the page's frame timer (frames.ts).

// `draw(value, settled)` shows a value; `settled` is true for the last one, when the
// element's own value (its attribute or width) should show again.
type Draw = (value: number, settled: boolean) => void;

const moving = new Set<Tween>();

export class Tween {
  private shown: number;
  private from = 0;
  private target = 0;
  private started = 0;
  private readonly frame = (now: number) => this.step(now);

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
    onFrames(this.frame);
  }

  private step(now: number): boolean {
    const t = (now - this.started) / this.ms;
    if (t >= 1) {
      this.settle(this.target);
      return false;
    }
    this.shown = this.from + (this.target - this.from) * this.curve(t);
    this.draw(this.shown, false);
    return true;
  }

  private settle(value: number): void {
    this.forget();
    this.shown = value;
    this.target = value;
    this.draw(value, true);
  }

  finish(): void {
    if (moving.has(this)) this.settle(this.target);
  }

  forget(): void {
    moving.delete(this);
    offFrames(this.frame);
  }
}

// Ends every move at its target, so that a hidden HUD keeps no timer.
export function finishAll(): void {
  for (const tween of [...moving]) tween.finish();
}
