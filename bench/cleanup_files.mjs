// cleanup_files of the running program (both calls: the question, then the token) over a tree
// of 100000 small files, side by side with `rm -rf` of an identical copy. Each timed run gets
// fresh copies (made untimed with cp -a); the order alternates; medians and the ratio are
// printed. The target is 1.5 or less.
//
//   TAVRO_BIN=build/release/src/app/tavro node bench/cleanup_files.mjs      (RUNS=5)
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startBackend } from '../tests/e2e/support/backend.mjs';
import { median } from './support.mjs';
import { FILES, makeTree } from './storage_tree.mjs';

const RUNS = Number(process.env.RUNS ?? 5);
const backend = await startBackend();
try {
  const base = join(backend.dirs.xdgCache, 'bench');
  const template = join(base, 'template');
  mkdirSync(template, { recursive: true });
  makeTree(template);
  console.log(`tree: ${FILES} files (${template})`);
  const copy = (name) => {
    const to = join(base, name);
    execFileSync('cp', ['-a', template, to]);
    spawnSync('sync');
    return to;
  };
  const tavro = async (path) => {
    const start = process.hrtime.bigint();
    const ask = await backend.call('cleanup_files', [path]);
    const done = await backend.call('cleanup_files', [path], ask.token);
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    if (done.results?.[0]?.status !== 'deleted' || existsSync(path)) throw new Error(`cleanup left ${path}: ${JSON.stringify(done.results)}`);
    return ms;
  };
  const rm = (path) => {
    const start = process.hrtime.bigint();
    const r = spawnSync('rm', ['-rf', path]);
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    if (r.status !== 0 || existsSync(path)) throw new Error('rm -rf failed');
    return ms;
  };
  const times = { tavro: [], rm: [] };
  await tavro(copy('warm-a'));
  rm(copy('warm-b'));
  for (let i = 0; i < RUNS; i++) {
    const a = copy(`a${i}`);
    const b = copy(`b${i}`);
    if (i % 2) {
      times.rm.push(rm(b));
      times.tavro.push(await tavro(a));
    } else {
      times.tavro.push(await tavro(a));
      times.rm.push(rm(b));
    }
  }
  const t = median(times.tavro);
  const r = median(times.rm);
  console.log(`cleanup_files: ${t.toFixed(0)} ms   rm -rf: ${r.toFixed(0)} ms   ratio ${(t / r).toFixed(2)} (target <= 1.5)`);
} finally {
  await backend.stop();
}
