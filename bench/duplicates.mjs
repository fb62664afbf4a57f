// `tavro-cli dupes` side by side with `jdupes -r -q` on two corpora generated here from fixed
// seeds: a Downloads-like folder of 1500 files of 50000 bytes or more, and a camera-like folder
// where many files share a size and their first 64 KB but differ later, with some copies. For
// each corpus: one untimed run of each to warm the cache, then RUNS timed runs of the whole
// processes, alternating, on all processors and again pinned to two (taskset -c 0,1); medians,
// the ratios Tavro / jdupes, and the search's time inside the process (duplicates_tavro).
// Checks that both find the same groups (and, on the first corpus, the planted ones); exits 1 if
// not, or when a ratio misses its target (0.5 on all processors, 1.0 pinned).
//
//   node bench/duplicates.mjs [build dir, default build/release]     (RUNS=7, KEEP=1 keeps the corpora)
import { spawnSync } from 'node:child_process';
import { createCipheriv, createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { alternate, inProcess, ratio, seededRandom, timedRun } from './support.mjs';

const build = resolve(process.argv[2] ?? 'build/release');
const CLI = join(build, 'src/cli/tavro-cli');
const IN_PROCESS = join(build, 'bench/duplicates_tavro');
const TARGET_ALL = 0.5;
const TARGET_PINNED = 1.0;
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
function stream(id, size) {
  const key = createHash('sha256').update(`tavro-bench-${SEED}`).digest().subarray(0, 16);
  const iv = Buffer.alloc(16);
  iv.writeUInt32BE(id, 0);
  return createCipheriv('aes-128-ctr', key, iv).update(Buffer.alloc(size));
}
function content(plan) {
  const bytes = stream(plan.content, plan.size);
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

// The camera: three picture sizes, 160 shots each sharing the size's first 64 KB (header,
// preview) and differing after it, and 40 of them copied once more into another folder.
function writeCameraCorpus(root, rng) {
  const SIZES = [1_200_000, 1_650_000, 2_400_000];
  const SHARED = 64 * 1024;
  const groups = [];
  let id = 1_000_000;
  for (const [s, size] of SIZES.entries()) {
    const header = stream(900_000 + s, SHARED);
    for (let i = 0; i < 160; i++) {
      const bytes = stream(id++, size);
      header.copy(bytes, 0);
      const path = join(root, `DCIM/${100 + s}CAMERA/IMG_${String(s * 1000 + i).padStart(4, '0')}.JPG`);
      mkdirSync(dirname(path), { recursive: true });
      writeFileSync(path, bytes);
      if (rng() < 40 / 480) {
        const copy = join(root, `Backup/${s}/IMG_${s * 1000 + i} (copy).JPG`);
        mkdirSync(dirname(copy), { recursive: true });
        writeFileSync(copy, bytes);
        groups.push([path, copy]);
      }
    }
  }
  return groups;
}

// Alternating timed runs of both sides, on all processors and pinned; prints the figures and
// returns whether the groups agree and the ratios meet their targets.
function compare(label, root, expected) {
  let ok = true;
  const inside = inProcess(IN_PROCESS, [root]);
  for (const pin of [undefined, '0,1']) {
    const { medians, last } = alternate(
      {
        tavro: () => timedRun(CLI, ['dupes', root], pin),
        jdupes: () => timedRun('jdupes', ['-r', '-q', root], pin),
      },
      RUNS,
    );
    const tavro = canonical(parseGroups(last.tavro.stdout, root));
    const peer = canonical(parseGroups(last.jdupes.stdout, root));
    const target = pin ? TARGET_PINNED : TARGET_ALL;
    const r = medians.tavro / medians.jdupes;
    const where = pin ? `pinned to ${pin}` : 'all processors';
    console.log(`${label}, ${where}: tavro-cli dupes ${medians.tavro.toFixed(1)} ms, jdupes -r -q ${medians.jdupes.toFixed(1)} ms (medians of ${RUNS}), ${parseGroups(last.tavro.stdout, root).length} groups`);
    console.log(`  ratio tavro/jdupes ${ratio(medians.tavro, medians.jdupes)}   (target: at most ${target.toFixed(2)})`);
    const same = tavro === peer;
    console.log(`  same groups: ${same ? 'yes' : 'no'}`);
    ok &&= same && r <= target;
    if (expected) {
      const asPlanted = tavro === canonical(expected);
      console.log(`  groups as planted: ${asPlanted ? 'yes' : 'no'}`);
      ok &&= asPlanted;
    }
  }
  console.log(`  in the process: walk ${inside.walk.toFixed(1)} ms, grouping ${inside.group.toFixed(1)} ms, total ${inside.total.toFixed(1)} ms (duplicates_tavro, medians)`);
  return ok;
}

const root = mkdtempSync(join(tmpdir(), 'tavro-bench-dupes-'));
const camera = mkdtempSync(join(tmpdir(), 'tavro-bench-camera-'));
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
  const cameraGroups = writeCameraCorpus(camera, seededRandom(SEED + 1));
  console.log(`camera corpus: 480 shots of three sizes sharing their first 64 KB, ${cameraGroups.length} copied (${camera})`);
  // The files just written are still being written back to the disk; a folder of downloads is
  // long settled. Timing begins once the writes have reached the disk (the cache stays warm).
  spawnSync('sync', [], { stdio: 'ignore' });

  const okMain = compare('corpus', root, planted.map((g) => g.map((i) => join(root, nameOf.get(i)))));
  const okCamera = compare('camera corpus', camera, cameraGroups);
  process.exitCode = okMain && okCamera ? 0 : 1;
} finally {
  if (process.env.KEEP !== '1') {
    rmSync(root, { recursive: true, force: true });
    rmSync(camera, { recursive: true, force: true });
  }
}
