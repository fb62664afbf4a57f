import { AgentAPI } from '../bridge/shim';
import { chooseMode, MODE_CHOICES } from '../first-run';
import { confirmDialog } from '../ui/dialog';
import { h, replaceChildren, type Child } from '../ui/dom';
import { fmt, tr, type Text } from '../ui/i18n';
import { nativeText } from '../ui/native-text';
import { toast } from '../ui/toast';

// The parts of the Settings section that act at once instead of through the save bar: the
// kind of PC, named profiles and the about record.

export interface About {
  version?: unknown;
  base?: unknown;
  logs?: unknown;
  reports?: unknown;
  db?: unknown;
  error_log?: unknown;
  error_log_bytes?: unknown;
  frozen?: unknown;
  runtime?: unknown;
}

const T = {
  profilesHint: {
    en: 'A profile keeps the AI, protection, schedule, health-watch, theme and start-up scan settings under a name.',
    ja: 'プロファイルは AI・保護・スケジュール・ヘルス監視・テーマ・起動時スキャンの設定を名前を付けて保存します。',
  },
  noProfiles: { en: 'No profiles yet.', ja: 'プロファイルはまだありません。' },
  newName: { en: 'Profile name', ja: 'プロファイル名' },
  saveAs: { en: 'Save current', ja: '現在の設定を保存' },
  apply: { en: 'Apply', ja: '適用' },
  remove: { en: 'Delete', ja: '削除' },
  active: { en: 'active', ja: '使用中' },
  saved: { en: 'Profile “{name}” saved', ja: 'プロファイル「{name}」を保存しました' },
  applied: { en: 'Profile “{name}” applied', ja: 'プロファイル「{name}」を適用しました' },
  deleted: { en: 'Profile “{name}” deleted', ja: 'プロファイル「{name}」を削除しました' },
  failed: { en: 'The profile action failed', ja: 'プロファイルの操作に失敗しました' },
  deleteTitle: { en: 'Delete this profile?', ja: 'このプロファイルを削除しますか？' },
  deleteText: { en: '“{name}” will be removed. Your current settings stay as they are.', ja: '「{name}」を削除します。現在の設定は変わりません。' },
  unsavedFirst: { en: 'Save or discard your edits first.', ja: '先に変更を保存するか破棄してください。' },
  mode: { en: 'Kind of PC', ja: 'PC の種類' },
  modeHint: { en: 'Sets the local AI model and the protected-apps defaults.', ja: 'ローカル AI モデルと保護アプリの既定を設定します。' },
  modeNone: { en: 'Not chosen yet', ja: '未選択' },
  change: { en: 'Change…', ja: '変更…' },
  logs: { en: 'Logs', ja: 'ログ' },
  reports: { en: 'Reports', ja: 'レポート' },
  database: { en: 'Database', ja: 'データベース' },
  runtime: { en: 'Runtime', ja: 'ランタイム' },
  build: { en: 'Build', ja: 'ビルド' },
  installed: { en: 'Installed program', ja: 'インストール版' },
  development: { en: 'Development run', ja: '開発版' },
  openLog: { en: 'Open error log', ja: 'エラーログを開く' },
  openFailed: { en: 'Could not open the error log', ja: 'エラーログを開けませんでした' },
  empty: { en: 'empty', ja: '空' },
} satisfies Record<string, Text>;

function fmtBytes(n: number): string {
  if (n < 1024) return `${n} B`;
  const units = ['KB', 'MB', 'GB'];
  let v = n / 1024;
  let i = 0;
  while (v >= 1024 && i < units.length - 1) {
    v /= 1024;
    i++;
  }
  return `${v.toFixed(1)} ${units[i]}`;
}

function line(id: string, label: Text, value: Child, mono = false): HTMLElement {
  return h(
    'div',
    { class: 'setting-row', 'data-setting': id },
    h('div', { class: 'setting-text' }, h('span', { class: 'setting-label' }, tr(label))),
    h('div', { class: 'setting-control' }, h('span', { class: mono ? 'readonly mono' : 'readonly', id: `setting-${id}` }, value)),
  );
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');

export function aboutRows(about: About | null, version: string, labels: { version: Text; dataFolder: Text; errorLog: Text }): Child[] {
  if (!about) return [line('version', labels.version, version)];
  const bytes = typeof about.error_log_bytes === 'number' ? about.error_log_bytes : 0;
  const open = h(
    'button',
    {
      type: 'button',
      class: 'button button-small',
      id: 'open-error-log',
      onclick: async () => {
        try {
          const r = (await AgentAPI.open_error_log()) as { ok?: unknown; msg?: unknown };
          if (r?.ok !== true) throw new Error(text(r?.msg));
        } catch (e) {
          toast('error', tr(T.openFailed), e instanceof Error ? e.message : String(e));
        }
      },
    },
    tr(T.openLog),
  );
  return [
    line('version', labels.version, text(about.version) || version),
    line('about_build', T.build, tr(about.frozen === true ? T.installed : T.development)),
    line('about_runtime', T.runtime, text(about.runtime)),
    line('about_base', labels.dataFolder, text(about.base), true),
    line('about_logs', T.logs, text(about.logs), true),
    line('about_reports', T.reports, text(about.reports), true),
    line('about_db', T.database, text(about.db), true),
    h(
      'div',
      { class: 'setting-row', 'data-setting': 'about_error_log' },
      h('div', { class: 'setting-text' }, h('span', { class: 'setting-label' }, tr(labels.errorLog)),
        h('p', { class: 'setting-hint mono', id: 'setting-about_error_log' }, `${text(about.error_log)} · ${bytes === 0 ? tr(T.empty) : fmtBytes(bytes)}`)),
      h('div', { class: 'setting-control' }, open),
    ),
  ];
}

export function modeRow(mode: string, blocked: () => boolean, changed: () => void): HTMLElement {
  const known = MODE_CHOICES.find((c) => c.id === mode);
  const change = h(
    'button',
    {
      type: 'button',
      class: 'button button-small',
      id: 'change-mode',
      onclick: async () => {
        if (blocked()) {
          toast('error', tr(T.unsavedFirst));
          return;
        }
        if (await chooseMode()) changed();
      },
    },
    tr(T.change),
  );
  return h(
    'div',
    { class: 'setting-row', 'data-setting': 'onboarded_mode' },
    h('div', { class: 'setting-text' }, h('span', { class: 'setting-label' }, tr(T.mode)), h('p', { class: 'setting-hint' }, tr(T.modeHint))),
    h('div', { class: 'setting-control' }, h('span', { class: 'readonly', id: 'setting-onboarded_mode' }, known ? tr(known.label) : mode || tr(T.modeNone)), change),
  );
}

// The profiles card's body: the list with apply and delete, and saving the current settings
// under a name. `blocked` says when the form holds unsaved edits (a profile would not see them,
// and applying one would be overwritten by the next save); `changed` reloads the settings.
export function profilesBody(blocked: () => boolean, changed: () => void): HTMLElement {
  const body = h('div', { class: 'profiles', id: 'profiles' });
  let profiles: string[] = [];
  let active = '';
  let busy = false;

  const act = async (work: () => Promise<{ ok?: unknown; msg?: unknown }>, done: Text, name: string, reload: boolean) => {
    if (busy) return;
    if (blocked()) {
      toast('error', tr(T.unsavedFirst));
      return;
    }
    busy = true;
    try {
      const r = await work();
      if (r?.ok !== true) throw new Error(text(r?.msg));
      toast('success', fmt(done, { name }));
      if (reload) changed();
    } catch (e) {
      toast('error', tr(T.failed), e instanceof Error ? e.message : String(e));
    } finally {
      busy = false;
      await refresh();
    }
  };

  const input = h('input', { type: 'text', class: 'input', id: 'profile-name', maxlength: 40, placeholder: tr(T.newName), 'aria-label': tr(T.newName) });
  const saveButton = h('button', { type: 'button', class: 'button', id: 'profile-save' }, tr(T.saveAs));
  saveButton.addEventListener('click', () => {
    const name = input.value.trim();
    void act(async () => (await AgentAPI.save_profile(input.value)) as { ok?: unknown; msg?: unknown }, T.saved, name, false).then(() => {
      input.value = '';
    });
  });
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      saveButton.click();
    }
  });

  const render = () => {
    const list = profiles.length
      ? h(
          'ul',
          { class: 'profile-list' },
          profiles.map((name) =>
            h(
              'li',
              { class: 'profile-item', 'data-profile': name, 'data-active': String(name === active) },
              h('span', { class: 'profile-name' }, name),
              name === active ? h('span', { class: 'badge' }, tr(T.active)) : null,
              h('button', {
                type: 'button', class: 'button button-small', 'data-action': 'apply',
                onclick: () => void act(async () => (await AgentAPI.apply_profile(name)) as { ok?: unknown }, T.applied, name, true),
              }, tr(T.apply)),
              h('button', {
                type: 'button', class: 'button button-small button-danger', 'data-action': 'delete',
                onclick: async () => {
                  const yes = await confirmDialog({ title: tr(T.deleteTitle), message: fmt(T.deleteText, { name }), confirm: tr(T.remove), danger: true });
                  if (yes) await act(async () => (await AgentAPI.delete_profile(name)) as { ok?: unknown }, T.deleted, name, false);
                },
              }, tr(T.remove)),
            ),
          ),
        )
      : h('p', { class: 'muted', id: 'no-profiles' }, tr(T.noProfiles));
    replaceChildren(body, h('p', { class: 'setting-hint' }, tr(T.profilesHint)), list, h('div', { class: 'profile-new' }, input, saveButton));
  };

  const refresh = async () => {
    try {
      const r = (await AgentAPI.list_profiles()) as { profiles?: unknown; active?: unknown };
      profiles = Array.isArray(r?.profiles) ? r.profiles.filter((p): p is string => typeof p === 'string') : [];
      active = text(r?.active);
    } catch {
      profiles = [];
    }
    render();
  };
  render();
  void refresh();
  return body;
}

const LT = {
  title: { en: 'Launcher', ja: 'ランチャー' },
  show: { en: 'Floating launcher', ja: 'フローティングランチャー' },
  showHint: {
    en: 'A small wheel on the desktop that opens Tavro, the assistant, a scan or the HUD.',
    ja: 'Tavro・アシスタント・スキャン・HUD を開く、デスクトップ上の小さなホイールです。',
  },
  startup: { en: 'Start Tavro when I sign in', ja: 'サインイン時に Tavro を起動' },
  startupHint: { en: 'Adds Tavro to the programs your desktop starts.', ja: 'デスクトップの自動起動に Tavro を追加します。' },
  place: { en: 'Launcher position', ja: 'ランチャーの位置' },
  placeHint: { en: 'Moves the wheel back to the top-left corner of the screen.', ja: 'ホイールを画面の左上に戻します。' },
  reset: { en: 'Reset position', ja: '位置をリセット' },
  hideShow: { en: 'Show or hide', ja: '表示/非表示' },
  resetDone: { en: 'The launcher moves to the top-left corner', ja: 'ランチャーを左上に移動しました' },
  unavailable: { en: 'The launcher is not shown', ja: 'ランチャーは表示されていません' },
  failed: { en: 'The launcher setting was not changed', ja: 'ランチャーの設定を変更できませんでした' },
} satisfies Record<string, Text>;

interface LauncherState {
  enabled?: unknown;
  running?: unknown;
  visible?: unknown;
  reason?: unknown;
}

// The launcher's own switches act at once through their bridge methods (the launcher's
// settings are not among the keys the save bar writes).
export function launcherBody(): HTMLElement {
  const body = h('div', { class: 'launcher-rows', id: 'launcher-settings' });
  let state: LauncherState = {};
  let startup = false;

  const guarded = async (work: () => Promise<unknown>) => {
    try {
      await work();
    } catch (e) {
      toast('error', tr(LT.failed), e instanceof Error ? e.message : String(e));
    }
    await refresh();
  };

  const switchInput = (id: string, checked: boolean, onchange: (on: boolean) => Promise<unknown>) =>
    h('input', {
      type: 'checkbox', role: 'switch', class: 'switch', id, checked,
      onchange: (e: Event) => void guarded(() => onchange((e.target as HTMLInputElement).checked)),
    });

  const row = (id: string, label: Text, hint: Text, control: Child, extra: Child = null) =>
    h(
      'div',
      { class: 'setting-row', 'data-setting': id },
      h('div', { class: 'setting-text' }, h('label', { class: 'setting-label', for: id }, tr(label)), h('p', { class: 'setting-hint' }, tr(hint)), extra),
      h('div', { class: 'setting-control' }, control),
    );

  const render = () => {
    const reason = text(state.reason);
    const enabled = state.enabled !== false;
    const running = state.running === true;
    replaceChildren(
      body,
      row(
        'launcher-enabled',
        LT.show,
        LT.showHint,
        switchInput('launcher-enabled', enabled, (on) => AgentAPI.set_launcher_enabled(on)),
        enabled && !running && reason ? h('p', { class: 'setting-hint launcher-note', id: 'launcher-reason', role: 'note' }, `${tr(LT.unavailable)}: ${nativeText(reason)}`) : null,
      ),
      running
        ? row('launcher-visible', LT.hideShow, LT.showHint, h('button', {
            type: 'button', class: 'button button-small', id: 'launcher-toggle',
            onclick: () => void guarded(() => AgentAPI.toggle_launcher_visibility()),
          }, tr(LT.hideShow)))
        : null,
      row('launcher-startup', LT.startup, LT.startupHint, switchInput('launcher-startup', startup, (on) => AgentAPI.set_launcher_startup(on))),
      row('launcher-place', LT.place, LT.placeHint, h('button', {
        type: 'button', class: 'button button-small', id: 'launcher-reset',
        onclick: () => void guarded(async () => {
          await AgentAPI.reset_launcher_position();
          toast('success', tr(LT.resetDone));
        }),
      }, tr(LT.reset))),
    );
  };

  const refresh = async () => {
    try {
      [state, startup] = await Promise.all([
        AgentAPI.get_launcher_state() as Promise<LauncherState>,
        AgentAPI.get_launcher_startup().then((v: unknown) => v === true),
      ]);
    } catch {
      state = {};
    }
    render();
  };
  render();
  void refresh();
  return body;
}

export const LAUNCHER_TITLE = LT.title;

const UT = {
  title: { en: 'Updates', ja: 'アップデート' },
  current: { en: 'Installed version', ja: 'インストール済みのバージョン' },
  check: { en: 'Check for updates', ja: 'アップデートを確認' },
  checking: { en: 'Checking…', ja: '確認中…' },
  upToDate: { en: 'Tavro is up to date.', ja: 'Tavro は最新です。' },
  available: { en: 'Version {v} is available.', ja: 'バージョン {v} を利用できます。' },
  install: { en: 'Download and install', ja: 'ダウンロードしてインストール' },
  manual: { en: 'Get it from {url}', ja: '{url} から入手してください' },
  failed: { en: 'The check failed: {msg}', ja: '確認できませんでした: {msg}' },
} satisfies Record<string, Text>;

interface UpdateCheck {
  ok?: unknown;
  current?: unknown;
  latest?: unknown;
  has_update?: unknown;
  notes?: unknown;
  can_install?: unknown;
  website_url?: unknown;
  error?: unknown;
}

// The update check, and the download with its progress (the page polls while the install
// call runs; the program restarts itself when it succeeds).
// Kept across renderings of the section, so that a check or a download under way stays shown.
const updates = {
  check: null as UpdateCheck | null,
  busy: false,
  progress: null as { phase?: unknown; pct?: unknown; msg?: unknown } | null,
  installError: '',
  body: null as HTMLElement | null,
  version: '',
};

export function updatesBody(version: string): HTMLElement {
  const body = h('div', { class: 'launcher-rows', id: 'update-settings' });
  updates.body = body;
  updates.version = version;
  renderUpdates();
  return body;
}

function renderUpdates(): void {
  const body = updates.body;
  if (!body) return;
  const { check, busy, progress, installError, version } = updates;
  {
    const status: Child[] = [];
    if (busy && !progress) status.push(h('p', { class: 'setting-hint', id: 'update-status' }, tr(UT.checking)));
    else if (check && check.ok !== true) status.push(h('p', { class: 'setting-hint launcher-note', id: 'update-status' }, fmt(UT.failed, { msg: text(check.error) })));
    else if (check && check.has_update !== true) status.push(h('p', { class: 'setting-hint', id: 'update-status' }, tr(UT.upToDate)));
    else if (check) {
      status.push(h('p', { class: 'setting-hint', id: 'update-status' }, fmt(UT.available, { v: text(check.latest) })));
      if (text(check.notes)) status.push(h('p', { class: 'setting-hint' }, text(check.notes)));
      if (check.can_install !== true) status.push(h('p', { class: 'setting-hint' }, fmt(UT.manual, { url: text(check.website_url) })));
    }
    if (progress) {
      const pct = typeof progress.pct === 'number' ? progress.pct : 0;
      status.push(h('div', { class: 'update-progress', role: 'progressbar', 'aria-valuenow': pct, 'aria-valuemin': 0, 'aria-valuemax': 100 },
        h('span', { style: `width:${pct}%` })));
      status.push(h('p', { class: 'setting-hint', id: 'update-progress-text' }, text(progress.msg)));
    }
    if (installError) status.push(h('p', { class: 'setting-hint launcher-note' }, installError));
    const canInstall = check?.ok === true && check.has_update === true && check.can_install === true;
    replaceChildren(
      body,
      h(
        'div',
        { class: 'setting-row', 'data-setting': 'update' },
        h('div', { class: 'setting-text' }, h('span', { class: 'setting-label' }, tr(UT.current)),
          h('p', { class: 'setting-hint', id: 'update-current' }, text(check?.current) || version), ...status),
        h('div', { class: 'setting-control' },
          canInstall
            ? h('button', { type: 'button', class: 'button button-small button-primary', id: 'update-install', disabled: busy, onclick: () => void install() }, tr(UT.install))
            : h('button', { type: 'button', class: 'button button-small', id: 'update-check', disabled: busy, onclick: () => void runCheck() }, tr(UT.check))),
      ),
    );
  }
}

async function runCheck(): Promise<void> {
  updates.busy = true;
  updates.progress = null;
  updates.installError = '';
  renderUpdates();
  try {
    updates.check = (await AgentAPI.check_for_update(true)) as UpdateCheck;
  } catch (e) {
    updates.check = { ok: false, error: e instanceof Error ? e.message : String(e) };
  }
  updates.busy = false;
  renderUpdates();
}

async function install(): Promise<void> {
  updates.busy = true;
  updates.installError = '';
  updates.progress = { phase: 'downloading', pct: 0, msg: '' };
  renderUpdates();
  const timer = setInterval(async () => {
    try {
      updates.progress = (await AgentAPI.get_update_progress()) as typeof updates.progress;
      renderUpdates();
    } catch {
      // The next poll tries again.
    }
  }, 500);
  try {
    const r = (await AgentAPI.download_and_install_update()) as { ok?: unknown; error?: unknown };
    if (r?.ok !== true) updates.installError = text(r?.error);
  } catch (e) {
    updates.installError = e instanceof Error ? e.message : String(e);
  } finally {
    clearInterval(timer);
    updates.busy = false;
    if (updates.installError) updates.progress = null;
    renderUpdates();
  }
}

export const UPDATES_TITLE = UT.title;
