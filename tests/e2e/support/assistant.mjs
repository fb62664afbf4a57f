// What the assistant tests need around the backend: a loopback stand-in for the local model
// server, a home folder with a few documents, and default-handler programs that only record
// what they were asked to open.
import { chmod, mkdir, readFile, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { join } from 'node:path';

export const MODEL = 'qwen2.5:3b';

// The documents of the prepared home, relative to it. One name carries markup, so that a
// search result list shows whether file names can inject anything into the page.
export const HOSTILE_NAME = 'report-<img src=x onerror="window.__pwned=1">.txt';
export const DOCUMENTS = {
  'Documents/budget-2026.xlsx': 'month,amount\njan,100\n',
  'Documents/budget-notes.txt': 'keep the receipts\n',
  'Desktop/resume.pdf': '%PDF-1.4\n',
  [`Documents/${HOSTILE_NAME}`]: 'quarterly report\n',
};

// The text between the last "User: " and the final "Assistant:" of a prompt: the question.
export function questionOf(prompt) {
  const at = prompt.lastIndexOf('\nUser: ');
  const end = prompt.lastIndexOf('\nAssistant:');
  if (at < 0 || end < at) return '';
  return prompt.slice(at + '\nUser: '.length, end);
}

// GET /api/tags and POST /api/generate on 127.0.0.1, answering every question with
// answerFor(question, body), which may return a promise. Records the bodies it was sent.
export async function startModelServer(answerFor = (q) => `Loopback model heard: ${q}`) {
  const requests = [];
  const server = createServer((req, res) => {
    let raw = '';
    req.setEncoding('utf8');
    req.on('data', (chunk) => {
      raw += chunk;
    });
    req.on('end', () => {
      const send = (status, value) => {
        res.writeHead(status, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify(value));
      };
      if (req.method === 'GET' && req.url === '/api/tags') return send(200, { models: [{ name: MODEL }] });
      if (req.method === 'POST' && req.url === '/api/generate') {
        let body;
        try {
          body = JSON.parse(raw);
        } catch {
          return send(400, { error: 'not JSON' });
        }
        requests.push(body);
        const question = questionOf(String(body.prompt ?? ''));
        return Promise.resolve(answerFor(question, body)).then((response) => send(200, { model: MODEL, response, done: true }));
      }
      send(404, { error: 'not found' });
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port,
    address: `127.0.0.1:${server.address().port}`,
    requests,
    questions: () => requests.map((b) => questionOf(String(b.prompt ?? ''))),
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}

// A port that nothing listens on (taken and given back at once).
export async function closedPort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Fills the home and puts recording "xdg-open" and "gio" first on PATH; returns the
// environment for the backend and the file the openers write to.
export async function documentsHome(dirs) {
  for (const [rel, text] of Object.entries(DOCUMENTS)) {
    const path = join(dirs.home, rel);
    await mkdir(join(path, '..'), { recursive: true });
    await writeFile(path, text);
  }
  const bin = join(dirs.home, '..', 'fake-bin');
  const log = join(dirs.home, '..', 'opened.log');
  await mkdir(bin, { recursive: true });
  for (const name of ['xdg-open', 'gio']) {
    const script = join(bin, name);
    await writeFile(script, `#!/bin/sh\nprintf '%s %s\\n' "${name}" "$*" >> '${log}'\n`);
    await chmod(script, 0o755);
  }
  return { PATH: `${bin}:${process.env.PATH ?? '/usr/bin:/bin'}` };
}

export async function openedLog(dirs) {
  try {
    return await readFile(join(dirs.home, '..', 'opened.log'), 'utf8');
  } catch {
    return '';
  }
}
