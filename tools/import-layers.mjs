// Which way includes and imports may run. Each half lists its layers from the top down: a file
// may reach its own layer and any layer below it, never one above. A folder missing from its
// table is an error too, so a new folder takes its place in the order when it is made.
//
//   node tools/import-layers.mjs [native|page]   prints the folder graph and what climbs up
import { readdirSync, readFileSync, existsSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

// src/: folders by their path below src/; a file belongs to the longest folder that holds it.
export const nativeLayers = [
  ['lib'], // start-up, configuration, the command table: includes every subsystem
  ['files', 'record', 'video', 'lipsync', 'sessions', 'screen'],
  ['platform/gtk', 'platform/x11', 'platform/pulse'], // the engine, display and sound backends, under the subsystems
  ['platform'], // the framework's engine-neutral core, the bridge's call types
  ['platform/base'], // the ground: invariants, stack guards, UTF-8, command errors
];

// Engine backends: only their own files include them.
export const nativeBackends = ['platform/gtk', 'platform/x11', 'platform/pulse'];

// Toolkit, web-engine and system-service headers: only src/platform/ names them.
export const engineHeaders = ['gtk/', 'gdk/', 'gdk-pixbuf/', 'webkit2/', 'libsoup/', 'X11/', 'pulse/'];

// page/: folders by name, and the files beside main.tsx by their name without extension.
export const pageLayers = [
  ['main'],
  ['bootstrap'],
  ['app'],
  ['panels', 'stage', 'timeline', 'playback', 'picker', 'library'],
  ['workspace', 'render', 'sound', 'export', 'sessions', 'lipsync'],
  ['files', 'commands', 'geometry', 'fill'],
  ['bridge', 'model'],
];

const nativeSource = /\.(cpp|h|hpp)$/;
const pageSource = /\.(ts|tsx|mts)$/;

function walk(dir, keep) {
  if (!existsSync(dir)) return [];
  const out = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) out.push(...walk(path, keep));
    else if (keep.test(entry.name)) out.push(path);
  }
  return out.sort();
}

function levelOf(layers) {
  const level = new Map();
  layers.forEach((names, index) => names.forEach((name) => level.set(name, index)));
  return level;
}

const posix = (path) => path.split(sep).join('/');

// A test may reach anything; production code never reaches into a test folder.
const isNativeTest = (rel) => rel.split('/').includes('tests');
const isPageTest = (rel) => /\.test\.tsx?$/.test(rel) || rel.split('/').some((part) => part === 'tests' || part === 'testing');

function nativeFolder(rel, level) {
  let best = null;
  for (const name of level.keys())
    if (rel.startsWith(name + '/') && (!best || name.length > best.length)) best = name;
  return best;
}

function pageUnit(rel) {
  const parts = rel.split('/');
  return parts.length === 1 ? parts[0].replace(/\.[^.]+$/, '') : parts[0];
}

function lineOf(text, index) {
  let line = 1;
  for (let i = 0; i < index; i++) if (text.charCodeAt(i) === 10) line++;
  return line;
}

// Judges one edge; answers why it is wrong, or null.
function judge(from, to, level, importerIsTest, targetIsTest) {
  if (targetIsTest && !importerIsTest) return 'only tests reach test helpers';
  if (importerIsTest) return null;
  if (from === to) return null;
  if (level.get(to) < level.get(from)) return `climbs up from ${from} to ${to}`;
  return null;
}

function report(graph, violations) {
  return { graph, violations };
}

function addEdge(graph, from, to) {
  const targets = graph.get(from) ?? new Map();
  targets.set(to, (targets.get(to) ?? 0) + 1);
  graph.set(from, targets);
}

// The include graph of src/ below `root` and every include that breaks the order.
export function checkNative(root) {
  const src = join(root, 'src');
  const level = levelOf(nativeLayers);
  const graph = new Map();
  const violations = [];
  for (const file of walk(src, nativeSource)) {
    const rel = posix(relative(src, file));
    const from = nativeFolder(rel, level);
    const text = readFileSync(file, 'utf8');
    if (!from) {
      violations.push({ file: `src/${rel}`, line: 1, target: '', reason: 'its folder is not in the native layer table' });
      continue;
    }
    const fromTest = isNativeTest(rel);
    for (const match of text.matchAll(/^[ \t]*#[ \t]*include[ \t]*([<"])([^>"]+)[>"]/gm)) {
      const [, quote, target] = match;
      const line = lineOf(text, match.index);
      if (quote === '<') {
        if (!rel.startsWith('platform/') && engineHeaders.some((h) => target.startsWith(h)))
          violations.push({ file: `src/${rel}`, line, target, reason: 'only src/platform/ names the toolkit and engine' });
        continue;
      }
      // Includes are written from src/; one beside its includer is taken as it stands.
      let resolved = target;
      if (!existsSync(join(src, target)) && existsSync(join(dirname(file), target)))
        resolved = posix(relative(src, join(dirname(file), target)));
      const to = nativeFolder(resolved, level);
      if (!to) {
        if (existsSync(join(src, resolved)))
          violations.push({ file: `src/${rel}`, line, target, reason: 'its target\'s folder is not in the native layer table' });
        continue;
      }
      if (!fromTest) addEdge(graph, from, to);
      let reason = judge(from, to, level, fromTest, isNativeTest(resolved));
      if (!reason && !fromTest && from !== to && nativeBackends.includes(to)) reason = `only ${to} includes ${to}`;
      if (reason) violations.push({ file: `src/${rel}`, line, target, reason });
    }
  }
  return report(graph, violations);
}

// import … from '…', export … from '…', import '…' and import('…').
const importPattern =
  /(?:^|[;\s])(?:import|export)\s[^;'"`]*?\bfrom\s*['"]([^'"]+)['"]|(?:^|[;\s])import\s*['"]([^'"]+)['"]|\bimport\(\s*['"]([^'"]+)['"]\s*\)/g;

function resolvePage(pageDir, file, specifier) {
  const base = resolve(dirname(file), specifier.replace(/\?.*$/, ''));
  const candidates = [base, ...['.ts', '.tsx', '.mts', '.js', '.mjs'].map((e) => base + e),
    ...['index.ts', 'index.tsx'].map((e) => join(base, e))];
  const found = candidates.find((c) => existsSync(c) && statSync(c).isFile()) ?? base;
  const rel = posix(relative(pageDir, found));
  return rel.startsWith('../') ? null : rel;
}

// The import graph of page/ below `root` and every import that breaks the order.
export function checkPage(root) {
  const pageDir = join(root, 'page');
  const level = levelOf(pageLayers);
  const graph = new Map();
  const violations = [];
  for (const file of walk(pageDir, pageSource)) {
    const rel = posix(relative(pageDir, file));
    const from = pageUnit(rel);
    const text = readFileSync(file, 'utf8');
    if (!level.has(from)) {
      violations.push({ file: `page/${rel}`, line: 1, target: '', reason: 'its folder is not in the page layer table' });
      continue;
    }
    const fromTest = isPageTest(rel);
    for (const match of text.matchAll(importPattern)) {
      const specifier = match[1] ?? match[2] ?? match[3];
      if (!specifier.startsWith('.')) continue; // a package
      const resolved = resolvePage(pageDir, file, specifier);
      if (resolved === null) continue; // outside page/: assets, tools
      const to = pageUnit(resolved);
      // The match may start at the whitespace before the keyword.
      const line = lineOf(text, match.index + match[0].length - match[0].trimStart().length);
      if (!level.has(to)) {
        violations.push({ file: `page/${rel}`, line, target: specifier, reason: 'its target\'s folder is not in the page layer table' });
        continue;
      }
      if (!fromTest) addEdge(graph, from, to);
      const reason = judge(from, to, level, fromTest, isPageTest(resolved));
      if (reason) violations.push({ file: `page/${rel}`, line, target: specifier, reason });
    }
  }
  return report(graph, violations);
}

export function describe(name, { graph, violations }) {
  const lines = [`${name}: folder → folders its code reaches, tests aside (count of includes or imports)`];
  for (const [from, targets] of [...graph].sort(([a], [b]) => a.localeCompare(b))) {
    const others = [...targets].filter(([to]) => to !== from).sort(([a], [b]) => a.localeCompare(b));
    lines.push(`  ${from} → ${others.map(([to, n]) => `${to} (${n})`).join(', ') || 'itself only'}`);
  }
  lines.push(`${name}: ${violations.length} against the order`);
  for (const v of violations) lines.push(`  ${v.file}:${v.line} ${v.target ? `${v.target}: ` : ''}${v.reason}`);
  return lines.join('\n');
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
  const halves = process.argv[2] ? [process.argv[2]] : ['native', 'page'];
  let failed = false;
  for (const half of halves) {
    const result = half === 'native' ? checkNative(root) : checkPage(root);
    console.log(describe(half, result));
    failed ||= result.violations.length > 0;
  }
  process.exit(failed ? 1 : 0);
}
