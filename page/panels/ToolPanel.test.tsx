import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';

import { START_EDITING } from '../app/mainWindow';
import { newLayer } from '../model/document';
import { symbolThumbs } from '../lipsync/thumbs';
import { doc as documentWith, instance, layer, library, span, stroke, symbol } from '../model/testing/builders';
import type { ToolName } from '../workspace/tools';
import type { Workspace } from '../workspace/workspace';
import { ToolPanel } from './ToolPanel';

function panel(tool: ToolName, instance: string | null = null): string {
  const nothing = () => undefined;
  const ws = {
    doc: documentWith([newLayer('a', 'Layer 1', 'line', '#000000ff')]),
    editing: { ...START_EDITING, tool, instance, brushColour: '#112233ff', fillColour: '#445566ff' },
    swatches: ['#000000ff', '#ffffffff'],
    update: nothing,
    pickColour: nothing,
    onPick: nothing,
    onLipSync: nothing,
  } as unknown as Workspace;
  return renderToStaticMarkup(<ToolPanel ws={ws} />);
}

describe('the tool panel', () => {
  it('shows every tool, the current one pressed', () => {
    const html = panel('fill');
    expect([...html.matchAll(/data-tool="(\w+)"/g)].map((m) => m[1])).toEqual(['brush', 'eraser', 'fill', 'select']);
    expect(html).toMatch(/class="tool on" data-tool="fill"/);
  });

  it.each([
    ['brush', 'Brush colour', '#112233', true],
    ['eraser', null, null, true],
    ['fill', 'Fill colour', '#445566', false],
    ['select', null, null, false],
  ] as const)('for the %s shows the colour %s and a size: %s', (tool, label, value, sized) => {
    const html = panel(tool);
    if (label) {
      expect(html).toContain(`aria-label="${label}"`);
      expect(html).toContain(`value="${value}"`);
      expect(html).toContain('class="dropper"');
    } else expect(html).not.toContain('colour-section');
    expect(html.includes('size-section')).toBe(sized);
  });

  it("shows the chosen symbol's frames, the one it shows first marked", () => {
    const placed = documentWith([layer('a', 'line', [span(0, 4, [instance('x', 'M', { firstFrame: 1 })])])], {
      library: library(symbol('M', [layer('ml', 'line', [span(0, 1, [stroke('p')]), span(1, 2, [stroke('q')])])])),
    });
    const ws = {
      doc: placed,
      editing: { ...START_EDITING, tool: 'select', instance: 'x' },
      swatches: [],
      instanceThumbs: symbolThumbs(placed, 'M'),
      onLipSync: () => undefined,
    } as unknown as Workspace;
    const html = renderToStaticMarkup(<ToolPanel ws={ws} />);
    expect([...html.matchAll(/class="(thumb-frame[^"]*)" data-frame="(\d+)"/g)].map((m) => [m[1], m[2]])).toEqual([
      ['thumb-frame', '0'],
      ['thumb-frame first', '1'],
      ['thumb-frame', '2'],
    ]);
    expect(html).toContain('<div class="muted">M</div>');
  });

  it('shows the chosen symbol only to the tool that chooses symbols', () => {
    expect(panel('select', 'x')).toContain('Lip Sync');
    expect(panel('brush', 'x')).not.toContain('Lip Sync');
  });
});
