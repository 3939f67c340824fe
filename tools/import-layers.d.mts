export interface Violation {
  file: string;
  line: number;
  target: string;
  reason: string;
}
export interface LayerReport {
  graph: Map<string, Map<string, number>>;
  violations: Violation[];
}
export const nativeLayers: string[][];
export const nativeBackends: string[];
export const engineHeaders: string[];
export const pageLayers: string[][];
export function checkNative(root: string): LayerReport;
export function checkPage(root: string): LayerReport;
export function describe(name: string, report: LayerReport): string;
