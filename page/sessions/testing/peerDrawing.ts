// A drawing that holds every kind of record a peer's command can reach: layers of every kind
// (a folder with a clipped child, a tween, a camera, a sound, a picture, a raster tile), a plain
// symbol, a mouth symbol and a scene.
import { doc, instance, layer, span, spans, stroke, symbol } from '../../model/testing/builders';
import { BRUSH_NUMBERS } from '../../files/validate';
import { IDENTITY } from '../../model/matrix';
import type { Document, Element } from '../../model/types';

const shape: Element = { type: 'shape', id: 'sh', rings: [new Float32Array([0, 0, 10, 0, 0, 10])], style: { color: '#ff0000ff' } };
const tile: Element = { type: 'tile', id: 'ti', x: -1, y: 2, data: new Uint8Array([137, 80, 78, 71]) };
const picture: Element = { type: 'image', id: 'im', imageId: 'P', width: 2, height: 2, transform: IDENTITY };
const brushed = stroke('br', [0, 0, 1, 0, 5, 5, 1, 8], {
  pen: new Float32Array([0.5, 0, 1, 0.7, 0, 1]),
  phase: [0, 1],
  style: {
    color: '#0000ffff',
    widthScale: 2,
    effects: [{ kind: 'blur', x: 1, y: 1 }],
    brush: {
      seed: 3,
      def: {
        name: 'chalk',
        ...(Object.fromEntries(BRUSH_NUMBERS.map((name) => [name, 0.5])) as Record<(typeof BRUSH_NUMBERS)[number], number>),
        followTilt: false,
        buildUp: true,
        tip: 'chalk',
        grain: { mode: 'height', depth: 1, scale: 1, paper: 'canvas' },
      },
    },
  },
});

export const PEER_LAYER_IDS = ['SC', 'L', 'R', 'G', 'F', 'C', 'A', 'K', 'T', 'M', 'I'] as const;

export function peerDrawing(): Document {
  const tween = { pivot: [0, 0] as const, easing: 'simple' as const, ease: 0, spins: 0, orient: false, keys: [{ at: 0 }, { at: 2, position: { x: 5, y: 5 } }] };
  const camera = { x: 0, y: 0, zoom: 1, rotation: 0, ease: 0, easing: 'simple' as const };
  return doc(
    [
      layer('SC', 'scenes', [span(0, 3, [instance('si', 'scene', { loop: 'once' })])]),
      layer('L', 'line', spans([2, 3], [[stroke('a'), brushed], [shape]]), { clip: { layerId: 'G', colours: ['#000000ff'] } }),
      layer('R', 'raster', [span(0, 2, [tile])]),
      layer('G', 'guide', [span(0, 1, [stroke('g')], { label: 'guide' })]),
      layer('F', 'folder', [span(0, 1)], { collapsed: false }),
      layer('C', 'line', [span(0, 2, [stroke('c')], { effects: [{ kind: 'opacity', amount: 0.5 }] })], { parentId: 'F' }),
      layer('A', 'audio', [span(0, 4, [], { sound: { id: 'S', offset: 0 } })]),
      layer('K', 'camera', [span(0, 3, [], { camera })]),
      layer('T', 'line', [span(0, 3, [instance('ti1', 'plain')], { tween })]),
      layer('M', 'line', [span(0, 4, [instance('mi', 'mouth', { loop: 'single' })])]),
      layer('I', 'line', [span(0, 1, [picture])]),
    ],
    {
      library: {
        plain: symbol('plain', [layer('p1', 'line', [span(0, 2, [stroke('ps')])])]),
        mouth: symbol('mouth', [layer('m1', 'line', spans([1, 1], [[stroke('mA')], [stroke('mB')]]))], { mouths: { A: 0, B: 1 } }),
        scene: symbol('scene', [layer('s1', 'line', [span(0, 3, [stroke('ss')])])], { scene: true }),
      },
      sounds: { S: { id: 'S', name: 'voice', format: 'wav', data: new Uint8Array([82, 73, 70, 70]) } },
      images: { P: { id: 'P', name: 'picture', format: 'png', width: 2, height: 2, data: new Uint8Array([137, 80]) } },
    },
  );
}
