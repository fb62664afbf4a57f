import './hud.css';

// The HUD window's page. The native side tells it when the window is shown and when it
// closes; the live figures that will be polled between those two calls come later.

declare global {
  interface Window {
    _hudPollStart(): void;
    _hudPollStop(): void;
  }
}

const state = document.getElementById('hud-state');

window._hudPollStart = () => {
  if (state) state.textContent = 'Shown';
  document.body.dataset.polling = 'true';
};

window._hudPollStop = () => {
  if (state) state.textContent = 'Paused';
  delete document.body.dataset.polling;
};
