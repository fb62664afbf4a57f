import { AgentAPI } from './bridge/shim';

// Settings as read from the native side; each read is handed to the page's frame (language,
// theme, version) and the Settings section.

export type Settings = Record<string, string>;

const listeners = new Set<(settings: Settings) => void>();

// Setting values are texts; anything else from the native side is shown as its text.
function normalise(value: unknown): Settings {
  const out: Settings = {};
  if (value && typeof value === 'object' && !Array.isArray(value)) {
    for (const [key, v] of Object.entries(value as Record<string, unknown>)) {
      out[key] = typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v);
    }
  }
  return out;
}

export function onSettings(listener: (settings: Settings) => void): void {
  listeners.add(listener);
}

export function publishSettings(settings: Settings): void {
  const copy = { ...settings };
  for (const listener of listeners) listener(copy);
}

// Reads without publishing.
export async function readSettings(): Promise<Settings> {
  return normalise(await AgentAPI.get_settings());
}

export async function fetchSettings(): Promise<Settings> {
  const settings = await readSettings();
  publishSettings(settings);
  return settings;
}
