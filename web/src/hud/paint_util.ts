// Writes that leave the page alone when the value is already there: each change of text, style
// or attribute costs a repaint of its box, and most figures stay the same from one second to
// the next.

export function setText(node: Element, text: string): void {
  if (node.textContent !== text) node.textContent = text;
}

export function setAttr(node: Element, name: string, value: string): void {
  if (node.getAttribute(name) !== value) node.setAttribute(name, value);
}

// The level colour of an element: its `data-colour` and the CSS variable its styles read.
export function setColour(node: HTMLElement, variable: string, colour: string): void {
  if (node.dataset.colour === colour) return;
  node.dataset.colour = colour;
  node.style.setProperty(variable, colour);
}

export function setWidth(node: HTMLElement, width: string): void {
  if (node.style.width !== width) node.style.width = width;
}

const widths = new WeakMap<Element, number>();
window.addEventListener('resize', () => {
  for (const node of document.querySelectorAll('.usage-bar, .proc-bar')) widths.delete(node);
});

// The width in pixels of a bar's track, measured once (the window has a fixed size).
export function trackWidth(node: Element): number {
  let px = widths.get(node);
  if (px === undefined) {
    px = node.clientWidth;
    if (px > 0) widths.set(node, px);
  }
  return px;
}

// Draws a fill at a passing width: min- and max-width override its own width (the value it
// moves to) until the move ends.
export function drawFill(fill: HTMLElement, pct: number, settled: boolean): void {
  if (settled) {
    fill.style.removeProperty('min-width');
    fill.style.removeProperty('max-width');
    return;
  }
  const width = `${pct.toFixed(2)}%`;
  fill.style.minWidth = width;
  fill.style.maxWidth = width;
}
