import type { PushEvent } from './types';

// Splits a Server-Sent Events stream into push events. Chunks may end anywhere, even inside
// a line; comment lines (":" keep-alives) and fields other than "data" are skipped.
export class SseParser {
  private buffer = '';
  private data: string[] = [];

  constructor(private readonly onEvent: (event: PushEvent) => void) {}

  feed(chunk: string): void {
    this.buffer += chunk;
    let end: number;
    while ((end = this.buffer.search(/\r\n|\r|\n/)) >= 0) {
      const line = this.buffer.slice(0, end);
      const newline = this.buffer.startsWith('\r\n', end) ? 2 : 1;
      // A lone "\r" at the very end may be the first half of "\r\n": wait for more.
      if (newline === 1 && this.buffer[end] === '\r' && end === this.buffer.length - 1) break;
      this.buffer = this.buffer.slice(end + newline);
      this.line(line);
    }
  }

  private line(line: string): void {
    if (line === '') {
      this.dispatch();
      return;
    }
    if (line.startsWith(':')) return;
    const colon = line.indexOf(':');
    const field = colon < 0 ? line : line.slice(0, colon);
    let value = colon < 0 ? '' : line.slice(colon + 1);
    if (value.startsWith(' ')) value = value.slice(1);
    if (field === 'data') this.data.push(value);
  }

  private dispatch(): void {
    if (this.data.length === 0) return;
    const text = this.data.join('\n');
    this.data = [];
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch {
      console.warn('Tavro: ignored a push that is not JSON', text);
      return;
    }
    if (parsed && typeof parsed === 'object' && typeof (parsed as PushEvent).fn === 'string') {
      this.onEvent(parsed as PushEvent);
    }
  }
}
