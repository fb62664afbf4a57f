// The shapes of the live monitor's results, read defensively, and the checks of the limits
// editor.

export interface Alert {
  type: string;
  severity: string;
  en: string;
  ja: string;
}

export interface Metrics {
  ts: string;
  cpu_pct: number;
  ram_used_mb: number;
  ram_total_mb: number;
  ram_pct: number;
  disk_used_gb: number;
  disk_total_gb: number;
  disk_pct: number;
  has_battery: boolean;
  battery_pct?: number;
  battery_status?: string;
  battery_charging?: boolean;
  battery_remaining_min?: number;
  has_temp: boolean;
  cpu_temp_c?: number;
  temp_source?: string;
}

export interface MonitorData {
  metrics: Metrics;
  alerts: Alert[];
  sparklines: { cpu: number[]; ram: number[]; disk: number[] };
}

export interface Hint {
  en: string;
  ja: string;
  severity: string;
}

export interface CoreDetail {
  ok: boolean;
  error?: string;
  per_core_pct: number[];
  cores_physical: number;
  cores_logical: number;
  avg_pct: number;
  max_core_pct: number;
  min_core_pct: number;
  imbalance_stddev: number;
  freqs: { current_mhz: number; min_mhz: number; max_mhz: number }[];
  ctx_switches_per_sec: number;
  interrupts_per_sec: number;
  hints: Hint[];
}

export const LIMIT_KEYS = ['cpu_pct', 'ram_pct', 'disk_pct', 'battery_pct'] as const;
export type LimitKey = (typeof LIMIT_KEYS)[number];
export type Limits = Record<LimitKey, number>;

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const nums = (v: unknown): number[] => (Array.isArray(v) ? v.map(num) : []);

function record(v: unknown): Record<string, unknown> {
  return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
}

export function readMonitorData(raw: unknown): MonitorData {
  const r = record(raw);
  const m = record(r.metrics);
  const s = record(r.sparklines);
  const metrics: Metrics = {
    ts: text(m.ts),
    cpu_pct: num(m.cpu_pct),
    ram_used_mb: num(m.ram_used_mb),
    ram_total_mb: num(m.ram_total_mb),
    ram_pct: num(m.ram_pct),
    disk_used_gb: num(m.disk_used_gb),
    disk_total_gb: num(m.disk_total_gb),
    disk_pct: num(m.disk_pct),
    has_battery: m.has_battery === true,
    has_temp: m.has_temp === true,
  };
  if (metrics.has_battery) {
    metrics.battery_pct = num(m.battery_pct);
    metrics.battery_status = text(m.battery_status);
    metrics.battery_charging = m.battery_charging === true;
    metrics.battery_remaining_min = num(m.battery_remaining_min);
  }
  if (metrics.has_temp) {
    metrics.cpu_temp_c = num(m.cpu_temp_c);
    metrics.temp_source = text(m.temp_source);
  }
  const alerts = (Array.isArray(r.alerts) ? r.alerts : []).map((a) => {
    const x = record(a);
    return { type: text(x.type), severity: text(x.severity), en: text(x.en), ja: text(x.ja) };
  });
  return { metrics, alerts, sparklines: { cpu: nums(s.cpu), ram: nums(s.ram), disk: nums(s.disk) } };
}

export function readCoreDetail(raw: unknown): CoreDetail {
  const r = record(raw);
  return {
    ok: r.ok === true,
    error: typeof r.error === 'string' ? r.error : undefined,
    per_core_pct: nums(r.per_core_pct),
    cores_physical: num(r.cores_physical),
    cores_logical: num(r.cores_logical),
    avg_pct: num(r.avg_pct),
    max_core_pct: num(r.max_core_pct),
    min_core_pct: num(r.min_core_pct),
    imbalance_stddev: num(r.imbalance_stddev),
    freqs: (Array.isArray(r.freqs) ? r.freqs : []).map((f) => {
      const x = record(f);
      return { current_mhz: num(x.current_mhz), min_mhz: num(x.min_mhz), max_mhz: num(x.max_mhz) };
    }),
    ctx_switches_per_sec: num(r.ctx_switches_per_sec),
    interrupts_per_sec: num(r.interrupts_per_sec),
    hints: (Array.isArray(r.hints) ? r.hints : []).map((h) => {
      const x = record(h);
      return { en: text(x.en), ja: text(x.ja), severity: text(x.severity) };
    }),
  };
}

export function readLimits(raw: unknown): Limits {
  const r = record(raw);
  return { cpu_pct: num(r.cpu_pct), ram_pct: num(r.ram_pct), disk_pct: num(r.disk_pct), battery_pct: num(r.battery_pct) };
}

// A limit is a whole number from 1 to 100, typed without sign, point or exponent.
export function parseLimit(input: string): number | null {
  const value = input.trim();
  if (!/^\d{1,3}$/.test(value)) return null;
  const n = Number(value);
  return n >= 1 && n <= 100 ? n : null;
}

// Mean of the non-zero current clocks, in MHz; 0 when none is known.
export function meanClock(freqs: CoreDetail['freqs']): number {
  const known = freqs.map((f) => f.current_mhz).filter((v) => v > 0);
  return known.length ? known.reduce((a, b) => a + b, 0) / known.length : 0;
}
