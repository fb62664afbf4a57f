// The Events page's get_events side by side with `journalctl --file=… -o json -n 200000` on one
// journal file of 200000 entries, written here from a fixed seed with systemd-journal-remote:
// a week of a desktop's journal, mostly information with some warnings and errors from a dozen
// sources, a few long messages, texts that repeat. Warms the cache with one untimed run of each, then alternates
// RUNS timed runs (whole processes, start-up included; journalctl's output goes to /dev/null as
// the shell's redirection would send it), prints medians and the ratio Tavro / journalctl, and
// checks Tavro's answer: 100 events newest first, all warnings or worse, counted by level.
//
//   node bench/events.mjs [build dir, default build/release]     (RUNS=7, KEEP=1 keeps the file)
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, openSync, closeSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { alternate, seededRandom, timedRun } from './support.mjs';

const build = resolve(process.argv[2] ?? 'build/release');
const TAVRO = join(build, 'bench/events_tavro');
const RUNS = Number(process.env.RUNS ?? 7);
const SEED = 20261221;
const ENTRIES = 200_000;
const SOURCES = ['kernel', 'systemd', 'NetworkManager', 'pipewire', 'gnome-shell', 'Xorg', 'dbus-daemon', 'snapd', 'apt', 'cron', 'sshd', 'udisksd'];
// Messages repeat as a real journal's do (a journal file holds each distinct text once).
const TEXTS = ['Started session', 'Connection lost', 'Device added', 'Operation timed out', 'Reloading', 'Permission denied', 'Link is up', 'Buffer underrun', 'Job finished'];
// Priorities as a desktop's journal has them: mostly 6, a little 4, less 3, rarely 0-2.
const PRIORITIES = [[0.002, 2], [0.02, 3], [0.08, 4], [0.15, 5], [0.97, 6], [1, 7]];

function priority(rng) {
  const r = rng();
  return PRIORITIES.find(([p]) => r < p)[1];
}

function exportText(rng, nowUs) {
  const span = 7 * 24 * 3600 * 1_000_000 - 60_000_000;
  const step = Math.floor(span / ENTRIES);
  const parts = [];
  for (let i = 0; i < ENTRIES; i++) {
    const t = nowUs - span + i * step;
    const long = rng() < 0.01 ? ' ' + 'detail '.repeat(rng.int(50, 200)) : '';
    parts.push(
      `__REALTIME_TIMESTAMP=${t}\n__MONOTONIC_TIMESTAMP=${t}\n_BOOT_ID=0000000000000000000000000000be01\n` +
        `PRIORITY=${priority(rng)}\nSYSLOG_IDENTIFIER=${rng.pick(SOURCES)}\n_UID=${rng() < 0.3 ? 1000 : 0}\n` +
        `MESSAGE=${rng.pick(TEXTS)} (${rng.int(1, 400)})${long}\n\n`,
    );
  }
  return parts.join('');
}

const dir = mkdtempSync(join(tmpdir(), 'tavro-bench-events-'));
try {
  const file = join(dir, 'bench.journal');
  writeFileSync(join(dir, 'bench.export'), exportText(seededRandom(SEED), Date.now() * 1000));
  execFileSync('/lib/systemd/systemd-journal-remote', ['-o', file, join(dir, 'bench.export')], { stdio: ['ignore', 'ignore', 'inherit'] });
  rmSync(join(dir, 'bench.export'));
  const count = spawnSync('journalctl', [`--file=${file}`, '-q', '-o', 'cat', '-n', String(ENTRIES + 1)], { maxBuffer: 512 << 20 });
  const lines = count.stdout.toString().split('\n').filter(Boolean).length;
  console.log(`journal: ${lines} entries (${file})`);

  const devNull = openSync('/dev/null', 'w');
  const journalctl = () => {
    const start = process.hrtime.bigint();
    const r = spawnSync('journalctl', [`--file=${file}`, '-o', 'json', '-n', String(ENTRIES)], { stdio: ['ignore', devNull, 'ignore'] });
    if (r.status !== 0) throw new Error(`journalctl exited with ${r.status}`);
    return { ms: Number(process.hrtime.bigint() - start) / 1e6 };
  };
  const { medians, last } = alternate({ tavro: () => timedRun(TAVRO, ['192', file]), journalctl }, RUNS);
  closeSync(devNull);

  const answer = JSON.parse(last.tavro.stdout);
  const ratio = medians.tavro / medians.journalctl;
  console.log(`tavro get_events     ${medians.tavro.toFixed(1)} ms   (median of ${RUNS}; ${answer.events.length} events)`);
  console.log(`journalctl -o json   ${medians.journalctl.toFixed(1)} ms   (median of ${RUNS}; -n ${ENTRIES} to /dev/null)`);
  console.log(`ratio tavro/journalctl ${ratio.toFixed(3)}   (target: at most 0.5)`);
  const newestFirst = answer.events.every((e, i, xs) => i === 0 || xs[i - 1].timestamp >= e.timestamp);
  const levels = answer.events.every((e) => e.level >= 1 && e.level <= 3);
  const summed = answer.summary.critical + answer.summary.errors + answer.summary.warnings === answer.events.length;
  const ok = lines === ENTRIES && answer.events.length === 100 && newestFirst && levels && summed;
  console.log(`answer: 100 events, newest first, warnings or worse, counted by level: ${ok ? 'yes' : 'no'}`);
  process.exitCode = ok && ratio <= 0.5 ? 0 : 1;
} finally {
  if (process.env.KEEP !== '1') rmSync(dir, { recursive: true, force: true });
}
