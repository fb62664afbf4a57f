import { AgentAPI, bridge } from '../bridge/shim';
import { currentToken } from '../bridge/token';
import { DASH, fmtNumber } from '../scan/model';
import { h, replaceChildren, type Child } from '../ui/dom';
import { currentLang, fmt, tr, type Text } from '../ui/i18n';
import { icon } from '../ui/icons';
import { sparkline } from '../ui/sparkline';
import { toast } from '../ui/toast';
import {
  LIMIT_KEYS,
  meanClock,
  parseLimit,
  readCoreDetail,
  readLimits,
  readMonitorData,
  type CoreDetail,
  type LimitKey,
  type Limits,
  type MonitorData,
} from './monitor-model';
import { ownUsageCard, readOwnUsage, type OwnUsage } from './monitor-own';
import { bar, cardHeader } from './scan-common';

// The Monitor section: live figures polled every 3 s while the section and the window are
// visible, the per-core breakdown, the alerts and the editor of the alert limits.

const POLL_MS = 3000;

const T = {
  showHud: { en: 'Show HUD', ja: 'HUD を表示' },
  hudFailed: { en: 'The HUD could not be shown', ja: 'HUD を表示できませんでした' },
  hudBlocked: { en: 'The browser did not open its window; allow pop-ups for this page.', ja: 'ブラウザーがウィンドウを開きませんでした。このページのポップアップを許可してください。' },
  updated: { en: 'Updated {ts}', ja: '{ts} に更新' },
  waiting: { en: 'Reading the first figures…', ja: '最初の値を読み込んでいます…' },
  readFailed: { en: 'The live figures could not be read', ja: 'リアルタイムの値を読み込めませんでした' },
  startFailed: { en: 'Monitoring could not be started', ja: 'モニタリングを開始できませんでした' },
  paused: { en: 'Paused while the window is hidden', ja: 'ウィンドウが非表示の間は一時停止中' },
  cpu: { en: 'CPU', ja: 'CPU' },
  ram: { en: 'Memory', ja: 'メモリ' },
  disk: { en: 'Disk /', ja: 'ディスク /' },
  battery: { en: 'Battery', ja: 'バッテリー' },
  temp: { en: 'Temperature', ja: '温度' },
  cpuSub: { en: 'Total processor load', ja: 'プロセッサー全体の負荷' },
  mbOf: { en: '{used} of {total} MB', ja: '{used} / {total} MB' },
  gbOf: { en: '{used} of {total} GB', ja: '{used} / {total} GB' },
  charging: { en: 'Charging', ja: '充電中' },
  discharging: { en: 'Discharging', ja: '放電中' },
  left: { en: '{h} h {m} min left', ja: '残り {h} 時間 {m} 分' },
  trend: { en: 'Last {n} readings', ja: '直近 {n} 回の測定値' },
  alertsTitle: { en: 'Alerts', ja: 'アラート' },
  noAlerts: { en: 'Every figure is within its limit.', ja: 'すべての値がしきい値の範囲内です。' },
  warning: { en: 'Warning', ja: '警告' },
  error: { en: 'Critical', ja: '重大' },
  coresTitle: { en: 'Processor cores', ja: 'プロセッサーのコア' },
  coresFailed: { en: 'The per-core figures could not be read', ja: 'コアごとの値を読み込めませんでした' },
  coreN: { en: 'Core {n}', ja: 'コア {n}' },
  coreCounts: { en: '{physical} physical · {logical} logical', ja: '物理 {physical} · 論理 {logical}' },
  avg: { en: 'Average', ja: '平均' },
  max: { en: 'Busiest core', ja: '最大' },
  min: { en: 'Quietest core', ja: '最小' },
  spread: { en: 'Spread (std. dev.)', ja: 'ばらつき（標準偏差）' },
  clock: { en: 'Clock', ja: 'クロック' },
  ctx: { en: 'Context switches', ja: 'コンテキストスイッチ' },
  irq: { en: 'Interrupts', ja: '割り込み' },
  perSec: { en: '{n}/s', ja: '{n}/秒' },
  mhz: { en: '{n} MHz', ja: '{n} MHz' },
  pts: { en: '{n} pts', ja: '{n} ポイント' },
  noHints: { en: 'Nothing unusual in how the cores are loaded.', ja: 'コアの負荷に特に問題はありません。' },
  limitsTitle: { en: 'Alert limits', ja: 'アラートのしきい値' },
  limitsText: {
    en: 'An alert appears when a figure reaches its limit (battery: when the charge falls to it while not charging). Limits last until Tavro restarts.',
    ja: '値がしきい値に達するとアラートが表示されます（バッテリーは充電していないときに残量がしきい値以下になった場合）。しきい値は Tavro を再起動するまで有効です。',
  },
  cpu_pct: { en: 'CPU usage', ja: 'CPU 使用率' },
  ram_pct: { en: 'Memory usage', ja: 'メモリ使用率' },
  disk_pct: { en: 'Disk usage', ja: 'ディスク使用率' },
  battery_pct: { en: 'Battery charge', ja: 'バッテリー残量' },
  save: { en: 'Save limits', ja: 'しきい値を保存' },
  saving: { en: 'Saving…', ja: '保存中…' },
  saved: { en: 'Saved. The limits in use are shown above.', ja: '保存しました。現在のしきい値を上に表示しています。' },
  unsaved: { en: 'Changes not saved yet', ja: '未保存の変更があります' },
  invalid: { en: 'Enter a whole number from 1 to 100.', ja: '1〜100 の整数を入力してください。' },
  fixFields: { en: 'Correct the marked limits first.', ja: '印の付いた項目を修正してください。' },
  saveFailed: { en: 'The limits could not be saved: {msg}', ja: 'しきい値を保存できませんでした: {msg}' },
  loadFailed: { en: 'The limits could not be read: {msg}', ja: 'しきい値を読み込めませんでした: {msg}' },
  loading: { en: 'Loading…', ja: '読み込み中…' },
} satisfies Record<string, Text>;

// ---- state ------------------------------------------------------------------------------

let host: HTMLElement | null = null;
let timer: number | null = null;
let started = false;
let inFlight = false;
let data: MonitorData | null = null;
let dataError = '';
let cores: CoreDetail | null = null;
let coresError = '';
let own: OwnUsage | null = null;
let ownError = '';

let limits: Limits | null = null;
let limitsError = '';
let drafts: Record<LimitKey, string> | null = null;
let fieldErrors = new Set<LimitKey>();
let saveState: 'idle' | 'saving' | 'saved' | 'error' | 'invalid' = 'idle';
let saveMessage = '';

const shown = () => host !== null && host.isConnected && !document.hidden;
const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

document.addEventListener('visibilitychange', () => {
  if (!host?.isConnected) return;
  if (document.hidden) stopPolling();
  else startPolling();
  paintStatus();
});

export function renderMonitor(node: HTMLElement): void {
  host = node;
  replaceChildren(
    node,
    h(
      'div',
      { class: 'monitor', id: 'monitor' },
      h(
        'div',
        { class: 'page-strip monitor-strip' },
        h('span', { class: 'muted', id: 'monitor-updated', role: 'status' }),
        h('button', { type: 'button', class: 'button', id: 'show-hud', onclick: () => void showHud() }, icon('monitor', 18), tr(T.showHud)),
      ),
      h('div', { id: 'monitor-live' }),
      h('div', { id: 'monitor-own' }),
      h('div', { class: 'monitor-lower' }, h('div', { id: 'monitor-cores' }), h('div', { id: 'monitor-limits' })),
    ),
  );
  paintLive();
  paintOwn();
  paintCores();
  paintLimits();
  paintStatus();
  if (limits === null) void loadLimits();
  // The shell puts the node into the document right after this returns.
  queueMicrotask(startPolling);
}

function startPolling(): void {
  if (!shown() || timer !== null) return;
  void poll();
  timer = window.setInterval(() => void poll(), POLL_MS);
}

function stopPolling(): void {
  if (timer !== null) window.clearInterval(timer);
  timer = null;
}

async function poll(): Promise<void> {
  // The section was left: the shell replaced its node.
  if (!shown()) {
    stopPolling();
    return;
  }
  if (inFlight) return;
  inFlight = true;
  try {
    if (!started) {
      try {
        await AgentAPI.start_monitoring();
        started = true;
      } catch (e) {
        dataError = `${tr(T.startFailed)}: ${message(e)}`;
      }
    }
    const [live, detail, usage] = await Promise.allSettled([
      AgentAPI.get_monitor_data(),
      AgentAPI.get_cpu_core_detail(),
      AgentAPI.get_own_usage(),
    ]);
    if (usage.status === 'fulfilled') {
      const read = readOwnUsage(usage.value);
      if ('error' in read) ownError = read.error;
      else [own, ownError] = [read, ''];
    } else ownError = message(usage.reason);
    if (live.status === 'fulfilled') {
      data = readMonitorData(live.value);
      if (started) dataError = '';
    } else dataError = `${tr(T.readFailed)}: ${message(live.reason)}`;
    if (detail.status === 'fulfilled') {
      cores = readCoreDetail(detail.value);
      coresError = cores.ok ? '' : cores.error || '';
    } else coresError = message(detail.reason);
  } finally {
    inFlight = false;
  }
  if (!host?.isConnected) return;
  paintLive();
  paintOwn();
  paintCores();
  paintStatus();
}

function paintOwn(): void {
  const node = host?.querySelector<HTMLElement>('#monitor-own');
  if (node) replaceChildren(node, ownUsageCard(own, ownError));
}

// The HUD window belongs to the desktop shell; in a browser the HUD page opens in a small
// window of its own (opened within the click, so that the browser allows it).
async function showHud(): Promise<void> {
  if (bridge.kind !== 'desktop') {
    const token = currentToken();
    const hud = token ? window.open(`/hud#token=${token}`, 'tavro-hud', 'popup,width=400,height=530') : null;
    if (!hud) toast('error', tr(T.hudFailed), tr(T.hudBlocked));
    return;
  }
  try {
    const r = (await AgentAPI.toggle_hud()) as { ok?: boolean; msg?: string } | null;
    if (r?.ok === false) toast('error', tr(T.hudFailed), r.msg ?? '');
  } catch (e) {
    toast('error', tr(T.hudFailed), message(e));
  }
}

// ---- live figures -------------------------------------------------------------------------

function paintStatus(): void {
  const node = host?.querySelector<HTMLElement>('#monitor-updated');
  if (!node) return;
  if (document.hidden) node.textContent = tr(T.paused);
  else node.textContent = data?.metrics.ts ? fmt(T.updated, { ts: data.metrics.ts }) : tr(T.waiting);
}

function tone(pct: number, limit: number | undefined): string {
  if (limit !== undefined && limit > 0 && pct >= limit) return 'danger';
  if (limit !== undefined && limit > 0 && pct >= limit - 10) return 'warn';
  return 'ok';
}

function figure(id: string, iconName: string, label: Text, value: string, sub: Child, extra: Child[] = [], toneName = ''): HTMLElement {
  return h(
    'section',
    { class: `card metric live-metric${toneName ? ` lvl-${toneName}` : ''}`, id },
    h('div', { class: 'metric-head' }, h('span', { class: 'card-icon' }, icon(iconName, 16)), h('span', { class: 'metric-label' }, tr(label))),
    h('strong', { class: 'metric-value' }, value),
    h('span', { class: 'metric-sub muted' }, sub),
    extra,
  );
}

function trend(values: number[], label: Text): HTMLElement {
  return h(
    'div',
    { class: 'trend' },
    sparkline(values, { max: 100, label: `${tr(label)} — ${fmt(T.trend, { n: values.length })}` }),
    h('span', { class: 'trend-note muted' }, fmt(T.trend, { n: values.length })),
  );
}

function paintLive(): void {
  const node = host?.querySelector<HTMLElement>('#monitor-live');
  if (!node) return;
  if (!data) {
    replaceChildren(
      node,
      dataError
        ? h('section', { class: 'card notice-card', role: 'alert', id: 'monitor-error' }, icon('alert', 22), h('p', null, dataError))
        : h('div', { class: 'loading' }, h('span', { class: 'spinner' }), tr(T.waiting)),
    );
    return;
  }
  const m = data.metrics;
  const s = data.sparklines;
  const cards: HTMLElement[] = [
    figure('live-cpu', 'pulse', T.cpu, `${fmtNumber(m.cpu_pct)}%`, tr(T.cpuSub), [bar(m.cpu_pct / 100, tone(m.cpu_pct, limits?.cpu_pct)), trend(s.cpu, T.cpu)], tone(m.cpu_pct, limits?.cpu_pct)),
    figure(
      'live-ram',
      'sysinfo',
      T.ram,
      `${fmtNumber(m.ram_pct)}%`,
      fmt(T.mbOf, { used: fmtNumber(m.ram_used_mb), total: fmtNumber(m.ram_total_mb) }),
      [bar(m.ram_pct / 100, tone(m.ram_pct, limits?.ram_pct)), trend(s.ram, T.ram)],
      tone(m.ram_pct, limits?.ram_pct),
    ),
    figure(
      'live-disk',
      'storage',
      T.disk,
      `${fmtNumber(m.disk_pct)}%`,
      fmt(T.gbOf, { used: fmtNumber(m.disk_used_gb, 1), total: fmtNumber(m.disk_total_gb, 1) }),
      [bar(m.disk_pct / 100, tone(m.disk_pct, limits?.disk_pct)), trend(s.disk, T.disk)],
      tone(m.disk_pct, limits?.disk_pct),
    ),
  ];
  if (m.has_battery) {
    const pct = m.battery_pct ?? 0;
    const low = !m.battery_charging && limits !== null && pct <= limits.battery_pct;
    const mins = m.battery_remaining_min ?? 0;
    const sub = [tr(m.battery_charging ? T.charging : T.discharging)];
    if (mins > 0) sub.push(fmt(T.left, { h: Math.floor(mins / 60), m: mins % 60 }));
    cards.push(figure('live-battery', 'startup', T.battery, `${fmtNumber(pct)}%`, sub.join(' · '), [bar(pct / 100, low ? 'danger' : 'ok')], low ? 'danger' : ''));
  }
  if (m.has_temp) {
    const c = m.cpu_temp_c ?? 0;
    cards.push(figure('live-temp', 'alert', T.temp, `${c.toFixed(1)} °C`, m.temp_source || DASH, [], c >= 95 ? 'danger' : c >= 85 ? 'warn' : ''));
  }
  replaceChildren(
    node,
    dataError ? h('p', { class: 'monitor-inline-error', role: 'alert', id: 'monitor-error' }, icon('alert', 16), dataError) : null,
    h('div', { class: 'metric-grid live-grid', 'data-ts': m.ts }, cards),
    alertsCard(),
  );
}

function alertsCard(): HTMLElement {
  const alerts = data?.alerts ?? [];
  const lang = currentLang();
  const body =
    alerts.length === 0
      ? h('p', { class: 'all-good', id: 'no-alerts' }, icon('check', 18), tr(T.noAlerts))
      : h(
          'ul',
          { class: 'alert-list', id: 'alert-list' },
          alerts.map((a) =>
            h(
              'li',
              { class: `alert-row sev-${a.severity === 'error' ? 'error' : 'warning'}`, 'data-type': a.type, 'data-severity': a.severity },
              icon('alert', 18),
              h('span', { class: 'alert-text' }, lang === 'ja' ? a.ja : a.en),
              h('span', { class: 'issue-sev' }, tr(a.severity === 'error' ? T.error : T.warning)),
            ),
          ),
        );
  return h('section', { class: 'card', id: 'monitor-alerts' }, cardHeader('alert', tr(T.alertsTitle)), h('div', { class: 'card-body' }, body));
}

// ---- cores --------------------------------------------------------------------------------

function stat(label: Text, value: string): HTMLElement {
  return h('div', { class: 'core-stat' }, h('span', { class: 'muted small' }, tr(label)), h('strong', null, value));
}

function paintCores(): void {
  const node = host?.querySelector<HTMLElement>('#monitor-cores');
  if (!node) return;
  let body: Child | Child[];
  if (!cores && !coresError) body = h('div', { class: 'loading' }, h('span', { class: 'spinner' }), tr(T.loading));
  else if (!cores || !cores.ok) body = h('p', { class: 'monitor-inline-error', role: 'alert' }, icon('alert', 16), `${tr(T.coresFailed)}: ${coresError}`);
  else {
    const c = cores;
    const lang = currentLang();
    const clock = meanClock(c.freqs);
    body = [
      h('p', { class: 'muted small core-counts' }, fmt(T.coreCounts, { physical: c.cores_physical, logical: c.cores_logical })),
      h(
        'div',
        { class: 'core-stats' },
        stat(T.avg, `${c.avg_pct}%`),
        stat(T.max, `${c.max_core_pct}%`),
        stat(T.min, `${c.min_core_pct}%`),
        stat(T.spread, fmt(T.pts, { n: fmtNumber(c.imbalance_stddev, 1) })),
        stat(T.clock, clock > 0 ? fmt(T.mhz, { n: fmtNumber(Math.round(clock)) }) : DASH),
        stat(T.ctx, fmt(T.perSec, { n: fmtNumber(c.ctx_switches_per_sec) })),
        stat(T.irq, fmt(T.perSec, { n: fmtNumber(c.interrupts_per_sec) })),
      ),
      h(
        'ul',
        { class: 'core-bars', id: 'core-bars' },
        c.per_core_pct.map((pct, i) =>
          h(
            'li',
            { class: 'core-bar', title: `${fmt(T.coreN, { n: i + 1 })}: ${pct}%` },
            h('span', { class: 'core-track' }, h('span', { class: `core-fill lvl-${pct >= 90 ? 'danger' : pct >= 60 ? 'warn' : 'ok'}`, style: `height:${Math.max(0, Math.min(100, pct))}%` })),
            h('span', { class: 'core-pct' }, `${pct}`),
            h('span', { class: 'core-name muted' }, String(i + 1)),
          ),
        ),
      ),
      c.hints.length === 0
        ? h('p', { class: 'muted small', id: 'core-hints' }, tr(T.noHints))
        : h(
            'ul',
            { class: 'hint-list', id: 'core-hints' },
            c.hints.map((hint) =>
              h('li', { class: `hint sev-${hint.severity === 'warn' ? 'warn' : 'info'}` }, icon(hint.severity === 'warn' ? 'alert' : 'info', 18), h('span', null, lang === 'ja' ? hint.ja : hint.en)),
            ),
          ),
    ];
  }
  replaceChildren(node, h('section', { class: 'card', id: 'core-card' }, cardHeader('sysinfo', tr(T.coresTitle)), h('div', { class: 'card-body' }, body)));
}

// ---- limits -------------------------------------------------------------------------------

async function loadLimits(): Promise<void> {
  try {
    limits = readLimits(await AgentAPI.get_monitor_thresholds());
    limitsError = '';
    drafts = null;
  } catch (e) {
    limitsError = message(e);
  }
  paintLimits();
  paintLive();
}

function currentDrafts(): Record<LimitKey, string> {
  if (drafts) return drafts;
  const l = limits;
  return Object.fromEntries(LIMIT_KEYS.map((k) => [k, l ? String(l[k]) : ''])) as Record<LimitKey, string>;
}

function changed(): boolean {
  if (!limits) return false;
  const d = currentDrafts();
  return LIMIT_KEYS.some((k) => d[k].trim() !== String(limits![k]));
}

async function saveLimits(): Promise<void> {
  const d = currentDrafts();
  fieldErrors = new Set(LIMIT_KEYS.filter((k) => parseLimit(d[k]) === null));
  if (fieldErrors.size > 0) {
    saveState = 'invalid';
    paintLimits();
    return;
  }
  const next = Object.fromEntries(LIMIT_KEYS.map((k) => [k, parseLimit(d[k])])) as Limits;
  saveState = 'saving';
  paintLimits();
  try {
    await AgentAPI.set_monitor_thresholds(next);
    limits = readLimits(await AgentAPI.get_monitor_thresholds());
    drafts = null;
    saveState = 'saved';
  } catch (e) {
    saveState = 'error';
    saveMessage = message(e);
  }
  paintLimits();
  paintLive();
}

function paintLimits(): void {
  const node = host?.querySelector<HTMLElement>('#monitor-limits');
  if (!node) return;
  const d = currentDrafts();
  const disabled = limits === null || saveState === 'saving';
  const fields = LIMIT_KEYS.map((key) => {
    const bad = fieldErrors.has(key);
    const input: HTMLInputElement = h('input', {
      type: 'text',
      inputmode: 'numeric',
      id: `limit-${key}`,
      class: bad ? 'limit-input invalid' : 'limit-input',
      value: d[key],
      disabled,
      'aria-invalid': bad ? 'true' : null,
      'aria-describedby': bad ? `limit-${key}-error` : null,
      oninput: (e: Event) => {
        drafts = { ...currentDrafts(), [key]: (e.target as HTMLInputElement).value };
        if (fieldErrors.delete(key) || saveState !== 'saving') saveState = 'idle';
        input.classList.remove('invalid');
        refreshLimitStatus();
      },
    });
    return h(
      'label',
      { class: 'limit-field', for: `limit-${key}` },
      h('span', { class: 'limit-label' }, tr(T[key])),
      h('span', { class: 'limit-control' }, input, h('span', { class: 'limit-unit muted' }, '%')),
      bad ? h('span', { class: 'field-error', id: `limit-${key}-error` }, tr(T.invalid)) : null,
    );
  });
  const form = h(
    'form',
    {
      class: 'limits-form',
      id: 'limits-form',
      novalidate: true,
      onsubmit: (e: Event) => {
        e.preventDefault();
        void saveLimits();
      },
    },
    h('div', { class: 'limit-grid' }, fields),
    h(
      'div',
      { class: 'limits-actions' },
      h('button', { type: 'submit', class: 'button button-primary', id: 'limits-save', disabled }, tr(saveState === 'saving' ? T.saving : T.save)),
      h('span', { class: 'limits-status', id: 'limits-status', role: 'status' }),
    ),
  );
  replaceChildren(
    node,
    h(
      'section',
      { class: 'card', id: 'limits-card' },
      cardHeader('settings', tr(T.limitsTitle)),
      h(
        'div',
        { class: 'card-body limits-body' },
        h('p', { class: 'muted small' }, tr(T.limitsText)),
        limitsError && limits === null ? h('p', { class: 'monitor-inline-error', role: 'alert' }, icon('alert', 16), fmt(T.loadFailed, { msg: limitsError })) : null,
        form,
      ),
    ),
  );
  refreshLimitStatus();
}

function refreshLimitStatus(): void {
  const node = host?.querySelector<HTMLElement>('#limits-status');
  if (!node) return;
  let text = '';
  let toneName = '';
  if (saveState === 'invalid' && fieldErrors.size > 0) [text, toneName] = [tr(T.fixFields), 'error'];
  else if (saveState === 'error') [text, toneName] = [fmt(T.saveFailed, { msg: saveMessage }), 'error'];
  else if (saveState === 'saving') [text, toneName] = [tr(T.saving), ''];
  else if (changed()) [text, toneName] = [tr(T.unsaved), 'warn'];
  else if (saveState === 'saved') [text, toneName] = [tr(T.saved), 'success'];
  node.textContent = text;
  node.className = toneName ? `limits-status tone-${toneName}` : 'limits-status';
  node.dataset.state = saveState;
}
