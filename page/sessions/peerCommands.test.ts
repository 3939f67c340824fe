// Peers' commands that once got past the checks: each is now refused with a reason, or taken in
// the same on the host and its guests, saves, and opens again as it was held.
import { describe, expect, it } from 'vitest';
import { packDocument, unpackDocument } from '../files/container';
import { sameValue } from '../model/sameValue';
import type { Document } from '../model/types';
import { peerDrawing } from './testing/peerDrawing';
import { peerTrip } from './testing/peerTrip';

const body = (command: string) => `{"kind":"propose","id":1,"heard":0,"command":${command}}`;
const nested = (depth: number) => '{"a":'.repeat(depth) + '1' + '}'.repeat(depth);
const strokeText = (extra = '', points = '{"@f32":[0,0,1,0]}') =>
  `{"type":"stroke","id":"n","points":${points},"style":{"color":"#000000ff","widthScale":1}${extra}}`;
const add = (element: string) => `{"type":"addElement","layerId":"L","frame":0,"element":${element}}`;
const restore = (...puts: string[]) => `{"type":"restore","puts":[${puts.join(',')}]}`;
const spanPut = (elements: string) => `{"kind":"span","symbolId":null,"layer":"L","start":0,"value":{"start":0,"duration":2,"elements":${elements}}}`;
const newLayer = (id: string, extra = '') =>
  `{"kind":"layer","symbolId":null,"layer":"${id}","value":{"id":"${id}","name":"${id}","kind":"line","visible":true,"locked":false,"outline":false,"tag":"#4a90d9ff","spans":[{"start":0,"duration":1,"elements":[]}]${extra}}}`;

function reopened(doc: Document): Document {
  return unpackDocument(packDocument(doc, 'test')).doc;
}

describe("a peer's command", () => {
  const refused: [string, string][] = [
    ['a null among replaced drawings', '{"type":"replaceElements","layerId":"G","frame":0,"elements":[null]}'],
    ['a spans put without spans', restore('{"kind":"spans","symbolId":null,"layer":"A"}')],
    ['a symbol put of a number', restore('{"kind":"symbol","id":"plain","value":5}')],
    ['a symbol put of a timeline without layers', restore('{"kind":"symbol","id":"plain","value":{"timeline":{}}}')],
    ['a span put whose drawings are a record', restore(spanPut('{}'))],
    ['a span put whose drawings are text', restore(spanPut('""'))],
    ['a span put whose drawings only claim a length', restore(spanPut('{"length":0}'))],
    ['a stored view of a number too large', '{"type":"setSceneView","symbolId":null,"view":{"frame":1e400}}'],
    ['a new stroke with a member too large', add(strokeText(',"extra":1e400'))],
    ['a new stroke with a member of minus zero', add(strokeText(',"extra":-0'))],
    ['a new stroke whose samples are not numbers', add(strokeText('', '{"@f32":["NaN",0,1,0]}'))],
    ['a new stroke whose samples are too large for samples', add(strokeText('', '{"@f32":[1e300,0,1,0]}'))],
    ['a stored view nested past the file limit', `{"type":"setSceneView","symbolId":null,"view":${nested(101)}}`],
    ['a stored view nested one level past the file limit', `{"type":"setSceneView","symbolId":null,"view":{"frame":${nested(99)}}}`],
    ["a scene's stored view nested one level past the file limit", `{"type":"setSceneView","symbolId":"plain","view":{"frame":${nested(97)}}}`],
    ['a stored view holding samples', '{"type":"setSceneView","symbolId":null,"view":{"@f32":[]}}'],
    ['a sound whose data is the file marker', '{"type":"addSound","sound":{"id":"S2","name":"s","format":"wav","data":{"$bytes":0}}}'],
    ['a stroke whose points are the file marker', add(strokeText('', '{"$samples":0}'))],
    ['a layer of the old mask kind', restore(newLayer('N', '').replace('"kind":"line"', '"kind":"mask"'))],
    ['a stroke in the old brush model', add(strokeText().replace('"widthScale":1', '"widthScale":1,"tip":"chalk"'))],
    ['a stroke with samples where its style is', add(strokeText(',"shade":{"@u8":"AAAA"}'))],
    ['an instance of a symbol that is not there', add('{"type":"instance","id":"i","symbolId":"gone","transform":{"a":1,"b":0,"c":0,"d":1,"tx":0,"ty":0},"loop":"loop","firstFrame":0}')],
    ['a layer whose id another timeline has', restore(newLayer('p1'))],
    ['a span put that breaks the frame chain', restore('{"kind":"span","symbolId":null,"layer":"L","start":0,"value":{"start":0,"duration":1,"elements":[]}}')],
    ['a put into a symbol that is not there', restore('{"kind":"spans","symbolId":"gone","layer":"x","value":[]}')],
    ['a batch nested past the limit', '{"type":"batch","commands":['.repeat(40) + ']}'.repeat(40)],
    ['a symbol put under another symbol\'s key', restore('{"kind":"symbol","id":"other","value":{"id":"plain","name":"p","timeline":{"layers":[]}}}')],
    ['removing a sound a span plays', restore('{"kind":"sound","id":"S","value":null}')],
    ['removing a symbol that is placed', restore('{"kind":"symbol","id":"plain","value":null}')],
  ];
  it.each(refused)('is refused: %s', (_name, command) => {
    const drawing = peerDrawing();
    const trip = peerTrip(drawing, body(command));
    expect(trip.decision).not.toBeNull();
    expect(trip.decision?.applied).toBe(false);
    if (trip.decision && !trip.decision.applied) expect(trip.decision.why).toMatch(/\S/);
  });

  const taken: [string, string][] = [
    ['a new layer and its spans in one restore', restore(newLayer('N'), '{"kind":"spans","symbolId":null,"layer":"N","value":[{"start":0,"duration":3,"elements":[]}]}')],
    ['a new layer and a drawing on it in one restore', restore(newLayer('N'), `{"kind":"element","symbolId":null,"layer":"N","start":0,"id":"n","value":${strokeText()}}`)],
    ['a stroke with a member of its own', add(strokeText(',"note":{"deep":[1,"two",null,true]}'))],
    ['a stored view nested as deep as a file may', `{"type":"setSceneView","symbolId":null,"view":{"frame":${nested(98)}}}`],
    ["a scene's stored view nested as deep as a file may", `{"type":"setSceneView","symbolId":"plain","view":{"frame":${nested(96)}}}`],
    ['a million frames inserted and removed again', '{"type":"batch","commands":[{"type":"insertFrame","layerId":"L","frame":1,"count":1000000},{"type":"removeFrame","layerId":"L","frame":1,"count":1000000}]}'],
    ['a symbol put with a long name', restore(`{"kind":"symbolFields","id":"plain","value":{"id":"plain","name":"${'n'.repeat(100_000)}"}}`)],
    ['a sound and the key that plays it', '{"type":"batch","commands":[{"type":"addSound","sound":{"id":"S2","name":"s","format":"wav","data":{"@u8":"UklGRg=="}}},{"type":"setSound","layerId":"A","frame":2,"soundId":"S2"}]}'],
  ];
  it.each(taken)('is taken the same everywhere and saves: %s', (_name, command) => {
    const drawing = peerDrawing();
    const trip = peerTrip(drawing, body(command));
    expect(trip.decision?.applied).toBe(true);
    if (!trip.decision?.applied) return;
    const held = trip.decision.doc;
    expect(held).not.toBe(drawing);
    expect(trip.guest?.taken).toBe(true);
    expect(sameValue(trip.guestDoc, held)).toBe(true);
    expect(sameValue(reopened(held), held)).toBe(true);
  });

  it('keeps a sound whose id is "__proto__" as a sound of the drawing, not as the prototype of its list', () => {
    const trip = peerTrip(peerDrawing(), body('{"type":"addSound","sound":{"id":"__proto__","name":"s","format":"wav","data":{"@u8":"UklGRg=="}}}'));
    expect(trip.decision?.applied).toBe(true);
    if (!trip.decision?.applied) return;
    const sounds = trip.decision.doc.sounds;
    expect(Object.getPrototypeOf(sounds)).toBe(Object.prototype);
    expect(Object.hasOwn(sounds, '__proto__')).toBe(true);
    expect(sameValue(trip.guestDoc, trip.decision.doc)).toBe(true);
    expect(Object.hasOwn(reopened(trip.decision.doc).sounds, '__proto__')).toBe(true);
  });

  it('leaves the command it applied as it came, so every guest applies the same', () => {
    const command = JSON.parse(restore(newLayer('N'), '{"kind":"spans","symbolId":null,"layer":"N","value":[]}'));
    const before = JSON.stringify(command);
    peerTrip(peerDrawing(), body(before));
    expect(JSON.stringify(command)).toBe(before);
  });
});
