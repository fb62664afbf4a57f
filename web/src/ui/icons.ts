// Line icons on a 24 × 24 grid, drawn with the current text colour.

type Shape =
  | ['path', string]
  | ['circle', number, number, number]
  | ['rect', number, number, number, number, number];

const ICONS: Record<string, Shape[]> = {
  overview: [
    ['rect', 3, 3, 7, 9, 1.5],
    ['rect', 14, 3, 7, 5, 1.5],
    ['rect', 14, 12, 7, 9, 1.5],
    ['rect', 3, 16, 7, 5, 1.5],
  ],
  storage: [
    ['path', 'M4 6c0-1.66 3.58-3 8-3s8 1.34 8 3-3.58 3-8 3-8-1.34-8-3z'],
    ['path', 'M4 6v12c0 1.66 3.58 3 8 3s8-1.34 8-3V6'],
    ['path', 'M4 12c0 1.66 3.58 3 8 3s8-1.34 8-3'],
  ],
  monitor: [['path', 'M3 12h4l3-7 4 14 3-7h4']],
  startup: [
    ['path', 'M12 3v8'],
    ['path', 'M6.34 6.34a8 8 0 1 0 11.32 0'],
  ],
  insights: [
    ['path', 'M9 18h6'],
    ['path', 'M10 21h4'],
    ['path', 'M12 3a6 6 0 0 0-3.6 10.8c.7.55 1.1 1.3 1.1 2.2h5c0-.9.4-1.65 1.1-2.2A6 6 0 0 0 12 3z'],
  ],
  organize: [
    ['path', 'M3 7.5A2.5 2.5 0 0 1 5.5 5H9l2 2h7.5A2.5 2.5 0 0 1 21 9.5v7a2.5 2.5 0 0 1-2.5 2.5h-13A2.5 2.5 0 0 1 3 16.5z'],
    ['path', 'M8 13h8'],
  ],
  events: [
    ['path', 'M9 6h11'],
    ['path', 'M9 12h11'],
    ['path', 'M9 18h11'],
    ['circle', 4.5, 6, 1],
    ['circle', 4.5, 12, 1],
    ['circle', 4.5, 18, 1],
  ],
  privacy: [
    ['path', 'M12 3l7.5 3v5.5c0 4.6-3.1 8.4-7.5 9.5-4.4-1.1-7.5-4.9-7.5-9.5V6z'],
    ['path', 'M9 12l2 2 4-4'],
  ],
  troubleshoot: [
    ['path', 'M14.5 4.5a4.5 4.5 0 0 0-5.3 5.8L3.6 15.9a1.9 1.9 0 0 0 2.7 2.7l5.6-5.6a4.5 4.5 0 0 0 5.8-5.3l-2.6 2.6-2.5-.4-.4-2.5z'],
  ],
  history: [
    ['path', 'M3.5 12a8.5 8.5 0 1 0 2.5-6'],
    ['path', 'M3 4v4h4'],
    ['path', 'M12 8v4.5l3 1.8'],
  ],
  settings: [
    ['path', 'M4 6h9'],
    ['path', 'M17 6h3'],
    ['circle', 15, 6, 2],
    ['path', 'M4 12h3'],
    ['path', 'M11 12h9'],
    ['circle', 9, 12, 2],
    ['path', 'M4 18h11'],
    ['path', 'M19 18h1'],
    ['circle', 17, 18, 2],
  ],
  assistant: [
    ['path', 'M20.5 11.5a8 8 0 0 1-11.7 7.1L4 20l1.3-4.3A8 8 0 1 1 20.5 11.5z'],
    ['path', 'M8.5 11.5h.01M12.5 11.5h.01M16.5 11.5h.01'],
  ],
  sysinfo: [
    ['rect', 6, 6, 12, 12, 2],
    ['rect', 9.5, 9.5, 5, 5, 1],
    ['path', 'M9.5 2.5V6M14.5 2.5V6M9.5 18v3.5M14.5 18v3.5M2.5 9.5H6M2.5 14.5H6M18 9.5h3.5M18 14.5h3.5'],
  ],
  check: [['path', 'M5 12.5l4.5 4.5L19 7.5']],
  alert: [
    ['path', 'M12 4L2.8 19.5h18.4z'],
    ['path', 'M12 10v4M12 17h.01'],
  ],
  info: [
    ['circle', 12, 12, 9],
    ['path', 'M12 11v5M12 8h.01'],
  ],
  close: [['path', 'M6 6l12 12M18 6L6 18']],
  lock: [
    ['rect', 5, 10.5, 14, 10, 2],
    ['path', 'M8 10.5V7.5a4 4 0 0 1 8 0v3'],
  ],
  pulse: [['path', 'M3 12.5h3.5l2.5-5 4 10 2.5-5H21']],
  folder: [['path', 'M3 7.5A2.5 2.5 0 0 1 5.5 5H9l2 2h7.5A2.5 2.5 0 0 1 21 9.5v7a2.5 2.5 0 0 1-2.5 2.5h-13A2.5 2.5 0 0 1 3 16.5z']],
  file: [
    ['path', 'M14 3H7.5A2.5 2.5 0 0 0 5 5.5v13A2.5 2.5 0 0 0 7.5 21h9a2.5 2.5 0 0 0 2.5-2.5V8z'],
    ['path', 'M14 3v5h5'],
  ],
  send: [['path', 'M4 12l16-8-6 16-2.5-6.5z'], ['path', 'M11.5 13.5L20 4']],
  arrow: [['path', 'M5 12h14'], ['path', 'M13 6l6 6-6 6']],
  list: [
    ['path', 'M9 6h11M9 12h11M9 18h11'],
    ['path', 'M4 5.5l1 1 2-2M4 11.5l1 1 2-2M4 17.5l1 1 2-2'],
  ],
  help: [
    ['circle', 12, 12, 9],
    ['path', 'M9.5 9.5a2.5 2.5 0 0 1 4.9.7c0 1.7-2.4 2.2-2.4 3.8M12 17h.01'],
  ],
};

const SVG = 'http://www.w3.org/2000/svg';

export function icon(name: string, size = 20): SVGSVGElement {
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('width', String(size));
  svg.setAttribute('height', String(size));
  svg.setAttribute('fill', 'none');
  svg.setAttribute('stroke', 'currentColor');
  svg.setAttribute('stroke-width', '1.8');
  svg.setAttribute('stroke-linecap', 'round');
  svg.setAttribute('stroke-linejoin', 'round');
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('class', 'icon');
  for (const shape of ICONS[name] ?? ICONS.info) {
    let node: SVGElement;
    if (shape[0] === 'path') {
      node = document.createElementNS(SVG, 'path');
      node.setAttribute('d', shape[1]);
    } else if (shape[0] === 'circle') {
      node = document.createElementNS(SVG, 'circle');
      node.setAttribute('cx', String(shape[1]));
      node.setAttribute('cy', String(shape[2]));
      node.setAttribute('r', String(shape[3]));
    } else {
      node = document.createElementNS(SVG, 'rect');
      node.setAttribute('x', String(shape[1]));
      node.setAttribute('y', String(shape[2]));
      node.setAttribute('width', String(shape[3]));
      node.setAttribute('height', String(shape[4]));
      node.setAttribute('rx', String(shape[5]));
    }
    svg.appendChild(node);
  }
  return svg;
}

// The product mark: a pulse line in a rounded square.
export function logo(size = 28): SVGSVGElement {
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 32 32');
  svg.setAttribute('width', String(size));
  svg.setAttribute('height', String(size));
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('class', 'logo');
  const defs = document.createElementNS(SVG, 'defs');
  const grad = document.createElementNS(SVG, 'linearGradient');
  grad.setAttribute('id', 'tavro-logo-fill');
  grad.setAttribute('x1', '0');
  grad.setAttribute('y1', '0');
  grad.setAttribute('x2', '1');
  grad.setAttribute('y2', '1');
  for (const [offset, colour] of [
    ['0', '#38BDF8'],
    ['1', '#6366F1'],
  ]) {
    const stop = document.createElementNS(SVG, 'stop');
    stop.setAttribute('offset', offset);
    stop.setAttribute('stop-color', colour);
    grad.appendChild(stop);
  }
  defs.appendChild(grad);
  svg.appendChild(defs);
  const box = document.createElementNS(SVG, 'rect');
  box.setAttribute('width', '32');
  box.setAttribute('height', '32');
  box.setAttribute('rx', '8');
  box.setAttribute('fill', 'url(#tavro-logo-fill)');
  svg.appendChild(box);
  const line = document.createElementNS(SVG, 'path');
  line.setAttribute('d', 'M6 17h4.5l2.8-6 4.4 11 2.8-5H26');
  line.setAttribute('fill', 'none');
  line.setAttribute('stroke', '#fff');
  line.setAttribute('stroke-width', '2.4');
  line.setAttribute('stroke-linecap', 'round');
  line.setAttribute('stroke-linejoin', 'round');
  svg.appendChild(line);
  return svg;
}
