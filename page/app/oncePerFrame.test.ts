import { afterEach, describe, expect, it, vi } from 'vitest';
import { OncePerFrame } from './oncePerFrame';

describe('OncePerFrame', () => {
  const frames: FrameRequestCallback[] = [];
  const showFrame = () => frames.splice(0).forEach((callback) => callback(0));
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    frames.length = 0;
  });
  function stubFrames() {
    vi.useFakeTimers();
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    vi.stubGlobal('cancelAnimationFrame', (id: number) => void frames.splice(id - 1, 1, () => undefined));
  }

  it('runs once at the next frame however many requests came, and again after a later request', () => {
    stubFrames();
    const run = vi.fn();
    const task = new OncePerFrame(run);
    for (let i = 0; i < 500; i++) task.request();
    expect(run).not.toHaveBeenCalled();
    showFrame();
    expect(run).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1000); // the fallback timer went with the frame
    expect(run).toHaveBeenCalledTimes(1);
    task.request();
    showFrame();
    expect(run).toHaveBeenCalledTimes(2);
  });

  it('runs within its limit when no frame comes, and not again at the late frame', () => {
    stubFrames();
    const run = vi.fn();
    const task = new OncePerFrame(run, 100);
    task.request();
    vi.advanceTimersByTime(99);
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(run).toHaveBeenCalledTimes(1);
    showFrame();
    expect(run).toHaveBeenCalledTimes(1);
  });

  it('runs nothing once cancelled', () => {
    stubFrames();
    const run = vi.fn();
    const task = new OncePerFrame(run);
    task.request();
    task.cancel();
    showFrame();
    vi.advanceTimersByTime(1000);
    expect(run).not.toHaveBeenCalled();
  });
});
