// Processor time of a program and every process it started (its web, network and other helper
// processes), per thread, read from /proc. Two readings taken around the edits say which process
// and which thread spent the time.
import { readdirSync, readFileSync } from 'node:fs';

const TICK_MS = 10; // USER_HZ is 100 on Linux

interface ThreadTime {
  process: string;
  thread: string;
  ms: number;
}

/** Key "pid/tid" → time so far. */
export type CpuReading = Map<string, ThreadTime>;

/** The fields of a /proc stat line after the command name, which may itself hold spaces and brackets. */
function statFields(text: string): { name: string; rest: string[] } {
  const open = text.indexOf('(');
  const close = text.lastIndexOf(')');
  return { name: text.slice(open + 1, close), rest: text.slice(close + 2).trim().split(' ') };
}

function read(path: string): string | null {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return null; // gone meanwhile
  }
}

/** `root` and every process below it. */
function family(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = read(`/proc/${entry}/stat`);
    if (!stat) continue;
    const parent = Number(statFields(stat).rest[1]);
    children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
  }
  const all: number[] = [];
  const stack = [root];
  while (stack.length > 0) {
    const pid = stack.pop()!;
    all.push(pid);
    stack.push(...(children.get(pid) ?? []));
  }
  return all;
}

export function readCpu(root: number): CpuReading {
  const reading: CpuReading = new Map();
  for (const pid of family(root)) {
    const stat = read(`/proc/${pid}/stat`);
    if (!stat) continue;
    const process = statFields(stat).name;
    let tasks: string[];
    try {
      tasks = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const tid of tasks) {
      const task = read(`/proc/${pid}/task/${tid}/stat`);
      if (!task) continue;
      const { name, rest } = statFields(task);
      // After the name: state, ppid, … utime is field 14 and stime 15 of the whole line.
      const ms = (Number(rest[11]) + Number(rest[12])) * TICK_MS;
      reading.set(`${pid}/${tid}`, { process, thread: name, ms });
    }
  }
  return reading;
}

/**
 * Lines of time per edit between two readings: per process name (summed over the programs given)
 * with its busiest threads.
 */
export function cpuLines(pairs: { name: string; before: CpuReading; after: CpuReading }[], edits: number): string[] {
  const lines: string[] = [];
  for (const { name, before, after } of pairs) {
    const processes = new Map<string, { ms: number; threads: Map<string, number> }>();
    for (const [key, now] of after) {
      const spent = now.ms - (before.get(key)?.ms ?? 0);
      if (spent <= 0) continue;
      const proc = processes.get(now.process) ?? { ms: 0, threads: new Map() };
      proc.ms += spent;
      proc.threads.set(now.thread, (proc.threads.get(now.thread) ?? 0) + spent);
      processes.set(now.process, proc);
    }
    for (const [process, { ms, threads }] of [...processes].sort((a, b) => b[1].ms - a[1].ms)) {
      const top = [...threads].sort((a, b) => b[1] - a[1]).slice(0, 6);
      lines.push(
        `  ${name} ${process}: ${(ms / edits).toFixed(1)} ms per accepted edit (` +
          top.map(([thread, t]) => `${thread} ${(t / edits).toFixed(1)}`).join(', ') +
          ')',
      );
    }
  }
  return lines;
}
