// The page's two languages. Every text is written as a pair, and the pair is picked when
// the element is built; a change of language builds the visible parts again.

export type Lang = 'en' | 'ja';
export interface Text {
  en: string;
  ja: string;
}

let lang: Lang = 'en';
const listeners = new Set<(lang: Lang) => void>();

export function currentLang(): Lang {
  return lang;
}

export function setLang(next: string | undefined): void {
  const value: Lang = next === 'ja' ? 'ja' : 'en';
  document.documentElement.lang = value;
  if (value === lang) return;
  lang = value;
  for (const listener of listeners) listener(value);
}

export function onLangChange(listener: (lang: Lang) => void): void {
  listeners.add(listener);
}

export function tr(text: Text): string {
  return text[lang];
}

// Fills "{name}" placeholders.
export function fmt(text: Text, values: Record<string, string | number>): string {
  return tr(text).replace(/\{(\w+)\}/g, (whole, key: string) =>
    key in values ? String(values[key]) : whole,
  );
}
