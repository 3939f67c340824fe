// With SESSION_EDITS_PROFILE set, the benchmark also says where a proposal's time goes: each leg
// of its road (the proposer's page to the host's page, the host's handling, the host's page to
// the other guests' pages) and, per page, the main-thread time of session messages and of
// animation-frame callbacks (the window's and the Stage's renders, the Stage's made in a task
// just after its frame callback when it gives waiting messages their turn), and of the session's own
// handling of the messages (the rest of a message's time is the bridge and decoding). Pages are
// compared through Date.now(), one clock for all of them, in whole milliseconds like the pages'
// performance.now(): medians are placed inside their millisecond (quantiles.ts), and sums of
// many short spans come out right on the whole while each span reads 0 or 1 ms.
import { median } from './quantiles';

// Installed in every page before the edits start.
export const PROFILE = `
  const p = (window.__profile = { frames: [], messages: [], handled: [], heard: {}, decided: {}, spans: {} });
  const span = (name, ms) => { const s = (p.spans[name] ??= { n: 0, ms: 0 }); s.n++; s.ms += ms; };
  // Frame callbacks by what asked for them: the window's re-render or the Stage's frame.
  const frame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (run) => {
    const source = String(run).includes('this.fire()') ? 'window re-render' : String(run).includes('this.run()') ? 'Stage frame' : 'other frame callback';
    return frame((t) => { const s = performance.now(); run(t); const ms = performance.now() - s; p.frames.push(ms); span(source, ms); });
  };
  // A Stage frame that gives waiting messages their turn first is made in a task just after.
  const later = window.setTimeout.bind(window);
  window.setTimeout = (run, ms, ...rest) => {
    if (typeof run !== 'function' || !String(run).includes('this.run()')) return later(run, ms, ...rest);
    return later(() => { const s = performance.now(); run(); const ms = performance.now() - s; p.frames.push(ms); span('Stage frame turns given, the last drawing it', ms); }, ms, ...rest);
  };
  // The Stage's frame read back from the renderer and put on show.
  const timed = (proto, name, label) => {
    const f = proto[name];
    proto[name] = function (...args) { const s = performance.now(); try { return f.apply(this, args); } finally { span(label, performance.now() - s); } };
  };
  timed(WebGL2RenderingContext.prototype, 'readPixels', '  of it reading the frame back');
  timed(CanvasRenderingContext2D.prototype, 'putImageData', '  of it putting boxes on show');
  for (const name of ['drawArrays', 'drawElements', 'bufferData', 'bufferSubData', 'texImage2D', 'texSubImage2D']) {
    timed(WebGL2RenderingContext.prototype, name, '  of it in gl.' + name);
  }
  // How much each draw and upload handles: many corners or bytes a frame mean far more is redrawn than changed.
  const counted = (name, label, size) => {
    const f = WebGL2RenderingContext.prototype[name];
    WebGL2RenderingContext.prototype[name] = function (...args) { const s = p.spans[label] ??= { n: 0, ms: 0, total: 0 }; s.total += size(args); return f.apply(this, args); };
  };
  const renderer = window.__kivoTest.render?.CanvasRenderer?.prototype;
  if (renderer) timed(renderer, 'render', '  of it in CanvasRenderer.render');
  counted('drawElements', '  corners drawn by gl.drawElements', (a) => a[1]);
  counted('bufferData', '  bytes uploaded by gl.bufferData', (a) => (typeof a[1] === 'number' ? a[1] : a[1]?.byteLength ?? 0));
  counted('readPixels', '  pixels read back by gl.readPixels', (a) => a[2] * a[3]);
  const deliver = window.__kivoEvent;
  window.__kivoEvent = (event, body) => {
    const s = performance.now();
    try { return deliver(event, body); } finally { if (event === 'kivos:message') p.messages.push(performance.now() - s); }
  };
  const s = window.__kivoTest.main.session;
  // Parts of the session's handling: sending (the synchronous share), the mirror, the window's re-render.
  const within = (object, name, label) => {
    const f = object[name];
    object[name] = function (...args) { const t = performance.now(); try { return f.apply(this, args); } finally { span(label, performance.now() - t); } };
  };
  within(s.link, 'sendToSession', '    of it sending');
  within(s.window, 'rerender', '    of it asking for a re-render');
  if (s.mirror) for (const name of ['hear', 'hearOnTop', 'hearOwnFirst', 'propose', 'refused']) within(s.mirror, name, '    of it mirror.' + name);
  if (s.isHost) {
    within(s, 'decide', '    of it deciding on a proposal');
    const hear = s.hostHears.bind(s);
    s.hostHears = (from, message) => {
      const [at, started] = [Date.now(), performance.now()];
      hear(from, message);
      p.handled.push(performance.now() - started);
      const end = Date.now();
      const id = message.kind === 'propose' ? message.command.element?.id : undefined;
      if (id) [p.heard[id], p.decided[id]] = [at, end];
    };
  } else {
    const hear = s.guestHears.bind(s);
    s.guestHears = (message) => {
      const at = performance.now();
      hear(message);
      p.handled.push(performance.now() - at);
    };
  }
`;

export interface PageProfile {
  frames: number[];
  messages: number[];
  handled: number[];
  heard: Record<string, number>;
  decided: Record<string, number>;
  spans: Record<string, { n: number; ms: number; total?: number }>;
}

export const READ_PROFILE = 'return window.__profile';

const total = (values: number[]) => values.reduce((a, b) => a + b, 0);

/** Lines that say where the time went; `sent` and `applied` as the benchmark keeps them per guest. */
export function profileLines(host: PageProfile, guests: PageProfile[], seen: { sent: Record<string, number>; applied: Record<string, number> }[]): string[] {
  const legs = { 'proposer page -> host page': [] as number[], 'host page, deciding and sending': [] as number[], 'host page -> other guest pages': [] as number[] };
  seen.forEach((from, a) => {
    for (const [id, sentAt] of Object.entries(from.sent)) {
      const [heard, decided] = [host.heard[id], host.decided[id]];
      if (heard === undefined || decided === undefined) continue;
      legs['proposer page -> host page'].push(heard - sentAt);
      legs['host page, deciding and sending'].push(decided - heard);
      seen.forEach((to, b) => {
        if (a !== b && to.applied[id] !== undefined) legs['host page -> other guest pages'].push(to.applied[id]! - decided);
      });
    }
  });
  const lines = Object.entries(legs).map(([leg, times]) => `  ${leg}: median ${median(times).toFixed(1)} ms`);
  [host, ...guests].forEach((page, i) => {
    const name = i === 0 ? 'host' : `guest ${i}`;
    lines.push(
      `  ${name}: ${page.messages.length} messages, ${(total(page.messages) / 1000).toFixed(1)} s (median ${median(page.messages).toFixed(1)} ms), ` +
        `${(total(page.handled) / 1000).toFixed(1)} s of it handled by the session; ` +
        `${page.frames.length} frame callbacks, ${(total(page.frames) / 1000).toFixed(1)} s (median ${median(page.frames).toFixed(1)} ms)`,
    );
    for (const [span, { n, ms, total }] of Object.entries(page.spans)) {
      if (total !== undefined) lines.push(`    ${span}: ${total} in all`);
      else lines.push(`    ${span}: ${n} times, ${(ms / 1000).toFixed(2)} s (mean ${(ms / n).toFixed(2)} ms)`);
    }
  });
  return lines;
}
