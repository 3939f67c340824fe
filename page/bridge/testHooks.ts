// Under WebDriver automation only, the page lends end-to-end tests a few of its own modules
// (window.__kivoTest.<name>), so tests can drive them with the real web view and GPU.

declare global {
  interface Window {
    __kivoTest?: Record<string, unknown>;
  }
}

export function exposeForTests(name: string, value: unknown): void {
  if (typeof navigator === 'undefined' || !navigator.webdriver) return;
  window.__kivoTest ??= {};
  window.__kivoTest[name] = value;
}
