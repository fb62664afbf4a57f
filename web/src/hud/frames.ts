// One timer for everything on the page that moves, four ticks a second: each tick ends in one
// repaint, so the pulse and the moves share their frames instead of adding theirs up. In a web
// view that paints in software every frame costs a few milliseconds of processor time whatever
// its size, which is also why the page animates nothing from CSS (a running CSS animation
// repaints up to 60 times a second, stepped or not).
//
// A refresh of the figures is a repaint of its own; `frameNow` draws the moving parts in that
// same repaint and starts the next ticks from there, so a second holds four repaints in all.

export const TICK_MS = 250;

// Called with the time; false when it has nothing more to draw.
type Frame = (now: number) => boolean;

const frames = new Set<Frame>();
let timer: number | null = null;

function run(): void {
  const now = performance.now();
  for (const frame of [...frames]) if (!frame(now)) frames.delete(frame);
  if (frames.size === 0) stop();
}

function stop(): void {
  if (timer !== null) window.clearInterval(timer);
  timer = null;
}

function start(): void {
  if (timer === null && frames.size > 0) timer = window.setInterval(run, TICK_MS);
}

export function onFrames(frame: Frame): void {
  frames.add(frame);
  start();
}

export function offFrames(frame: Frame): void {
  frames.delete(frame);
  if (frames.size === 0) stop();
}

// Draws every moving part now, in the repaint that is about to happen anyway, and counts the
// next tick from this moment.
export function frameNow(): void {
  stop();
  run();
  start();
}
