// One timer for everything on the page that moves: each of its ticks ends in one repaint, so
// the pulse and the moves share their frames instead of adding theirs up. In a web view that
// paints in software every frame costs a few milliseconds whatever its size, which is also why
// the page animates nothing from CSS (a running CSS animation repaints at 60 frames a second).

export const TICK_MS = 1000 / 12;

// Called with the time and the index of the tick; false when it has nothing more to draw.
type Frame = (now: number, tick: number) => boolean;

const frames = new Set<Frame>();
let timer: number | null = null;
let tick = 0;

function run(): void {
  tick += 1;
  const now = performance.now();
  for (const frame of [...frames]) if (!frame(now, tick)) frames.delete(frame);
  if (frames.size === 0) stop();
}

function stop(): void {
  if (timer !== null) window.clearInterval(timer);
  timer = null;
}

export function onFrames(frame: Frame): void {
  frames.add(frame);
  if (timer === null) timer = window.setInterval(run, TICK_MS);
}

export function offFrames(frame: Frame): void {
  frames.delete(frame);
  if (frames.size === 0) stop();
}
