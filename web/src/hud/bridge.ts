import { connect, facade, type Facade } from '../bridge/connect';

// The HUD's own facade: the "tavro_hud" channel in the desktop window, /api/hud/call in
// browser mode. The HUD takes its two pushes from the window only, so it reads no stream.

declare global {
  interface Window {
    MonitorHudAPI: Facade;
  }
}

let denied = false;
const deniedListeners = new Set<() => void>();

const transport = connect(
  { channel: 'tavro_hud', callPath: '/api/hud/call', eventsPath: null },
  {
    onPush() {},
    onStatus() {},
    onDenied() {
      denied = true;
      for (const listener of deniedListeners) listener();
    },
  },
);

export const MonitorHudAPI = facade(transport);
window.MonitorHudAPI = MonitorHudAPI;

export const hudBridge = {
  kind: transport.kind,
  start(): void {
    transport.start();
  },
  onDenied(listener: () => void): void {
    deniedListeners.add(listener);
    if (denied) listener();
  },
};
