// The organizer's category moves side by side with `mv -n -t FOLDER …`: 10000 small files of
// twelve kinds lying in one folder are sorted into their category folders, by Tavro (one move
// batch per category, with its journal, log and index file) and by one `mv -n` per category
// folder after one `mkdir -p` of them all. Each timed run gets a fresh copy of the folder from a
// fixed seed; the runs alternate which side goes first. Prints medians and the ratio Tavro / mv
// (target at most 2), and checks that both sides leave the same tree; exits 1 if they differ.
//
//   node bench/organize.mjs [build dir, default build/release]     (RUNS=5)
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { median, seededRandom, timedRun } from './support.mjs';

const build = resolve(process.argv[2] ?? 'build/release');
const TAVRO = join(build, 'bench/organize_tavro');
const RUNS = Number(process.env.RUNS ?? 5);
const SEED = 20261221;
const FILES = 10_000;
const KINDS = [
  ['pdf', 'Documents'], ['docx', 'Documents'], ['txt', 'Documents'], ['xlsx', 'Spreadsheets'],
  ['pptx', 'Presentations'], ['jpg', 'Images'], ['png', 'Images'], ['mp4', 'Videos'], ['mp3', 'Audio'],
  ['zip', 'Archives'], ['exe', 'Installers'], ['py', 'Code'], ['json', 'Data'], ['ttf', 'Fonts'],
  ['psd', 'Design'], ['bin', 'Other'],
];
const WORDS = ['report', 'photo', 'invoice', 'setup', 'notes', 'track', 'draft', 'scan', '資料', 'copy'];

function makeFolder(root, rng) {
  const folder = join(root, 'Downloads');
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder);
  const byCategory = new Map();
  for (let i = 0; i < FILES; i++) {
    const [ext, category] = rng.pick(KINDS);
    const name = `${rng.pick(WORDS)} ${i}.${ext}`;
    writeFileSync(join(folder, name), `file ${i}\n`);
    if (!byCategory.has(category)) byCategory.set(category, []);
    byCategory.get(category).push(join(folder, name));
  }
  return { folder, byCategory };
}

function listing(folder) {
  return readdirSync(folder, { recursive: true }).filter((p) => !String(p).endsWith('organize-README.md')).sort();
}

const root = mkdtempSync(join(tmpdir(), 'tavro-bench-organize-'));
const sides = {
  tavro() {
    const { folder } = makeFolder(root, seededRandom(SEED));
    const logs = join(root, 'logs');
    rmSync(logs, { recursive: true, force: true });
    const r = timedRun(TAVRO, [folder, logs]);
    if (Number(r.stdout) !== FILES) throw new Error(`tavro moved ${r.stdout.trim()} of ${FILES}`);
    return { ms: r.ms, tree: listing(folder) };
  },
  mv() {
    const { folder, byCategory } = makeFolder(root, seededRandom(SEED));
    const targets = [...byCategory.keys()].map((c) => join(folder, c));
    let ms = timedRun('mkdir', ['-p', ...targets]).ms;
    for (const [category, paths] of byCategory) ms += timedRun('mv', ['-n', '-t', join(folder, category), ...paths]).ms;
    return { ms, tree: listing(folder) };
  },
};

try {
  const times = { tavro: [], mv: [] };
  const last = {};
  for (const name of Object.keys(sides)) last[name] = sides[name](); // untimed: warms the cache
  for (let i = 0; i < RUNS; i++) {
    for (const name of i % 2 ? ['mv', 'tavro'] : ['tavro', 'mv']) {
      const r = sides[name]();
      times[name].push(r.ms);
      last[name] = r;
    }
  }
  const tavro = median(times.tavro);
  const mv = median(times.mv);
  console.log(`folder: ${FILES} files of ${KINDS.length} kinds into their category folders (${root})`);
  console.log(`tavro apply_organize (journal and log included): median ${tavro.toFixed(1)} ms`);
  console.log(`mv -n -t FOLDER (one per category): median ${mv.toFixed(1)} ms`);
  console.log(`ratio tavro / mv: ${(tavro / mv).toFixed(2)} (target at most 2)`);
  const same = JSON.stringify(last.tavro.tree) === JSON.stringify(last.mv.tree);
  console.log(same ? 'both sides leave the same tree' : 'the trees differ');
  process.exitCode = same ? 0 : 1;
} finally {
  rmSync(root, { recursive: true, force: true });
}
