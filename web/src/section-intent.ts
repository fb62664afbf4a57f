// What a section is asked to do when it is opened from elsewhere, for example "load_insights"
// after the assistant's navigation to Insights. The section takes it once when it renders.

const pending = new Map<string, unknown>();

export function setSectionIntent(page: string, extra: unknown): void {
  if (extra === undefined || extra === null || extra === '') pending.delete(page);
  else pending.set(page, extra);
}

export function takeSectionIntent(page: string): unknown {
  const extra = pending.get(page);
  pending.delete(page);
  return extra;
}
