// Pointer input over the Stage: document points become viewport points through the Stage's view.
import { Origin, type WebDriver } from 'selenium-webdriver';

/** Viewport points (CSS pixels) for document points, through the Stage's view. */
export async function onScreen(driver: WebDriver, points: [number, number][]): Promise<[number, number][]> {
  return (await driver.executeScript(
    `const stage = window.__kivoTest.stage;
     const rect = document.querySelector('.stage').getBoundingClientRect();
     return arguments[0].map(([x, y]) => { const [sx, sy] = stage.toScreen(x, y); return [Math.round(rect.left + sx), Math.round(rect.top + sy)]; });`,
    points,
  )) as [number, number][];
}

/** A real pointer drag through the document points. */
export async function drag(driver: WebDriver, points: [number, number][]): Promise<void> {
  const screen = await onScreen(driver, points);
  let actions = driver.actions({ async: true }).move({ origin: Origin.VIEWPORT, x: screen[0]![0], y: screen[0]![1] }).press();
  for (const [x, y] of screen.slice(1)) actions = actions.move({ origin: Origin.VIEWPORT, x, y, duration: 15 });
  await actions.release().perform();
}
