import { describe, expect, it } from 'vitest';
import type { Mouths } from '../model/types';
import { mouthKeys, parseMouthCues, type MouthCue } from './mouthCues';

describe('parseMouthCues', () => {
  const cases: [string, string, MouthCue[]][] = [
    ['nothing', '', []],
    ['the tool text', '0.00\tX\n0.50\tB\n1.25\tH\n', [{ seconds: 0, mouth: 'X' }, { seconds: 0.5, mouth: 'B' }, { seconds: 1.25, mouth: 'H' }]],
    ['carriage returns and spaces', '  0.10\tA  \r\n0.20\tC\r\n', [{ seconds: 0.1, mouth: 'A' }, { seconds: 0.2, mouth: 'C' }]],
    ['fields past the letter', '0.3\tD\tloud\n', [{ seconds: 0.3, mouth: 'D' }]],
    ['negative and exponent times', '-1\tX\n1e1\tE\n', [{ seconds: -1, mouth: 'X' }, { seconds: 10, mouth: 'E' }]],
    ['headers, blanks and comments', 'time\tmouth\n\n# note\n0.5\tF\n', [{ seconds: 0.5, mouth: 'F' }]],
    ['letters outside the nine', '0\tI\n0\tx\n0\tAB\n0\t\n1\tG\n', [{ seconds: 1, mouth: 'G' }]],
    ['times that are no numbers', 'abc\tA\nInfinity\tB\nNaN\tC\n\tD\n2\tE\n', [{ seconds: 2, mouth: 'E' }]],
    ['no tab', '0.5 B\n', []],
  ];
  it.each(cases)('%s', (_what, text, cues) => {
    expect(parseMouthCues(text)).toEqual(cues);
  });
});

describe('mouthKeys', () => {
  const mouths: Mouths = { X: 0, A: 1, B: 2, C: 3 };
  const cue = (seconds: number, mouth: MouthCue['mouth']): MouthCue => ({ seconds, mouth });
  const cases: [string, MouthCue[], Mouths, number, number, number, [number, number][]][] = [
    ['no cues: the rest mouth alone', [], mouths, 10, 40, 24, [[10, 0]]],
    [
      'a later cue on the same frame replaces the earlier; a repeat makes no key',
      [cue(0, 'X'), cue(0.5, 'B'), cue(0.52, 'C'), cue(0.9, 'C')],
      mouths,
      10,
      60,
      24,
      [[10, 0], [22, 3]],
    ],
    ['a first cue other than X at 0 starts the range', [cue(0, 'A'), cue(0.5, 'B')], mouths, 5, 40, 24, [[5, 1], [17, 2]]],
    ['a rest key is put first even when the first cue is X too', [cue(0.1, 'X'), cue(0.5, 'A')], mouths, 0, 40, 24, [[0, 0], [2, 0], [12, 1]]],
    ['halves round upward', [cue(0, 'X'), cue(2.5 / 24, 'A'), cue(4.5 / 24, 'B')], mouths, 0, 40, 24, [[0, 0], [3, 1], [5, 2]]],
    ['negative times land on from', [cue(-3, 'A'), cue(-0.1, 'B')], mouths, 4, 40, 24, [[4, 2]]],
    ['a cue at or past the end stops the list, later lines too', [cue(0, 'X'), cue(1, 'A'), cue(0.2, 'B')], mouths, 0, 24, 24, [[0, 0]]],
    ['letters missing from the map show frame 0', [cue(0, 'A'), cue(0.5, 'H')], { A: 4 }, 0, 40, 24, [[0, 4], [12, 0]]],
    ['two letters on one frame make one key', [cue(0, 'X'), cue(0.5, 'A'), cue(1, 'B')], { X: 0, A: 2, B: 2 }, 0, 40, 24, [[0, 0], [12, 2]]],
    ['a fractional rate', [cue(0, 'X'), cue(1, 'A')], mouths, 0, 100, 30000 / 1001, [[0, 0], [30, 1]]],
  ];
  it.each(cases)('%s', (_what, cues, map, from, to, fps, keys) => {
    expect(mouthKeys(cues, map, from, to, fps).map((k) => [k.at, k.firstFrame])).toEqual(keys);
  });
});
