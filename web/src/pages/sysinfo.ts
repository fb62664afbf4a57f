import { AgentAPI } from '../bridge/shim';
import { h, replaceChildren, type Child } from '../ui/dom';
import { fmt, onLangChange, tr, type Text } from '../ui/i18n';
import { nativeText } from '../ui/native-text';
import { toast } from '../ui/toast';
import { cardHeader } from './scan-common';
import { facts, okOrThrow, queryCard } from './insight-parts';
import { snapshotsCard } from './sysinfo-tools';

// System Info: the hardware and software of this machine, drive health, timers, updates, boot
// times, the power profile and the battery. Every card asks its own question of the backend.

const T = {
  hardware: { en: 'Hardware', ja: 'ハードウェア' },
  drives: { en: 'Drive health', ja: 'ドライブの状態' },
  software: { en: 'Recently installed (90 days)', ja: '最近インストール（90日）' },
  timers: { en: 'Scheduled tasks', ja: 'スケジュールされたタスク' },
  updates: { en: 'Updates', ja: '更新' },
  boots: { en: 'Boot times', ja: '起動時間' },
  power: { en: 'Power profile', ja: '電源プロファイル' },
  battery: { en: 'Battery', ja: 'バッテリー' },
  boost: { en: 'Boost preview', ja: 'ブーストのプレビュー' },
  loading: { en: 'Reading…', ja: '読み込み中…' },
  failed: { en: 'Not available', ja: '利用できません' },
  cpu: { en: 'Processor', ja: 'プロセッサー' },
  cpuValue: { en: '{name} · {cores} cores, {threads} threads · {ghz} GHz', ja: '{name} · {cores} コア / {threads} スレッド · {ghz} GHz' },
  cpuValueNoClock: { en: '{name} · {cores} cores, {threads} threads', ja: '{name} · {cores} コア / {threads} スレッド' },
  ram: { en: 'Memory', ja: 'メモリ' },
  ramValue: { en: '{gb} GB · {slots} module(s) · {type}', ja: '{gb} GB · {slots} 枚 · {type}' },
  gpu: { en: 'Graphics', ja: 'グラフィックス' },
  disks: { en: 'Drives', ja: 'ドライブ' },
  os: { en: 'System', ja: 'システム' },
  uptime: { en: 'Up for', ja: '稼働時間' },
  machine: { en: 'Machine', ja: 'マシン' },
  none: { en: 'None', ja: 'なし' },
  noTimers: { en: 'No timers or cron jobs besides the ones the system ships.', ja: 'システム標準以外のタイマーや cron ジョブはありません。' },
  noSoftware: { en: 'Nothing was installed in the last 90 days.', ja: '過去 90 日間にインストールされたものはありません。' },
  lastUpdate: { en: 'Last package run', ja: '最後のパッケージ更新' },
  pending: { en: 'Pending upgrades', ja: '保留中の更新' },
  unknown: { en: 'Unknown', ja: '不明' },
  noBoots: { en: 'No boot durations are recorded.', ja: '起動時間の記録はありません。' },
  avgBoot: { en: 'Average {s} s over {n} boot(s)', ja: '{n} 回の平均 {s} 秒' },
  healthy: { en: 'Healthy', ja: '正常' },
  failing: { en: 'Failure predicted', ja: '故障の兆候' },
  switched: { en: 'Power profile changed', ja: '電源プロファイルを変更しました' },
  notSwitched: { en: 'The power profile could not be changed', ja: '電源プロファイルを変更できませんでした' },
  design: { en: 'Design capacity', ja: '設計容量' },
  full: { en: 'Full charge capacity', ja: '満充電容量' },
  wear: { en: 'Wear', ja: '劣化' },
  cycles: { en: 'Charge cycles', ja: '充電サイクル' },
  report: { en: 'Write battery report', ja: 'バッテリーレポートを作成' },
  reportSaved: { en: 'Battery report saved', ja: 'バッテリーレポートを保存しました' },
  reportFailed: { en: 'The battery report could not be written', ja: 'バッテリーレポートを作成できませんでした' },
  openReport: { en: 'Open report', ja: 'レポートを開く' },
  openFailed: { en: 'The battery report could not be opened', ja: 'バッテリーレポートを開けませんでした' },
  boostNote: {
    en: 'Programs using 1500 MB or more. Nothing is closed automatically.',
    ja: '1500 MB 以上を使用しているプログラムです。自動で閉じることはありません。',
  },
  noBoost: { en: 'No program uses that much memory right now.', ja: '現在、それほどメモリを使用しているプログラムはありません。' },
} satisfies Record<string, Text>;

type Obj = Record<string, any>;

let host: HTMLElement | null = null;

onLangChange(() => {
  if (host?.isConnected) renderSysinfo(host);
});

const call = async (method: string, ...args: unknown[]): Promise<Obj> =>
  (await (AgentAPI as unknown as Record<string, (...a: unknown[]) => Promise<Obj>>)[method](...args)) ?? {};

export function renderSysinfo(node: HTMLElement): void {
  host = node;
  const card = (id: string, iconName: string, title: Text, load: () => Promise<Obj>, render: (v: Obj) => Child | Child[]) =>
    queryCard<Obj>(id, cardHeader(iconName, tr(title)), T.loading, T.failed, load, render).node;
  replaceChildren(
    node,
    h(
      'div',
      { class: 'sysinfo-grid' },
      card('sysinfo-hardware', 'sysinfo', T.hardware, async () => {
        const v = await call('get_hardware_info');
        if (v.error) throw new Error(String(v.error));
        return v;
      }, hardwareView),
      card('sysinfo-drives', 'storage', T.drives, async () => okOrThrow(await call('get_smart_info')), drivesView),
      card('sysinfo-power', 'pulse', T.power, async () => okOrThrow(await call('get_power_plans')), powerView),
      card('sysinfo-battery', 'pulse', T.battery, async () => okOrThrow(await call('get_battery_capacity')), batteryView),
      card('sysinfo-boots', 'history', T.boots, async () => okOrThrow(await call('get_boot_times')), bootsView),
      card('sysinfo-updates', 'check', T.updates, async () => okOrThrow(await call('get_windows_update_status')), updatesView),
      card('sysinfo-software', 'list', T.software, async () => okOrThrow(await call('get_installed_software', 90)), softwareView),
      card('sysinfo-timers', 'history', T.timers, async () => okOrThrow(await call('get_scheduled_tasks')), timersView),
      card('sysinfo-boost', 'monitor', T.boost, async () => okOrThrow(await call('boost_preview')), boostView),
      snapshotsCard(),
    ),
  );
}

const clockKnown = (ghz: unknown): boolean => Number(ghz) > 0;

function hardwareView(v: Obj): Child {
  const gpus = (v.gpus ?? []) as Obj[];
  const disks = (v.disks ?? []) as Obj[];
  return facts([
    // A machine that does not tell its clock speed answers "?": the speed is left out.
    [
      T.cpu,
      fmt(clockKnown(v.cpu?.ghz) ? T.cpuValue : T.cpuValueNoClock, { name: v.cpu?.name ?? '', cores: v.cpu?.cores ?? '?', threads: v.cpu?.threads ?? '?', ghz: String(v.cpu?.ghz) }),
    ],
    // Without rights to the firmware's table the modules are unknown: only the total is shown.
    [T.ram, v.ram?.slots ? fmt(T.ramValue, { gb: v.ram.total_gb ?? '?', slots: v.ram.slots, type: v.ram.type ?? '' }) : `${v.ram?.total_gb ?? '?'} GB`],
    [T.gpu, gpus.length ? gpus.map((g) => `${g.name}${g.vram_mb ? ` · ${g.vram_mb} MB` : ''}${g.res && g.res !== '—' ? ` · ${g.res}` : ''}`).join(' / ') : tr(T.none)],
    [T.disks, disks.length ? disks.map((d) => `${d.model} · ${d.size_gb} GB · ${d.type}`).join(' / ') : tr(T.none)],
    [T.os, [v.os?.caption, v.os?.build].filter(Boolean).join(' · ')],
    [T.uptime, v.os?.uptime || '—'],
    [T.machine, [v.machine?.maker, v.machine?.model].filter(Boolean).join(' ') || '—'],
  ]);
}

function drivesView(v: Obj): Child {
  const items = (v.items ?? []) as Obj[];
  if (!items.length) return h('p', { class: 'muted' }, tr(T.none));
  return h(
    'ul',
    { class: 'plain-list' },
    items.map((d) =>
      h(
        'li',
        { 'data-failing': d.predict_failure ? 'true' : 'false' },
        h('span', { class: `badge ${d.predict_failure ? 'badge-bad' : d.status === 'OK' ? 'badge-good' : 'badge-warn'}` }, d.predict_failure ? tr(T.failing) : d.status === 'OK' ? tr(T.healthy) : String(d.status)),
        ' ',
        h('span', null, String(d.instance)),
        d.media ? h('span', { class: 'muted small' }, ` · ${d.media}`) : null,
      ),
    ),
  );
}

function powerView(v: Obj): Child {
  const plans = (v.plans ?? []) as Obj[];
  if (!plans.length) return h('p', { class: 'muted' }, tr(T.none));
  const group = h('div', { class: 'segmented', role: 'radiogroup', id: 'power-profiles' });
  const draw = (active: string | null) =>
    replaceChildren(
      group,
      plans.map((p) =>
        h(
          'button',
          {
            type: 'button',
            role: 'radio',
            class: p.guid === active ? 'seg active' : 'seg',
            'aria-checked': p.guid === active ? 'true' : 'false',
            'data-profile': String(p.guid),
            onclick: async () => {
              try {
                const r = await call('set_power_plan', p.guid);
                if (r.ok) {
                  toast('success', tr(T.switched), String(p.name));
                  draw(String(p.guid));
                } else toast('error', tr(T.notSwitched), nativeText(String(r.msg ?? '')));
              } catch (e) {
                toast('error', tr(T.notSwitched), e instanceof Error ? e.message : String(e));
              }
            },
          },
          String(p.name),
        ),
      ),
    );
  draw(v.active ?? null);
  return group;
}

function batteryView(v: Obj): Child[] {
  const wear = Number(v.wear_pct ?? 0);
  return [
    facts([
      [T.design, `${v.design_mwh} mWh`],
      [T.full, `${v.full_mwh} mWh`],
      [T.wear, h('span', { class: wear >= 40 ? 'c-warn' : '' }, `${wear.toFixed(1)}%`)],
      ...(v.cycle_count !== undefined ? ([[T.cycles, String(v.cycle_count)]] as Array<[Text, Child]>) : []),
    ]),
    h('div', { class: 'bar', 'aria-hidden': 'true' }, h('div', { class: 'bar-fill', style: `width:${Math.max(0, Math.min(100, 100 - wear))}%` })),
    batteryReportTools(),
  ];
}

// Writing the report, then opening the one just written: on the desktop it takes the page's
// place (with a way back), in a browser tab it is shown over the page.
function batteryReportTools(): Child {
  const written = h('div', { class: 'report-written', id: 'battery-report-written', hidden: true });
  const openReport = async (name: string) => {
    try {
      const r = await call('open_battery_report', name);
      if (!r.ok) toast('error', tr(T.openFailed), nativeText(String(r.msg ?? '')));
    } catch (e) {
      toast('error', tr(T.openFailed), e instanceof Error ? e.message : String(e));
    }
  };
  const write = h(
    'button',
    {
      type: 'button',
      class: 'button button-small',
      id: 'battery-report',
      onclick: async () => {
        try {
          const r = await call('generate_battery_report');
          if (!r.ok) {
            toast('error', tr(T.reportFailed), nativeText(String(r.msg ?? '')));
            return;
          }
          const path = String(r.path ?? '');
          const name = path.slice(path.lastIndexOf('/') + 1);
          toast('success', tr(T.reportSaved), path);
          replaceChildren(
            written,
            h('code', { class: 'path', title: path }, name),
            h('button', { type: 'button', class: 'button button-small button-primary', id: 'battery-report-open', onclick: () => openReport(name) }, tr(T.openReport)),
          );
          written.hidden = false;
        } catch (e) {
          toast('error', tr(T.reportFailed), e instanceof Error ? e.message : String(e));
        }
      },
    },
    tr(T.report),
  );
  return h('div', { class: 'battery-report-tools' }, write, written);
}

function bootsView(v: Obj): Child | Child[] {
  const items = ((v.items ?? []) as Obj[]).slice().reverse();
  if (!items.length) return h('p', { class: 'muted' }, tr(T.noBoots));
  const max = Math.max(...items.map((b) => Number(b.boot_ms) || 0), 1);
  const avg = items.reduce((s, b) => s + (Number(b.boot_ms) || 0), 0) / items.length / 1000;
  return [
    h('p', { class: 'muted small' }, fmt(T.avgBoot, { s: avg.toFixed(1), n: items.length })),
    h(
      'div',
      { class: 'boot-chart', id: 'boot-chart' },
      items.map((b) =>
        h(
          'div',
          { class: 'boot-col', title: `${b.date} · ${(Number(b.boot_ms) / 1000).toFixed(1)} s` },
          h('span', { class: 'boot-value' }, `${(Number(b.boot_ms) / 1000).toFixed(1)}s`),
          h('div', { class: 'boot-bar', style: `height:${Math.max(4, (Number(b.boot_ms) / max) * 100).toFixed(0)}%` }),
          h('span', { class: 'boot-date muted small' }, String(b.date).slice(5, 10)),
        ),
      ),
    ),
  ];
}

function updatesView(v: Obj): Child {
  return facts([
    // The title of a package run is its whole command line: a few lines of it, all of it on hover.
    [T.lastUpdate, v.last_update && v.last_update !== 'Unknown' ? h('span', { class: 'clamp-3', title: v.last_title ? String(v.last_title) : null }, `${v.last_update}${v.last_title ? ` · ${v.last_title}` : ''}`) : tr(T.unknown)],
    [T.pending, Number(v.pending) >= 0 ? String(v.pending) : tr(T.unknown)],
  ]);
}

// Product names, the same in both languages; the distribution's own packages carry no badge.
const SOURCE_LABEL: Record<string, string> = { flatpak: 'Flatpak', snap: 'Snap' };

function softwareView(v: Obj): Child {
  const items = (v.items ?? []) as Obj[];
  if (!items.length) return h('p', { class: 'muted' }, tr(T.noSoftware));
  const date = (d: string) => (d.length === 8 ? `${d.slice(0, 4)}-${d.slice(4, 6)}-${d.slice(6)}` : d);
  return h(
    'table',
    { class: 'data-table' },
    h(
      'tbody',
      null,
      items.map((p) =>
        h(
          'tr',
          { 'data-source': String(p.source ?? 'dpkg') },
          h('td', null, String(p.name), SOURCE_LABEL[p.source] ? h('span', { class: 'badge badge-muted source-badge' }, SOURCE_LABEL[p.source]) : null),
          h('td', { class: 'muted' }, String(p.version)),
          h('td', { class: 'muted nowrap' }, date(String(p.date))),
        ),
      ),
    ),
  );
}

function timersView(v: Obj): Child {
  const tasks = (v.tasks ?? []) as Obj[];
  if (!tasks.length) return h('p', { class: 'muted' }, tr(T.noTimers));
  return h(
    'ul',
    { class: 'plain-list' },
    tasks.map((t) => h('li', null, h('strong', null, String(t.name)), ' ', h('span', { class: 'badge badge-muted' }, String(t.state)), h('div', null, h('code', { class: 'path' }, String(t.execute || t.path))))),
  );
}

function boostView(v: Obj): Child[] {
  const list = (v.candidates ?? []) as Obj[];
  return [
    h('p', { class: 'muted small' }, tr(T.boostNote)),
    list.length
      ? h('ul', { class: 'plain-list' }, list.map((c) => h('li', null, h('strong', null, String(c.name)), h('span', { class: 'muted' }, ` · ${c.mem_mb} MB · pid ${c.pid}`))))
      : h('p', { class: 'muted' }, tr(T.noBoost)),
  ];
}
