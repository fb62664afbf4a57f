// Builds the main page and the HUD page into $TAVRO_PAGE_OUT (default web/dist) as two
// self-contained files, index.html and hud.html, and refuses to finish if either would
// fetch anything.
import { build } from 'vite';
import { copyFile, mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = dirname(fileURLToPath(import.meta.url));
const out = resolve(process.env.TAVRO_PAGE_OUT || join(web, 'dist'));
const PAGES = ['index.html', 'hud.html'];

// Anything that would make the browser load another resource.
const EXTERNAL = [
  /<script\b[^>]*\ssrc=/i,
  /<link\b[^>]*\shref="(?!data:)/i,
  /<img\b[^>]*\ssrc="(?!data:)/i,
  /@import\b/i,
  /url\(\s*(?!['"]?(?:data:|#))/i,
];

async function buildPage(page) {
  const dir = await mkdtemp(join(tmpdir(), 'tavro-page-'));
  try {
    await build({
      configFile: join(web, 'vite.config.ts'),
      build: { outDir: dir, emptyOutDir: true, rollupOptions: { input: join(web, page) } },
    });
    const html = await readFile(join(dir, page), 'utf8');
    for (const pattern of EXTERNAL) {
      const m = html.match(pattern);
      if (m) throw new Error(`${page} is not self-contained: found ${JSON.stringify(html.slice(m.index, m.index + 80))}`);
    }
    await copyFile(join(dir, page), join(out, page));
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

await mkdir(out, { recursive: true });
for (const page of PAGES) await buildPage(page);
