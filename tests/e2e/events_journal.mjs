// Journal files for the browser tests, made from the export text in tests/fixtures/journal with
// systemd-journal-remote, times relative to now (see tests/diagnostics/journal_fixture.h for the
// two conveniences of the text: "@-N" times and NAME~= fields with escapes).
import { execFile } from 'node:child_process';
import { mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);
export const FIXTURES = join(dirname(fileURLToPath(import.meta.url)), '..', 'fixtures', 'journal');
const REMOTE = '/lib/systemd/systemd-journal-remote';

function unescape(text) {
  const out = [];
  for (let i = 0; i < text.length; i++) {
    if (text[i] !== '\\' || i + 1 >= text.length) {
      out.push(Buffer.from(text[i]));
      continue;
    }
    const c = text[++i];
    if (c === 'x') {
      out.push(Buffer.from([parseInt(text.slice(i + 1, i + 3), 16)]));
      i += 2;
    } else out.push(Buffer.from({ n: '\n', r: '\r', t: '\t' }[c] ?? c));
  }
  return Buffer.concat(out);
}

function binaryField(name, value) {
  const size = Buffer.alloc(8);
  size.writeBigUInt64LE(BigInt(value.length));
  return Buffer.concat([Buffer.from(`${name}\n`), size, value, Buffer.from('\n')]);
}

export function resolveExport(text, nowUs) {
  const entries = [];
  for (const block of text.split(/\n\s*\n/)) {
    const lines = block.split('\n').filter((l) => l && !l.startsWith('#'));
    if (lines.length === 0) continue;
    let time = 0n;
    let boot = false;
    let mono = false;
    const parts = [];
    for (const line of lines) {
      const eq = line.indexOf('=');
      const name = line.slice(0, eq);
      const value = line.slice(eq + 1);
      if (name === '__REALTIME_TIMESTAMP') {
        time = value.startsWith('@') ? nowUs + BigInt(value.slice(1)) * 1_000_000n : BigInt(value);
        parts.push(Buffer.from(`__REALTIME_TIMESTAMP=${time}\n`));
      } else if (name.endsWith('~')) {
        parts.push(binaryField(name.slice(0, -1), unescape(value)));
      } else {
        boot ||= name === '_BOOT_ID';
        mono ||= name === '__MONOTONIC_TIMESTAMP';
        parts.push(Buffer.from(`${line}\n`));
      }
    }
    if (!boot) parts.push(Buffer.from('_BOOT_ID=00000000000000000000000000000b01\n'));
    // The wall time itself, so that entries of one boot keep their order across files.
    if (!mono) parts.push(Buffer.from(`__MONOTONIC_TIMESTAMP=${time}\n`));
    entries.push({ time, body: Buffer.concat([...parts, Buffer.from('\n')]) });
  }
  entries.sort((a, b) => (a.time < b.time ? -1 : a.time > b.time ? 1 : 0));
  return Buffer.concat(entries.map((e) => e.body));
}

// Writes folder/<fixture name>.journal for each fixture named, at the current time.
export async function journalFolder(folder, names) {
  await mkdir(folder, { recursive: true });
  const nowUs = BigInt(Date.now()) * 1000n;
  for (const name of names) {
    const input = join(folder, `${name}.export`);
    await writeFile(input, resolveExport(await readFile(join(FIXTURES, `${name}.export`), 'utf8'), nowUs));
    await run(REMOTE, ['-o', join(folder, `${name}.journal`), input]);
    await rm(input);
  }
  return folder;
}
