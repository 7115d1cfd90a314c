// The native channel as unit tests see it: one fake that answers only the commands a
// test gives it and refuses every other, so a misspelt command or a call the code
// should not make fails the test instead of getting an answer.
//
//   vi.mock('../ground/channel', () => import('../ground/channel.testkit').then((k) => k.channelModule()));
//   import { channel } from '../ground/channel.testkit';
//   beforeEach(() => channel.reset({ has_api_key: () => true }));

import { vi } from 'vitest';
import type { InvokeArgs, InvokeOptions, Transport } from './channel';
import { toCodedError } from './errors';

/** One command's answer: its value, or a rejection by throwing (see `refuse`). */
// Each test knows the shape of the arguments it gets; the fake cannot.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Answer = (args: any, options?: InvokeOptions) => unknown;

type Listener = (payload: unknown) => void;

function makeChannel() {
  let answers: Record<string, Answer> = {};
  let declared: Transport = 'window';
  const listeners = new Map<string, Set<Listener>>();
  const invoke = vi.fn(async (command: string, args: InvokeArgs = {}, options: InvokeOptions = {}): Promise<unknown> => {
    const answer = answers[command];
    if (!answer) throw new Error(`the test gave no answer for the command «${command}»`);
    return answer(args, options);
  });
  const fake = {
    invoke,
    /** The page's transport; a test may switch it, `reset` puts back the one the mock declared. */
    transport: declared as Transport,
    declare(transport: Transport) {
      declared = fake.transport = transport;
    },
    /** Forgets the calls, every answer and every listener, then answers these. */
    reset(next: Record<string, Answer> = {}) {
      invoke.mockClear();
      answers = { ...next };
      listeners.clear();
      fake.transport = declared;
    },
    /** Adds or replaces one command's answer. */
    answer(command: string, answer: Answer) {
      answers[command] = answer;
    },
    /** The calls so far as [command, args]. */
    calls(): [string, unknown][] {
      return invoke.mock.calls.map(([command, args]) => [command, args ?? {}]);
    },
    listen(event: string, listener: Listener): () => void {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(listener);
      return () => set.delete(listener);
    },
    /** Sends an event from the native side to everyone listening. */
    emit(event: string, payload: unknown) {
      for (const listener of [...(listeners.get(event) ?? [])]) listener(payload);
    },
    /** How many listen to an event now: code that stops listening brings it back to 0. */
    listening(event: string): number {
      return listeners.get(event)?.size ?? 0;
    },
  };
  return fake;
}

export const channel = makeChannel();

/** An answer that gives each of these in turn, one per call, and refuses a call past the last. */
export function inTurn(...answers: Answer[]): Answer {
  let next = 0;
  return (args, options) => {
    const answer = answers[next++];
    if (!answer) throw new Error(`the test gave only ${answers.length} answers`);
    return answer(args, options);
  };
}

/** An answer that rejects as the channel does: a native text becomes the channel's CodedError. */
export const refuse =
  (failure: unknown): Answer =>
  () => {
    throw toCodedError(failure);
  };

/** What `vi.mock` of ground/channel returns: the given transport, with the fake's invoke and events. */
export function channelModule(transport: Transport = 'window') {
  channel.declare(transport);
  return {
    get TRANSPORT() {
      return channel.transport;
    },
    get IS_DESKTOP() {
      return channel.transport !== 'browser';
    },
    invoke: channel.invoke,
    encodeHeader: (value: string) => encodeURIComponent(value),
    listen: (event: string, listener: Listener) => channel.listen(event, listener),
    // Serve mode's refusal of a tab is tested on the real channel (channel.test.ts).
    RESTARTED: 'RESTARTED',
    ADDRESS_HINT: 'Abrí la dirección nueva.',
    serveRefusal: () => null,
    processLost: () => null,
    onProcessLost: () => () => undefined,
    tookNewAddress: () => false,
  };
}
