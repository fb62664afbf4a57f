import { AgentAPI } from '../bridge/shim';
import { fetchSettings, publishSettings, readSettings, type Settings } from '../settings-store';
import { h, replaceChildren, type Child } from '../ui/dom';
import { fmt, tr, type Text } from '../ui/i18n';
import { icon } from '../ui/icons';
import { toast } from '../ui/toast';
import { aboutRows, LAUNCHER_TITLE, launcherBody, modeRow, profilesBody, UPDATES_TITLE, updatesBody, type About } from './settings-extras';
import { L, NUMBER_RULES, WRITABLE_KEYS, checkNumber, joinActions, splitActions } from './settings-model';

// The Settings section. Edits live in a draft that survives leaving the section and failed
// saves; only a successful save replaces what was read.


const state = {
  loaded: null as Settings | null,
  loadedAt: 0,
  draft: {} as Settings,
  loading: false,
  loadError: null as string | null,
  saving: false,
  saveError: null as string | null,
  savedAt: null as string | null,
  fieldErrors: {} as Record<string, string>,
  about: null as About | null,
};

let host: HTMLElement | null = null;
let bar: HTMLElement | null = null;

const value = (key: string) => state.draft[key] ?? '';

function message(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function draftOf(settings: Settings): Settings {
  const draft: Settings = {};
  for (const key of WRITABLE_KEYS) draft[key] = settings[key] ?? '';
  return draft;
}

function dirty(): boolean {
  if (!state.loaded) return false;
  return WRITABLE_KEYS.some((k) => k !== 'schedule_last_run' && value(k) !== (state.loaded?.[k] ?? ''));
}

function set(key: string, next: string): void {
  state.draft[key] = next;
  if (key in state.fieldErrors) {
    delete state.fieldErrors[key];
    host?.querySelector(`[data-error-for="${key}"]`)?.remove();
    host?.querySelector(`#setting-${key}`)?.removeAttribute('aria-invalid');
  }
  state.savedAt = null;
  renderBar();
}

function rerender(): void {
  if (host && host.isConnected) renderSettings(host);
}

async function load(): Promise<void> {
  state.loading = true;
  rerender();
  try {
    const settings = await fetchSettings();
    // Edits made while the read was under way win over what it brought.
    const keep = dirty() ? { ...state.draft } : null;
    state.loaded = settings;
    state.loadedAt = Date.now();
    state.draft = keep ?? draftOf(settings);
    state.loadError = null;
  } catch (e) {
    state.loadError = message(e);
  } finally {
    state.loading = false;
    rerender();
  }
  AgentAPI.get_about()
    .then((about: unknown) => {
      if (about && typeof about === 'object') {
        state.about = about as About;
        rerender();
      }
    })
    .catch(() => {
      // Older builds have no about record; the version alone is shown then.
    });
}

function validate(): boolean {
  state.fieldErrors = {};
  for (const [key, rule] of Object.entries(NUMBER_RULES)) {
    const checked = checkNumber(value(key), rule);
    if (checked.ok) state.draft[key] = checked.text;
    else state.fieldErrors[key] = checked.error;
  }
  return Object.keys(state.fieldErrors).length === 0;
}

async function save(): Promise<void> {
  if (state.saving || !state.loaded) return;
  if (!validate()) {
    state.saveError = tr(L.fixFields);
    rerender();
    host?.querySelector<HTMLElement>('[aria-invalid="true"]')?.focus();
    return;
  }
  state.saving = true;
  state.saveError = null;
  renderBar();
  const form = host?.querySelector('fieldset');
  if (form) form.disabled = true;
  try {
    // The schedule watch may have written the last run since the page read it: send the
    // stored value back unchanged.
    let lastRun = state.loaded.schedule_last_run ?? '';
    try {
      lastRun = (await readSettings()).schedule_last_run ?? lastRun;
    } catch {
      // Keep the value read before.
    }
    const payload: Settings = {};
    for (const key of WRITABLE_KEYS) payload[key] = key === 'schedule_last_run' ? lastRun : value(key);

    const result = (await AgentAPI.save_settings(payload)) as { ok?: unknown; msg?: unknown } | null;
    if (!result || result.ok !== true) {
      throw new Error(typeof result?.msg === 'string' && result.msg ? result.msg : tr(L.notSavedGeneric));
    }
    let stored: Settings;
    try {
      stored = await readSettings();
    } catch {
      stored = { ...state.loaded, ...payload };
    }
    state.loaded = stored;
    state.loadedAt = Date.now();
    state.draft = draftOf(stored);
    state.savedAt = new Date().toLocaleTimeString(stored.language === 'ja' ? 'ja-JP' : 'en-GB');
    state.saving = false;
    // Applies language and theme at once (and builds the page again in the new language).
    publishSettings(stored);
    toast('success', tr(L.savedToast));
  } catch (e) {
    state.saveError = message(e);
    toast('error', tr(L.notSavedTitle), state.saveError);
  } finally {
    state.saving = false;
    rerender();
  }
}

function discard(): void {
  if (!state.loaded) return;
  state.draft = draftOf(state.loaded);
  state.fieldErrors = {};
  state.saveError = null;
  rerender();
}

// ---- controls -------------------------------------------------------------------------

function fieldError(key: string): Child {
  const error = state.fieldErrors[key];
  return error ? h('p', { class: 'field-error', 'data-error-for': key, role: 'alert' }, error) : null;
}

interface RowOptions {
  wide?: boolean;
  // Groups of radios or check boxes are named through aria-labelledby instead of a label.
  group?: boolean;
}

function row(key: string, label: Text, hint: Text | null, control: Child, options: RowOptions = {}): HTMLElement {
  return h(
    'div',
    { class: options.wide ? 'setting-row wide' : 'setting-row', 'data-setting': key },
    h(
      'div',
      { class: 'setting-text' },
      options.group
        ? h('span', { class: 'setting-label', id: `label-${key}` }, tr(label))
        : h('label', { class: 'setting-label', for: `setting-${key}`, id: `label-${key}` }, tr(label)),
      hint ? h('p', { class: 'setting-hint' }, tr(hint)) : null,
    ),
    h('div', { class: 'setting-control' }, control, fieldError(key)),
  );
}

function switchRow(key: string, label: Text, hint: Text | null): HTMLElement {
  const input = h('input', {
    type: 'checkbox',
    role: 'switch',
    class: 'switch',
    id: `setting-${key}`,
    name: key,
    checked: value(key) === 'true',
    onchange: (e: Event) => set(key, (e.target as HTMLInputElement).checked ? 'true' : 'false'),
  });
  return row(key, label, hint, input);
}

function segmentedRow(key: string, label: Text, hint: Text | null, options: [string, string][]): HTMLElement {
  const group = h(
    'div',
    { class: 'segmented', role: 'radiogroup', 'aria-labelledby': `label-${key}`, id: `setting-${key}` },
    options.map(([option, text]) =>
      h(
        'label',
        { class: 'segment' },
        h('input', {
          type: 'radio',
          name: key,
          value: option,
          id: `setting-${key}-${option}`,
          checked: value(key) === option,
          onchange: () => set(key, option),
        }),
        h('span', null, text),
      ),
    ),
  );
  return row(key, label, hint, group, { group: true });
}

function selectRow(key: string, label: Text, hint: Text | null, options: [string, Text][]): HTMLElement {
  const known = options.some(([option]) => option === value(key));
  // A stored value the page does not know is kept as a choice of its own.
  const all: [string, string][] = options.map(([option, text]) => [option, tr(text)]);
  if (!known) all.push([value(key), value(key)]);
  const select = h(
    'select',
    {
      id: `setting-${key}`,
      name: key,
      class: 'select',
      onchange: (e: Event) => set(key, (e.target as HTMLSelectElement).value),
    },
    all.map(([option, text]) => h('option', { value: option, selected: option === value(key) }, text)),
  );
  return row(key, label, hint, select);
}

function numberRow(key: keyof typeof NUMBER_RULES, label: Text, hint: Text | null): HTMLElement {
  const rule = NUMBER_RULES[key];
  const input = h('input', {
    type: 'number',
    class: 'input input-number',
    id: `setting-${key}`,
    name: key,
    min: rule.min,
    max: rule.max,
    step: rule.integer ? 1 : 'any',
    inputmode: rule.integer ? 'numeric' : 'decimal',
    value: value(key),
    'aria-invalid': key in state.fieldErrors ? 'true' : null,
    oninput: (e: Event) => set(key, (e.target as HTMLInputElement).value),
  });
  return row(key, label, hint, h('div', { class: 'with-unit' }, input, h('span', { class: 'unit' }, tr(rule.unit))));
}

function textRow(key: string, label: Text, hint: Text | null, placeholder: Text): HTMLElement {
  const input = h('input', {
    type: 'text',
    class: 'input',
    id: `setting-${key}`,
    name: key,
    value: value(key),
    placeholder: tr(placeholder),
    spellcheck: 'false',
    autocomplete: 'off',
    oninput: (e: Event) => set(key, (e.target as HTMLInputElement).value),
  });
  return row(key, label, hint, input, { wide: true });
}

function actionsRow(): HTMLElement {
  const key = 'schedule_actions';
  const jobs = splitActions(value(key));
  const toggle = (job: string, on: boolean) => {
    const list = splitActions(value(key)).filter((j) => j !== job);
    if (on) {
      // Keep the job's place when it was there before.
      const before = splitActions(state.loaded?.[key] ?? '');
      const at = before.indexOf(job);
      list.splice(at < 0 ? list.length : Math.min(at, list.length), 0, job);
    }
    set(key, joinActions(list));
  };
  const box = (job: string, text: Text) =>
    h(
      'label',
      { class: 'check' },
      h('input', {
        type: 'checkbox',
        id: `setting-${key}-${job}`,
        checked: jobs.includes(job),
        onchange: (e: Event) => toggle(job, (e.target as HTMLInputElement).checked),
      }),
      h('span', null, tr(text)),
    );
  const others = jobs.filter((j) => j !== 'quick_scan' && j !== 'temp_cleanup');
  const group = h(
    'div',
    { class: 'checks', role: 'group', 'aria-labelledby': `label-${key}`, id: `setting-${key}` },
    box('quick_scan', L.jobQuickScan),
    box('temp_cleanup', L.jobTempCleanup),
    others.length > 0 ? h('p', { class: 'setting-hint' }, fmt(L.jobOthers, { jobs: others.join(', ') })) : null,
  );
  return row(key, L.scheduleActions, null, group, { group: true });
}

let runningSchedule = false;

function jobName(job: string): string {
  if (job === 'quick_scan') return tr(L.jobQuickScan);
  if (job === 'temp_cleanup') return tr(L.jobTempCleanup);
  if (job === 'snapshot') return tr(L.jobSnapshot);
  return job;
}

// Runs the stored jobs at once; the last run shown is then read back from the settings.
async function runScheduleNow(): Promise<void> {
  if (runningSchedule) return;
  runningSchedule = true;
  rerender();
  try {
    const r = (await AgentAPI.run_schedule_now()) as { ok?: unknown; actions?: unknown } | null;
    if (r?.ok !== true) throw new Error(tr(L.runNowFailed));
    const ran = Array.isArray(r.actions) ? r.actions.map(String) : [];
    toast('success', tr(L.runNowDone), ran.length ? ran.map(jobName).join(', ') : tr(L.runNowNothing));
    try {
      const lastRun = (await readSettings()).schedule_last_run ?? '';
      if (state.loaded) state.loaded.schedule_last_run = lastRun;
      state.draft.schedule_last_run = lastRun;
    } catch {
      // The row keeps the time read before.
    }
  } catch (e) {
    toast('error', tr(L.runNowFailed), message(e));
  } finally {
    runningSchedule = false;
    rerender();
  }
}

function runNowRow(): HTMLElement {
  const button = h(
    'button',
    { type: 'button', class: 'button button-small', id: 'schedule-run-now', disabled: runningSchedule, onclick: () => void runScheduleNow() },
    tr(runningSchedule ? L.runNowRunning : L.runNow),
  );
  return row('schedule_run_now', L.runNowLabel, L.runNowHint, button, { group: true });
}

function readOnlyRow(key: string, label: Text, text: string, mono = false): HTMLElement {
  return h(
    'div',
    { class: 'setting-row', 'data-setting': key },
    h('div', { class: 'setting-text' }, h('span', { class: 'setting-label' }, tr(label))),
    h('div', { class: 'setting-control' }, h('span', { class: mono ? 'readonly mono' : 'readonly', id: `setting-${key}` }, text)),
  );
}

function card(iconName: string, title: Text, ...rows: (Child | Child[])[]): HTMLElement {
  return h(
    'section',
    { class: 'card settings-card' },
    h('header', { class: 'card-header' }, h('span', { class: 'card-icon' }, icon(iconName, 18)), h('h2', null, tr(title))),
    h('div', { class: 'card-rows' }, rows.flat()),
  );
}

// ---- page -----------------------------------------------------------------------------

function renderBar(): void {
  if (!bar) return;
  let text: string;
  let tone = 'muted';
  if (state.saving) text = tr(L.saving);
  else if (state.saveError) {
    text = fmt(L.notSaved, { msg: state.saveError });
    tone = 'error';
  } else if (dirty()) {
    text = tr(L.unsaved);
    tone = 'warn';
  } else if (state.savedAt) {
    text = fmt(L.savedAt, { time: state.savedAt });
    tone = 'success';
  } else text = tr(L.allSaved);

  const status = h(
    'div',
    { class: `save-status tone-${tone}`, id: 'settings-save-status', role: tone === 'error' ? 'alert' : 'status' },
    icon(tone === 'error' ? 'alert' : tone === 'success' ? 'check' : 'info', 18),
    h('div', null, h('span', null, text), tone === 'error' ? h('small', null, tr(L.keptHint)) : null),
  );
  const canSave = !state.saving && (dirty() || state.saveError !== null);
  replaceChildren(
    bar,
    status,
    h(
      'div',
      { class: 'save-actions' },
      h('button', { type: 'button', class: 'button', id: 'settings-discard', disabled: state.saving || !dirty(), onclick: discard }, tr(L.discard)),
      h('button', { type: 'button', class: 'button button-primary', id: 'settings-save', disabled: !canSave, onclick: () => void save() }, tr(L.save)),
    ),
  );
}

function renderForm(): HTMLElement {
  const loaded = state.loaded ?? {};
  const lastRun = value('schedule_last_run');
  const about = state.about;
  const appearance = card(
    'overview',
    L.appearance,
    segmentedRow('theme', L.theme, L.themeHint, [
      ['system', tr(L.themeSystem)],
      ['dark', tr(L.themeDark)],
      ['light', tr(L.themeLight)],
    ]),
    segmentedRow('language', L.language, L.languageHint, [
      ['en', 'English'],
      ['ja', '日本語'],
    ]),
  );
  const general = card(
    'settings',
    L.general,
    switchRow('tray_on_close', L.trayOnClose, L.trayOnCloseHint),
    switchRow('show_notifications', L.notifications, L.notificationsHint),
    switchRow('scan_on_startup', L.scanOnStartup, L.scanOnStartupHint),
    switchRow('ai_enabled', L.ai, L.aiHint),
  );
  const healthWatch = card(
    'monitor',
    L.healthWatch,
    switchRow('health_watch_enabled', L.healthWatchEnabled, L.healthWatchHint),
    numberRow('health_watch_disk_gb', L.diskLimit, L.diskLimitHint),
    numberRow('health_watch_ram_pct', L.ramLimit, L.ramLimitHint),
  );
  const schedule = card(
    'history',
    L.schedule,
    switchRow('schedule_enabled', L.scheduleEnabled, L.scheduleHint),
    selectRow('schedule_cadence', L.cadence, null, [
      ['daily', L.daily],
      ['weekly', L.weekly],
      ['monthly', L.monthly],
    ]),
    actionsRow(),
    readOnlyRow('schedule_last_run', L.lastRun, lastRun || tr(L.never)),
    runNowRow(),
  );
  const protectedApps = card(
    'privacy',
    L.protectedApps,
    switchRow('protected_apps_defaults', L.protectedDefaults, L.protectedDefaultsHint),
    textRow('protected_apps_extra', L.protectedExtra, L.protectedExtraHint, L.protectedExtraPlaceholder),
  );
  const setup = card(
    'events',
    L.historyAndSetup,
    numberRow('history_retention_days', L.retention, L.retentionHint),
    modeRow(value('onboarded_mode'), dirty, () => void load()),
  );
  const profiles = card('history', L.profiles, profilesBody(dirty, () => void load()));
  const launcher = card('overview', LAUNCHER_TITLE, launcherBody());
  const updates = card('info', UPDATES_TITLE, updatesBody(loaded.version ?? ''));
  const aboutCard = card(
    'info',
    L.about,
    aboutRows(about, loaded.version ?? '', L),
  );
  // Two stacks rather than a grid, so that a short card leaves no hole beside a tall one.
  return h(
    'fieldset',
    { class: 'settings-grid', disabled: state.saving },
    h('div', { class: 'settings-column' }, appearance, healthWatch, protectedApps, setup, launcher),
    h('div', { class: 'settings-column' }, general, schedule, profiles, updates, aboutCard),
  );
}

export function renderSettings(target: HTMLElement): void {
  host = target;
  const stale = Date.now() - state.loadedAt > 2000;
  if (!state.loading && (!state.loaded || (stale && !dirty() && !state.saving && !state.saveError))) {
    void load();
  }
  if (!state.loaded) {
    if (state.loadError) {
      replaceChildren(
        target,
        h(
          'section',
          { class: 'card notice-card', role: 'alert' },
          icon('alert', 24),
          h('div', null, h('h2', null, tr(L.loadFailed)), h('p', { class: 'muted' }, state.loadError)),
          h('button', { type: 'button', class: 'button', onclick: () => void load() }, tr(L.retry)),
        ),
      );
    } else {
      replaceChildren(target, h('div', { class: 'loading' }, h('span', { class: 'spinner' }), tr(L.loading)));
    }
    return;
  }
  bar = h('div', { class: 'save-bar', id: 'settings-save-bar' });
  replaceChildren(target, h('form', { class: 'settings', onsubmit: (e: Event) => e.preventDefault() }, renderForm(), bar));
  renderBar();
}
