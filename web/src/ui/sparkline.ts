// A small line chart of recent values with the area under it, drawn from the numbers; its
// colours come from the stylesheet so that it follows the theme.

const SVG = 'http://www.w3.org/2000/svg';

export interface SparkOptions {
  width?: number;
  height?: number;
  // The value at the top edge; the values' own highest when absent.
  max?: number;
  label?: string;
}

export function sparklinePoints(values: readonly number[], width: number, height: number, max: number): [number, number][] {
  const top = Math.max(max, 1);
  const clean = values.map((v) => (Number.isFinite(v) ? Math.max(0, Math.min(top, v)) : 0));
  // One value is drawn as a level line across the whole width.
  const series = clean.length === 1 ? [clean[0], clean[0]] : clean;
  const last = series.length - 1;
  const inner = height - 2;
  return series.map((v, i) => [last > 0 ? (i / last) * width : 0, 1 + inner - (v / top) * inner]);
}

export function sparkline(values: readonly number[], options: SparkOptions = {}): SVGSVGElement {
  const width = options.width ?? 240;
  const height = options.height ?? 44;
  const max = options.max ?? Math.max(1, ...values);
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
  svg.setAttribute('preserveAspectRatio', 'none');
  svg.setAttribute('class', 'sparkline');
  svg.setAttribute('data-count', String(values.length));
  if (options.label) {
    svg.setAttribute('role', 'img');
    svg.setAttribute('aria-label', options.label);
  } else svg.setAttribute('aria-hidden', 'true');

  for (const y of [0.5, height / 2, height - 0.5]) {
    const grid = document.createElementNS(SVG, 'line');
    grid.setAttribute('x1', '0');
    grid.setAttribute('x2', String(width));
    grid.setAttribute('y1', y.toFixed(1));
    grid.setAttribute('y2', y.toFixed(1));
    grid.setAttribute('class', 'sparkline-grid');
    svg.appendChild(grid);
  }
  if (values.length === 0) return svg;

  const points = sparklinePoints(values, width, height, max).map(([x, y]) => `${x.toFixed(1)},${y.toFixed(1)}`);
  const area = document.createElementNS(SVG, 'polygon');
  area.setAttribute('points', [...points, `${width},${height}`, `0,${height}`].join(' '));
  area.setAttribute('class', 'sparkline-area');
  const line = document.createElementNS(SVG, 'polyline');
  line.setAttribute('points', points.join(' '));
  line.setAttribute('class', 'sparkline-line');
  svg.append(area, line);
  return svg;
}
