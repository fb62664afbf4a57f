// The tray's "Quick Chat" in the desktop program under Xvfb: the main window, hidden by its close
// button, comes back on the assistant page. The tray item is run through a test hook, since Xvfb has no
// tray host to click.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { makeUserDirs, startTavro, startXvfb, tellInstance, waitForMapState } from './support/desktop.mjs';

let x;
before(async () => {
  x = await startXvfb();
});
after(async () => x?.stop());

describe('desktop quick chat', () => {
  test('"Quick Chat" brings the hidden main window back on the assistant page', async () => {
    const dirs = await makeUserDirs();
    const tavro = startTavro({ dirs, display: x.display });
    try {
      await tavro.waitFor('test-hook: main page painted');
      await tellInstance(dirs, 'close');
      await tavro.waitFor('test-hook: main window hidden, the launcher stays');
      await waitForMapState(x.display, 'Tavro', 'IsUnMapped');

      await tellInstance(dirs, 'tray Quick Chat');
      await tavro.waitFor('test-hook: page assistant, main window visible');
      await waitForMapState(x.display, 'Tavro', 'IsViewable');
      assert.doesNotMatch(tavro.stdout(), /page not assistant/);
    } finally {
      await tavro.stop();
      await dirs.remove();
    }
  });
});
