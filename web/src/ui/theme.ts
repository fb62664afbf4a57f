// The theme setting: "dark", "light", or "system" (follow the desktop's preference).

export type ThemeSetting = 'system' | 'dark' | 'light';

const query = window.matchMedia('(prefers-color-scheme: light)');
let setting: ThemeSetting = 'system';

function resolved(): 'dark' | 'light' {
  if (setting === 'system') return query.matches ? 'light' : 'dark';
  return setting;
}

function paint(): void {
  document.documentElement.dataset.theme = resolved();
}

export function setTheme(value: string | undefined): void {
  setting = value === 'dark' || value === 'light' ? value : 'system';
  paint();
}

query.addEventListener('change', () => {
  if (setting === 'system') paint();
});
