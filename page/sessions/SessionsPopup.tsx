// The sessions button of the top bar and its pop-up: a name, hosting or joining outside a
// session; the join codes while hosting; the people and where they are in a session.
import { type KeyboardEvent, type RefObject, useEffect, useRef, useState } from 'react';

import { errorText } from '../bridge/errorText';
import { copyText } from './copyText';
import { joinCode } from './joinCode';
import { NAME_LIMIT } from './people';
import type { HostingInfo, PeerId, Person, SessionState } from './types';

export const COPIED_FOR = 1400;
const BUTTON_TIP = 'Kivos: animate together - host a session, or join one';
export const LOOKING_FOR_ROUTER = 'Looking for a router to let people in from the internet…';

export function sessionsLabel(session: SessionState | null, people: readonly Person[]): string {
  return session ? `Kivos · ${people.length}` : 'Kivos';
}

export function JoinCodeRow({ label, code }: { label: string; code: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  const copy = async () => {
    try {
      await copyText(code);
    } catch {
      return;
    }
    setCopied(true);
    // Counted from the first press: pressing again while it reads "Copied" adds no time.
    if (timer.current !== null) return;
    timer.current = setTimeout(() => {
      timer.current = null;
      setCopied(false);
    }, COPIED_FOR);
  };
  return (
    <div className="kivos-code">
      <div className="muted">{label}</div>
      <div className="kivos-code-row">
        <code className="kivos-code-text">{code}</code>
        <button type="button" onClick={() => void copy()}>
          {copied ? 'Copied' : 'Copy'}
        </button>
      </div>
    </div>
  );
}

export function HostingCodes({ info }: { info: HostingInfo }) {
  return (
    <div className="kivos-codes">
      {info.public !== null ? (
        <JoinCodeRow label="Over the internet" code={joinCode(info.public, info.port, info.key)} />
      ) : (
        <p className="muted kivos-forward">
          {`Not reachable from the internet: ${info.router ?? 'no port mapping was made'}. To let people in from outside, forward TCP port ${info.port} on your router to ${info.lan ?? 'this computer'}, and give them your public address in place of the one below.`}
        </p>
      )}
      {info.lan !== null && <JoinCodeRow label="On this network" code={joinCode(info.lan, info.port, info.key)} />}
    </div>
  );
}

export interface SessionsPopupProps {
  session: SessionState | null;
  people: readonly Person[];
  where: ReadonlyMap<PeerId, string>;
  name: string;
  onName(name: string): void;
  onHost(): Promise<void>;
  onJoin(code: string): Promise<void>;
  onLeave(): void;
  onClose(): void;
  /** The top-bar button: a press on it is left to its own toggle. */
  anchor?: RefObject<HTMLElement | null>;
}

function personNote(person: Person, me: PeerId, where: ReadonlyMap<PeerId, string>): string {
  if (person.peer === me) return 'you';
  return [person.peer === 0 ? 'host' : '', where.get(person.peer) ?? ''].filter((part) => part !== '').join(' · ');
}

export function SessionsPopup(props: SessionsPopupProps) {
  const { session, people, where, name, onName, onHost, onJoin, onLeave, onClose, anchor } = props;
  const [code, setCode] = useState('');
  // Which action runs; the ref answers at once, before React has rendered the change.
  const [running, setRunning] = useState<'host' | 'join' | null>(null);
  const runningRef = useRef(false);
  const busy = running !== null;
  const [trouble, setTrouble] = useState<string | null>(null);
  const box = useRef<HTMLDivElement | null>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === 'Escape') closeRef.current();
    };
    const onPress = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (target && (box.current?.contains(target) || anchor?.current?.contains(target))) return;
      closeRef.current();
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('pointerdown', onPress, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('pointerdown', onPress, true);
    };
  }, [anchor]);

  // One action at a time: a second press or Enter while one runs does nothing.
  const run = async (which: 'host' | 'join', action: () => Promise<void>) => {
    if (runningRef.current) return;
    runningRef.current = true;
    setRunning(which);
    setTrouble(null);
    try {
      await action();
    } catch (error) {
      setTrouble(errorText(error));
    } finally {
      runningRef.current = false;
      setRunning(null);
    }
  };

  const named = name.trim() !== '';
  const canJoin = !busy && named && code.trim() !== '';
  const onCodeKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter' && named && code.trim() !== '') void run('join', () => onJoin(code));
  };

  return (
    <div className="kivos-pop" ref={box} role="dialog" aria-label="Kivos">
      <h3>Kivos</h3>
      {session === null && (
        <>
          <label className="kivos-field">
            <span>Your name</span>
            <input type="text" value={name} maxLength={NAME_LIMIT} placeholder="What the others see you as" onChange={(event) => onName(event.target.value)} />
          </label>
          <button type="button" className="kivos-wide" disabled={busy || !named} onClick={() => void run('host', onHost)}>
            Host a session
          </button>
          {running === 'host' && <p className="muted kivos-looking">{LOOKING_FOR_ROUTER}</p>}
          <div className="muted kivos-or">or join one</div>
          <div className="kivos-join">
            <input type="text" value={code} placeholder="Join code" spellCheck={false} onChange={(event) => setCode(event.target.value)} onKeyDown={onCodeKey} />
            <button type="button" disabled={!canJoin} onClick={() => void run('join', () => onJoin(code))}>
              Join
            </button>
          </div>
          {!named && <p className="muted">A name first, so the others know who you are.</p>}
        </>
      )}
      {session?.role === 'host' && session.hosting && <HostingCodes info={session.hosting} />}
      {session !== null && (
        <>
          <ul className="kivos-people">
            {people.map((person) => (
              <li key={person.peer}>
                <span className="kivos-swatch" style={{ background: person.colour }} />
                <span className="kivos-name">{person.name}</span>
                <span className="muted kivos-note">{personNote(person, session.me, where)}</span>
              </li>
            ))}
          </ul>
          {people.length === 0 && <p className="muted">Waiting to hear from the host…</p>}
          <button type="button" className="kivos-wide" onClick={onLeave}>
            {session.role === 'host' ? 'Stop hosting' : 'Leave'}
          </button>
        </>
      )}
      {trouble !== null && <p className="trouble">{trouble}</p>}
    </div>
  );
}

export interface SessionsButtonProps extends Omit<SessionsPopupProps, 'onClose' | 'anchor'> {
  open: boolean;
  onToggle(open: boolean): void;
}

/** The top bar's "Kivos" button, anchoring its pop-up. */
export function SessionsButton(props: SessionsButtonProps) {
  const { open, onToggle, ...popup } = props;
  const anchor = useRef<HTMLButtonElement | null>(null);
  return (
    <span className="kivos-at">
      <button ref={anchor} type="button" className={props.session ? 'on' : undefined} title={BUTTON_TIP} onClick={() => onToggle(!open)}>
        {sessionsLabel(props.session, props.people)}
      </button>
      {open && <SessionsPopup {...popup} anchor={anchor} onClose={() => onToggle(false)} />}
    </span>
  );
}
