// The HUD page against the shared table of cases (tests/fixtures/hud_view_cases.json), which
// also checks the native HUD's view model (tests/monitor/hud_view_model_test.cc): the same
// get_stats answers must give the same texts and levels in both.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { openPage } from './support/browser.mjs';
import { useBackendAndBrowser } from './support/page.mjs';

const TABLE = JSON.parse(await readFile(join(import.meta.dirname, '..', 'fixtures', 'hud_view_cases.json'), 'utf8'));

function pollOf(poll) {
  const stats = { ...TABLE.base };
  for (const [key, value] of Object.entries(poll)) if (key !== '$drop') stats[key] = value;
  for (const key of poll.$drop ?? []) delete stats[key];
  return stats;
}

// What the page shows, by the names of the table.
function summary() {
  const hex = (rgb) => '#' + rgb.match(/\d+/g).slice(0, 3).map((v) => Number(v).toString(16).padStart(2, '0').toUpperCase()).join('');
  const $ = (id) => document.getElementById(id);
  const text = (id) => $(id).textContent;
  const colour = (node) => hex(getComputedStyle(node).color);
  const width = (node) => Math.round((parseFloat(node.style.width) || 0) * 100) / 100;
  const list = $('proc-list');
  const empty = list.querySelector('.proc-empty');
  return {
    pill: text('hud-pill-text'),
    pill_colour: colour($('hud-pill')),
    pulse: $('hud-pill').dataset.level !== '2',
    cpu: text('cpu-value'),
    cpu_colour: colour($('cpu-value')),
    ring: $('cpu-arc').getAttribute('stroke-dasharray'),
    spark: $('cpu-spark-line').getAttribute('points').split(' '),
    ghz: text('cpu-clock'),
    peak: text('cpu-peak'),
    uptime: text('cpu-uptime'),
    memory: text('ram-text'),
    memory_pct: text('ram-pct'),
    memory_colour: colour($('ram-pct')),
    memory_bar: width($('ram-bar')),
    disk: text('disk-text'),
    disk_pct: text('disk-pct'),
    disk_colour: colour($('disk-pct')),
    disk_bar: width($('disk-bar')),
    up: text('net-up'),
    up_unit: text('net-up-unit'),
    down: text('net-down'),
    down_unit: text('net-down-unit'),
    procs: empty
      ? empty.textContent
      : [...list.querySelectorAll('.proc-row')].map((li) => [
          li.querySelector('.proc-name').textContent,
          li.querySelector('.proc-cpu').textContent,
          li.querySelector('.proc-mem').textContent,
          li.dataset.colour,
          width(li.querySelector('.proc-fill')),
        ]),
  };
}

describe('the HUD page and the shared table of cases', () => {
  const env = useBackendAndBrowser({ before, after });

  test('every case shows the texts and levels of the table', async () => {
    const failures = [];
    for (const c of TABLE.cases) {
      const { page, context, problems } = await openPage(env.browser, env.backend.origin, { viewport: { width: 400, height: 530 } });
      try {
        // The answers of the case in order, then none: the next call is held until the case ends.
        const queue = c.polls.map(pollOf);
        let asked = 0;
        await page.route('**/api/hud/call', async (route) => {
          const { method } = route.request().postDataJSON();
          if (method !== 'get_stats') return route.fulfill({ contentType: 'application/json', body: '{"ok":true,"value":null}' });
          asked += 1;
          if (queue.length === 0) return; // held
          await route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: true, value: queue.shift() }) });
        });
        await page.goto(`${env.backend.origin}/hud#token=${env.backend.token}`);
        // Once the page asks past the last answer, it has painted them all.
        const deadline = Date.now() + 5000 + 1500 * c.polls.length;
        while (asked <= c.polls.length) {
          if (Date.now() > deadline) throw new Error(`${c.name}: the page stopped asking`);
          await new Promise((r) => setTimeout(r, 20));
        }
        const shown = await page.evaluate(summary);
        for (const [key, want] of Object.entries(c.expect)) {
          const got = shown[key];
          const same =
            typeof want === 'number'
              ? Math.abs(got - want) < 0.005
              : key === 'procs' && Array.isArray(want)
                ? Array.isArray(got) &&
                  got.length === want.length &&
                  want.every((row, i) => row.slice(0, 4).every((v, f) => v === got[i][f]) && Math.abs(row[4] - got[i][4]) < 0.005)
                : JSON.stringify(got) === JSON.stringify(want);
          if (!same) failures.push(`${c.name}: ${key} is ${JSON.stringify(got)}, the table says ${JSON.stringify(want)}`);
        }
        assert.deepEqual(problems.errors, [], c.name);
      } finally {
        await context.close();
      }
    }
    assert.deepEqual(failures, []);
  });
});
