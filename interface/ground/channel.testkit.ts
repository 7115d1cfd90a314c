// The native channel as unit tests see it: one fake that answers only the commands a
// test gives it and refuses every other, so a misspelt command or a call the code
// should not make fails the test instead of getting an answer.
//
//   vi.mock('../ground/channel', () => import('../ground/channel.testkit').then((k) => k.channelModule()));
//   import { channel } from '../ground/channel.testkit';
//   beforeEach(() => channel.reset({ has_api_key: () => true }));

import { vi } from 'vitest';
import type { InvokeArgs, InvokeOptions } from './channel';

/** One command's answer: its value, or a rejection by throwing (the channel rejects with text). */
// Each test knows the shape of the arguments it gets; the fake cannot.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Answer = (args: any, options?: InvokeOptions) => unknown;

function makeChannel() {
  let answers: Record<string, Answer> = {};
  const invoke = vi.fn(async (command: string, args: InvokeArgs = {}, options: InvokeOptions = {}): Promise<unknown> => {
    const answer = answers[command];
    if (!answer) throw new Error(`the test gave no answer for the command «${command}»`);
    return answer(args, options);
  });
  return {
    invoke,
    /** Forgets the calls and every answer, then answers these. */
    reset(next: Record<string, Answer> = {}) {
      invoke.mockClear();
      answers = { ...next };
    },
    /** Adds or replaces one command's answer. */
    answer(command: string, answer: Answer) {
      answers[command] = answer;
    },
    /** The calls so far as [command, args]. */
    calls(): [string, unknown][] {
      return invoke.mock.calls.map(([command, args]) => [command, args ?? {}]);
    },
  };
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

/** An answer that rejects as the channel does, with the command's error text. */
export const refuse = (text: string): Answer => () => {
  throw text;
};

/** What `vi.mock` of ground/channel returns: the desktop transport, with the fake's invoke. */
export function channelModule(transport: 'window' | 'serve' = 'window') {
  return {
    TRANSPORT: transport,
    IS_DESKTOP: true,
    invoke: channel.invoke,
    encodeHeader: (value: string) => encodeURIComponent(value),
    listen: () => () => undefined,
  };
}
