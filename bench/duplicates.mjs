// Tavro's duplicate search side by side with jdupes on a Downloads-like folder of 1500 files of
// 50000 bytes or more, generated here from a fixed seed. Warms the cache with one untimed run of
// each, then alternates RUNS timed runs, prints medians and the ratio Tavro / jdupes, and checks
// that both found the same groups (and the groups planted in the corpus); exits 1 if not.
//
//   node bench/duplicates.mjs [build dir, default build/release]     (RUNS=7, KEEP=1 keeps the corpus)
import { createCipheriv, createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { alternate, seededRandom, timedRun } from './support.mjs';

const build = resolve(process.argv[2] ?? 'build/release');
const TAVRO = join(build, 'bench/duplicates_tavro');
const RUNS = Number(process.env.RUNS ?? 7);
const SEED = 20240611;
const FILES = 1500; // the scan's candidate cap: every file of the corpus is a candidate
const MIN_SIZE = 50000; // the scan's size floor

const FOLDERS = [
  '', '', '', '', // the top of Downloads holds the most files
  'Invoices', 'Invoices/2023', 'Invoices/2024', 'Photos', 'Photos/Holiday 2023', 'Photos/Holiday 2023/Day 2',
  'Photos/Family', 'Software', 'Software/drivers', 'Software/drivers/old', 'Papers', 'Papers/ml',
  'Papers/ml/to read', 'Music', 'Music/Live Album/CD1', 'Music/Live Album/CD2', 'Work', 'Work/Atlas/drafts',
  'Work/Atlas/drafts/old', 'Work/Slides', 'Scans', 'Videos', 'Archive', 'Archive/2021/backup',
  'Archive/2021/backup/phone', 'Telegram Desktop', 'books', 'tmp',
];
const EXTS = [
  'pdf', 'pdf', 'jpg', 'jpg', 'jpeg', 'png', 'png', 'heic', 'webp', 'zip', 'zip', 'tar.gz', '7z', 'exe', 'msi',
  'dmg', 'deb', 'AppImage', 'docx', 'xlsx', 'pptx', 'odt', 'mp3', 'flac', 'm4a', 'mp4', 'mkv', 'mov', 'iso',
  'epub', 'csv', 'json', 'psd', 'svg', 'apk', 'bin',
];
const WORDS = [
  'invoice', 'IMG', 'Screenshot', 'setup', 'report', 'scan', 'statement', 'slides', 'thesis', 'track', 'video',
  'backup', 'driver', 'manual', 'photo', 'receipt', 'contract', 'draft', 'export', 'paper', 'Meeting notes',
];

// File plans: content id + size give the bytes; `flip` changes only the last byte.
function planCorpus(rng) {
  // Log-normal around 180 KB with a long tail, drawn again below the floor (rather than clamped,
  // which would pile files up at exactly the floor's size) and above 12 MB.
  const size = () => {
    for (;;) {
      const s = Math.round(Math.exp(Math.log(180_000) + 1.1 * rng.gauss()));
      if (s >= MIN_SIZE && s <= 12_000_000) return s;
    }
  };
  const plans = [];
  let contentId = 0;
  const planted = [];
  // ~12% of the files in groups of 2-4 copies.
  while (plans.length < FILES * 0.12) {
    const copies = rng.pick([2, 2, 2, 3, 3, 4]);
    const group = { content: contentId++, size: size(), flip: false };
    const members = [];
    for (let c = 0; c < copies; c++) members.push(plans.push({ ...group, copy: c }) - 1);
    planted.push(members);
  }
  // Same size, other content; and same content but for the last byte.
  for (let i = 0; i < 40; i++) {
    const s = size();
    plans.push({ content: contentId++, size: s, flip: false }, { content: contentId++, size: s, flip: false });
  }
  for (let i = 0; i < 15; i++) {
    const base = { content: contentId++, size: size() };
    plans.push({ ...base, flip: false }, { ...base, flip: true });
  }
  while (plans.length < FILES) plans.push({ content: contentId++, size: size(), flip: false });

  // Names and folders; a copy goes beside its original as "name (n).ext" or elsewhere by name.
  const used = new Set();
  const order = rng.shuffle([...plans.keys()]);
  const nameOf = new Map();
  for (const i of order) {
    const s = plans[i];
    const original = s.copy > 0 ? nameOf.get(plans.findIndex((o) => o.content === s.content)) : null;
    let rel;
    if (original && rng() < 0.5) {
      const dot = original.indexOf('.', original.lastIndexOf('/') + 1);
      rel = `${original.slice(0, dot)} (${s.copy})${original.slice(dot)}`;
    } else if (original) {
      rel = join(rng.pick(FOLDERS), original.slice(original.lastIndexOf('/') + 1));
    }
    while (!rel || used.has(rel)) {
      rel = join(rng.pick(FOLDERS), `${rng.pick(WORDS)}_${rng.int(1000, 99999)}.${rng.pick(EXTS)}`);
    }
    used.add(rel);
    nameOf.set(i, rel);
  }
  return { plans, planted, nameOf };
}

// AES-CTR key stream: fast, and the same bytes for the same content id on every run.
function content(plan) {
  const key = createHash('sha256').update(`tavro-bench-${SEED}`).digest().subarray(0, 16);
  const iv = Buffer.alloc(16);
  iv.writeUInt32BE(plan.content, 0);
  const bytes = createCipheriv('aes-128-ctr', key, iv).update(Buffer.alloc(plan.size));
  if (plan.flip) bytes[bytes.length - 1] ^= 0xff;
  return bytes;
}

// Groups as one comparable text: paths sorted within a group, groups sorted.
function canonical(groups) {
  return groups.map((g) => [...g].sort().join('\n')).sort().join('\n\n');
}
function parseGroups(text, root) {
  const groups = [];
  let current = [];
  for (const line of text.split('\n')) {
    if (line === '') {
      if (current.length) groups.push(current);
      current = [];
    } else {
      current.push(resolve(root, line));
    }
  }
  if (current.length) groups.push(current);
  return groups;
}

const root = mkdtempSync(join(tmpdir(), 'tavro-bench-dupes-'));
try {
  const { plans, planted, nameOf } = planCorpus(seededRandom(SEED));
  let bytes = 0;
  for (const [i, plan] of plans.entries()) {
    const path = join(root, nameOf.get(i));
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, content(plan));
    bytes += plan.size;
  }
  const inGroups = planted.reduce((n, g) => n + g.length, 0);
  console.log(`corpus: ${plans.length} files, ${(bytes / 1048576).toFixed(0)} MB, ${planted.length} planted groups with ${inGroups} files (${root})`);

  const { medians, last } = alternate(
    {
      tavro: () => timedRun(TAVRO, [root]),
      jdupes: () => timedRun('jdupes', ['-r', root]),
    },
    RUNS,
  );
  const tavro = canonical(parseGroups(last.tavro.stdout, root));
  const peer = canonical(parseGroups(last.jdupes.stdout, root));
  const expected = canonical(planted.map((g) => g.map((i) => join(root, nameOf.get(i)))));
  const found = parseGroups(last.tavro.stdout, root);

  console.log(`tavro   ${medians.tavro.toFixed(1)} ms   (median of ${RUNS}; ${last.tavro.stderr.trim()}, ${found.length} groups)`);
  console.log(`jdupes  ${medians.jdupes.toFixed(1)} ms   (median of ${RUNS}; ${parseGroups(last.jdupes.stdout, root).length} groups)`);
  console.log(`ratio tavro/jdupes ${(medians.tavro / medians.jdupes).toFixed(2)}   (target: at most 1.00)`);
  const same = tavro === peer;
  const asPlanted = tavro === expected;
  console.log(`same groups: ${same ? 'yes' : 'no'}`);
  console.log(`groups as planted: ${asPlanted ? 'yes' : 'no'}`);
  process.exitCode = same && asPlanted ? 0 : 1;
} finally {
  if (process.env.KEEP !== '1') rmSync(root, { recursive: true, force: true });
}
