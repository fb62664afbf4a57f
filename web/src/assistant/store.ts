import { AgentAPI } from '../bridge/shim';
import { readReply, readStep, replacesLastList, type PlanStep, type Reply } from './model';

// The conversation of the assistant section. It lives here, not in the section, so that it
// survives switching sections; pushes that arrive while another section is shown land here
// too.

export type ChatLang = 'en' | 'ja';

export interface UserEntry {
  id: number;
  role: 'user';
  text: string;
}

export interface ReplyEntry {
  id: number;
  role: 'assistant';
  reply: Reply;
  // The file list can still be opened by ordinal: it is the dispatcher's last list.
  live: boolean;
  // A reply that asks for confirmation: whether it is still open, being confirmed, or answered.
  confirmState?: ConfirmState;
  // The chat's language when the reply was asked for, which the outcome of its question speaks.
  lang?: ChatLang;
}

export type ConfirmState = 'open' | 'busy' | 'confirmed' | 'cancelled';

export interface FailureEntry {
  id: number;
  role: 'failure';
  text: string;
}

export type Entry = UserEntry | ReplyEntry | FailureEntry;

export interface PlanState {
  steps: Map<number, PlanStep>;
}

type Listener = (change: 'entries' | 'plan' | 'busy') => void;

let nextId = 1;
const entries: Entry[] = [];
// Entries whose reply is "thinking", oldest first; each pushed final reply replaces one.
const pendingThinking: ReplyEntry[] = [];
// Pushes that arrived while a call was still on its way: the "thinking" reply that they
// finish may not be on screen yet.
const heldPushes: unknown[] = [];
const plans = new Map<string, PlanState>();
const listeners = new Set<Listener>();
let inFlight = 0;
let greetedIn: ChatLang | null = null;

function emit(change: 'entries' | 'plan' | 'busy'): void {
  for (const listener of listeners) listener(change);
}

export function onAssistantChange(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function conversation(): readonly Entry[] {
  return entries;
}

export function sending(): boolean {
  return inFlight > 0;
}

export function greetedLanguage(): ChatLang | null {
  return greetedIn;
}

export function planState(id: string): PlanState | undefined {
  return plans.get(id);
}

function retireLists(): void {
  for (const e of entries) if (e.role === 'assistant' && e.live) e.live = false;
}

// What the page does when a reply arrives (navigation and the like), set by the section.
let onArrive: (reply: Reply) => void = () => {};
export function setArrivalHandler(handler: (reply: Reply) => void): void {
  onArrive = handler;
}

function addReply(reply: Reply, lang?: ChatLang): ReplyEntry {
  if (replacesLastList(reply)) retireLists();
  const entry: ReplyEntry = { id: nextId++, role: 'assistant', reply, live: reply.type === 'file_results', lang };
  if (reply.confirm) entry.confirmState = 'open';
  entries.push(entry);
  if (reply.type === 'thinking') pendingThinking.push(entry);
  if (reply.type === 'plan') mergePlan(reply);
  onArrive(reply);
  return entry;
}

function mergePlan(reply: Reply): void {
  let state = plans.get(reply.planId);
  if (!state) {
    state = { steps: new Map() };
    plans.set(reply.planId, state);
  }
  // Step pushes may have come before the plan reply itself: theirs is the newer state, the
  // reply's is the step's text.
  for (const step of reply.steps) {
    const pushed = state.steps.get(step.idx);
    state.steps.set(step.idx, pushed ? { ...pushed, text: pushed.text || step.text } : step);
  }
}

// A final reply computed in the background, or a plan step's file list or question.
function deliver(value: unknown): void {
  const reply = readReply(value);
  if (reply.type === 'file_results' || reply.type === 'plan' || reply.confirm || pendingThinking.length === 0) {
    addReply(reply);
  } else {
    const entry = pendingThinking.shift()!;
    if (replacesLastList(reply)) retireLists();
    entry.reply = reply;
    if (reply.type === 'thinking') pendingThinking.push(entry);
    onArrive(reply);
  }
  emit('entries');
}

export function handleChatPush(value: unknown): void {
  if (inFlight > 0) heldPushes.push(value);
  else deliver(value);
}

export function handlePlanStep(value: unknown): void {
  const o = value && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  const id = typeof o.plan_id === 'string' ? o.plan_id : '';
  const step = readStep(value, -1);
  if (step.idx < 0) return;
  let state = plans.get(id);
  if (!state) {
    state = { steps: new Map() };
    plans.set(id, state);
  }
  const known = state.steps.get(step.idx);
  // A push carries no text: keep the one from the plan reply.
  state.steps.set(step.idx, { ...step, text: known?.text || step.text });
  if (typeof step.result === 'string' && replacesLastList(readReply({ type: 'info', content: step.result }))) retireLists();
  emit('plan');
}

function release(): void {
  inFlight--;
  if (inFlight === 0) {
    const held = heldPushes.splice(0);
    for (const value of held) deliver(value);
  }
  emit('busy');
}

async function call(message: string, lang: ChatLang): Promise<void> {
  inFlight++;
  emit('busy');
  try {
    const value = await AgentAPI.chat(message, lang);
    addReply(readReply(value), lang);
  } catch (e) {
    entries.push({ id: nextId++, role: 'failure', text: e instanceof Error ? e.message : String(e) });
  } finally {
    release();
    emit('entries');
  }
}

// A message typed (or clicked) by the user: shown, then sent.
export function send(message: string, lang: ChatLang): Promise<void> {
  entries.push({ id: nextId++, role: 'user', text: message });
  emit('entries');
  return call(message, lang);
}

// The outcomes of a confirmed action in a Japanese chat: the bridge answers in English. Other
// texts (a failure's reason from the system) are shown as they come.
const DONE_JA: Record<string, string> = {
  'Recycle Bin emptied.': 'ごみ箱を空にしました。',
  'Recycle Bin is already empty.': 'ごみ箱はすでに空です。',
};

// Answers a reply's question. Confirm sends the token back and shows the outcome as a new
// reply; cancel only closes the question (its token runs out by itself).
export async function answerConfirm(entry: ReplyEntry, confirmed: boolean): Promise<void> {
  const confirm = entry.reply.confirm;
  if (!confirm || entry.confirmState !== 'open') return;
  if (!confirmed) {
    entry.confirmState = 'cancelled';
    emit('entries');
    return;
  }
  entry.confirmState = 'busy';
  emit('entries');
  try {
    const value = await AgentAPI[confirm.action](confirm.token);
    const o = value && typeof value === 'object' ? (value as Record<string, unknown>) : {};
    const ok = o.ok === true;
    const msg = typeof o.msg === 'string' ? o.msg : '';
    addReply(readReply({ type: ok ? 'info' : 'error', content: entry.lang === 'ja' ? (DONE_JA[msg] ?? msg) : msg }), entry.lang);
  } catch (e) {
    entries.push({ id: nextId++, role: 'failure', text: e instanceof Error ? e.message : String(e) });
  } finally {
    entry.confirmState = 'confirmed';
    emit('entries');
  }
}

// The greeting shown on first open and after a switch of language; the request itself is
// not shown as a message of the user.
export function greet(lang: ChatLang): Promise<void> {
  greetedIn = lang;
  return call('hello', lang);
}
