// Home folders with something for a scan to find.
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';

export const LOOSE_EXTENSIONS = [
  'pdf', 'docx', 'xlsx', 'pptx', 'txt', 'csv', 'png', 'jpg',
  'gif', 'mp3', 'mp4', 'zip', 'iso', 'json', 'svg', 'epub',
];
export const DUPLICATE_NAMES = ['setup.bin', 'setup (1).bin', 'setup (2).bin'];
export const MB = 1024 * 1024;
// More than five personal start-up programs: an issue of its own, whatever the machine adds.
export const PERSONAL_STARTUP = ['Spotify', 'Discord', 'Steam', 'Dropbox', 'Zoom', 'Slack'];

// Downloads with three identical 1 MB files and 16 small loose files of different types, a
// pip cache with two files, six personal start-up entries and an IT-managed one, and a temp
// folder of the home's own, so that the machine's /tmp does not leak into the figures.
export async function messyHome(dirs) {
  const downloads = join(dirs.home, 'Downloads');
  await mkdir(downloads, { recursive: true });
  const block = Buffer.alloc(MB, 0x5a);
  for (const name of DUPLICATE_NAMES) await writeFile(join(downloads, name), block);
  for (const [i, ext] of LOOSE_EXTENSIONS.entries()) {
    await writeFile(join(downloads, `file-${i + 1}.${ext}`), `loose file ${i + 1}\n`);
  }

  const pip = join(dirs.xdgCache, 'pip', 'http');
  await mkdir(pip, { recursive: true });
  await writeFile(join(pip, 'wheel-a'), Buffer.alloc(300 * 1024, 1));
  await writeFile(join(pip, 'wheel-b'), Buffer.alloc(200 * 1024, 2));

  const autostart = join(dirs.xdgConfig, 'autostart');
  await mkdir(autostart, { recursive: true });
  for (const name of PERSONAL_STARTUP) {
    const id = name.toLowerCase();
    await writeFile(join(autostart, `${id}.desktop`), `[Desktop Entry]\nType=Application\nName=${name}\nExec=${id} --minimized\n`);
  }
  await writeFile(join(autostart, 'teams.desktop'), '[Desktop Entry]\nType=Application\nName=Microsoft Teams\nExec=teams --background\n');

  const tmp = join(dirs.home, 'tmp');
  await mkdir(tmp, { recursive: true });
  return { TMPDIR: tmp, TEMP: tmp };
}
