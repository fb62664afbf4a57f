// Figures of the HUD: level colours, the texts of its numbers and the sparkline's geometry.

export const TEAL = '#00D4AA';
export const AMBER = '#F5A524';
export const RED = '#F06B6B';

export const LIMITS = {
  cpu: [75, 90],
  ram: [80, 90],
  disk: [85, 95],
  proc: [40, 70],
} as const;

export const HISTORY = 40;
export const SPARK_W = 200;
export const SPARK_H = 34;
export const RING_R = 30;
export const DASH = '—';

export function levelColour(v: number, [warn, crit]: readonly [number, number]): string {
  if (v >= crit) return RED;
  if (v >= warn) return AMBER;
  return TEAL;
}

// 0 healthy, 1 high load, 2 critical.
export function statusLevel(cpu: number, ram: number, disk: number): 0 | 1 | 2 {
  if (cpu >= LIMITS.cpu[1] || ram >= LIMITS.ram[1] || disk >= LIMITS.disk[1]) return 2;
  if (cpu >= LIMITS.cpu[0] || ram >= LIMITS.ram[0] || disk >= LIMITS.disk[0]) return 1;
  return 0;
}

// Nearest value, ties to even (2.5 → 2, 3.5 → 4), at the given number of decimals. The tie is
// decided on the exact binary value, as the native HUD decides it: 1.05 is stored as
// 1.05000000000000004…, so it rounds to 1.1. toFixed(100) spells out that exact value.
export function roundEven(x: number, digits = 0): number {
  if (!Number.isFinite(x)) return x;
  const exact = Math.abs(x).toFixed(100);
  const point = exact.indexOf('.');
  const rest = exact.slice(point + 1 + digits);
  const kept = Number(exact.slice(0, point + 1 + digits));
  const unit = 10 ** -digits;
  let away: boolean;
  if (rest[0] > '5' || (rest[0] === '5' && /[1-9]/.test(rest.slice(1)))) away = true;
  else if (rest[0] === '5') {
    const last = Math.round(kept / unit) % 2;
    away = last === 1;
  } else away = false;
  const magnitude = away ? kept + unit : kept;
  const rounded = Number(magnitude.toFixed(digits));
  return x < 0 && rounded !== 0 ? -rounded : rounded;
}

export function fixed(x: number, digits: number): string {
  return roundEven(x, digits).toFixed(digits);
}

export function fmtNet(kb: number): { value: string; unit: string } {
  if (kb >= 1024) return { value: fixed(kb / 1024, 1), unit: 'MB/s' };
  return { value: String(roundEven(kb)), unit: 'KB/s' };
}

export function fmtUptime(s: number | null | undefined): string {
  if (typeof s !== 'number' || !Number.isFinite(s) || s <= 0) return DASH;
  const total = Math.floor(s);
  const d = Math.floor(total / 86400);
  const h = Math.floor((total % 86400) / 3600);
  const m = Math.floor((total % 3600) / 60);
  const mm = String(m).padStart(2, '0');
  return d > 0 ? `${d}d ${h}h ${mm}m` : `${h}h ${mm}m`;
}

export function fmtProcMem(mb: number): string {
  if (mb >= 1024) return `${fixed(mb / 1024, 1)} GB`;
  return `${roundEven(mb)} MB`;
}

export function fmtGhz(ghz: number | null | undefined): string {
  if (typeof ghz !== 'number' || !Number.isFinite(ghz) || ghz === 0) return DASH;
  return `${fixed(ghz, 2)} GHz`;
}

// The number as the page prints it (16.0 → "16"), or a dash when it is missing.
export function plain(v: unknown): string {
  return typeof v === 'number' && Number.isFinite(v) ? String(v) : DASH;
}

export function ringDash(cpu: number): string {
  const circumference = 2 * Math.PI * RING_R;
  const share = Math.max(0, Math.min(100, cpu)) / 100;
  return `${fixed(circumference * share, 1)} ${fixed(circumference, 1)}`;
}

// Points of the line (i / 39 × 200, 34 − 1 − v / scale × 31), scaled to the highest value.
export function sparkPoints(values: readonly number[]): string[] {
  const scale = Math.max(1, ...values);
  const last = values.length - 1;
  return values.map((v, i) => {
    const x = last > 0 ? (i / last) * SPARK_W : 0;
    const y = SPARK_H - 1 - (v / scale) * (SPARK_H - 3);
    return `${fixed(x, 1)},${fixed(y, 1)}`;
  });
}

export function clockText(now: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(now.getHours())}:${two(now.getMinutes())}:${two(now.getSeconds())}`;
}
