import { describe, expect, it } from 'vitest';
import { EXAMPLE_JOIN_CODE, joinCode, NOT_A_JOIN_CODE, parseJoinCode } from './joinCode';

describe('join codes', () => {
  it('joins address, port and key and parses them back', () => {
    const code = joinCode('192.168.1.20', 47018, 'abcdEFGH12345678');
    expect(code).toBe('192.168.1.20:47018/abcdEFGH12345678');
    expect(parseJoinCode(code)).toEqual({ address: '192.168.1.20:47018', key: 'abcdEFGH12345678' });
  });

  const cases: [string, string, { address: string; key: string } | null][] = [
    ['white space around it', '  \t10.0.0.1:47017/key \n', { address: '10.0.0.1:47017', key: 'key' }],
    ['split at the last slash', 'a/b:1/k', { address: 'a/b:1', key: 'k' }],
    ['no slash at all', '10.0.0.1:47017', null],
    ['nothing after the last slash', '10.0.0.1:47017/', null],
    ['no colon before the last slash', '10.0.0.1/key', null],
    ['a colon only in the key', '10.0.0.1/ke:y', null],
    ['empty text', '   ', null],
  ];
  it.each(cases)('%s', (_name, text, expected) => {
    expect(parseJoinCode(text)).toEqual(expected);
  });

  it('refuses with an example that is itself shaped like a code', () => {
    expect(NOT_A_JOIN_CODE).toBe(`That is not a join code - it should look like ${EXAMPLE_JOIN_CODE}`);
    expect(EXAMPLE_JOIN_CODE).toMatch(/^203\.0\.113\.\d+:47017\/\w+…$/);
  });
});
