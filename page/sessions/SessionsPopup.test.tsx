import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { HostingCodes, SessionsButton, SessionsPopup, type SessionsPopupProps } from './SessionsPopup';
import type { HostingInfo } from './types';

const nothing = () => undefined;
const later = async () => undefined;

function popup(changes: Partial<SessionsPopupProps>): string {
  return renderToStaticMarkup(
    <SessionsPopup session={null} people={[]} where={new Map()} name="Ann" onName={nothing} onHost={later} onJoin={later} onLeave={nothing} onClose={nothing} {...changes} />,
  );
}

const info = (changes: Partial<HostingInfo>): HostingInfo => ({ port: 47017, key: 'abcdefgh12345678', lan: '192.168.1.5', public: null, router: 'the router refused the mapping', ...changes });

describe('the sessions pop-up outside a session', () => {
  it('offers hosting and joining with a name', () => {
    const html = popup({});
    expect(html).toContain('<h3>Kivos</h3>');
    expect(html).toContain('placeholder="What the others see you as"');
    expect(html).toContain('maxLength="24"');
    expect(html).toMatch(/<button type="button" class="kivos-wide">Host a session<\/button>/);
    expect(html).toContain('or join one');
    expect(html).toContain('placeholder="Join code"');
    expect(html).toMatch(/<button type="button" disabled="">Join<\/button>/); // no code typed yet
    expect(html).not.toContain('A name first');
  });

  it('a name of only spaces disables both and asks for a name', () => {
    const html = popup({ name: '   ' });
    expect(html).toMatch(/disabled="">Host a session/);
    expect(html).toMatch(/disabled="">Join/);
    expect(html).toContain('A name first, so the others know who you are.');
  });
});

describe('the sessions pop-up in a session', () => {
  const people = [
    { peer: 0, name: 'Hana', colour: '#2f9e44' },
    { peer: 1, name: 'Ann', colour: '#1c7ed6' },
    { peer: 2, name: 'Bo', colour: '#f08c00' },
  ];
  it('lists the people with their places, "you" for the own entry, and the leave button', () => {
    const where = new Map([
      [0, 'frame 3'],
      [2, 'in Walk cycle'],
    ]);
    const html = popup({ session: { role: 'guest', me: 1 }, people, where });
    expect(html).toContain('Hana</span><span class="muted kivos-note">host · frame 3</span>');
    expect(html).toContain('Ann</span><span class="muted kivos-note">you</span>');
    expect(html).toContain('Bo</span><span class="muted kivos-note">in Walk cycle</span>');
    expect(html).toContain('style="background:#f08c00"');
    expect(html).toContain('>Leave</button>');
    expect(html).not.toContain('Host a session');
  });

  it('a guest before the first people list waits for the host', () => {
    expect(popup({ session: { role: 'guest', me: 1 } })).toContain('Waiting to hear from the host…');
  });

  it('the host sees its codes and stops hosting', () => {
    const html = popup({ session: { role: 'host', me: 0, hosting: info({}) }, people: people.slice(0, 1) });
    expect(html).toContain('192.168.1.5:47017/abcdefgh12345678');
    expect(html).toContain('>Stop hosting</button>');
  });

  it('the button counts the people in a session', () => {
    const button = (session: SessionsPopupProps['session']) =>
      renderToStaticMarkup(<SessionsButton open={false} onToggle={nothing} session={session} people={session ? people : []} where={new Map()} name="x" onName={nothing} onHost={later} onJoin={later} onLeave={nothing} />);
    expect(button(null)).toBe('<span class="kivos-at"><button type="button" title="Kivos: animate together - host a session, or join one">Kivos</button></span>');
    expect(button({ role: 'host', me: 0, hosting: info({}) })).toContain('class="on" title="Kivos: animate together - host a session, or join one">Kivos · 3</button>');
  });
});

describe('HostingCodes', () => {
  const cases: [string, Partial<HostingInfo>, string[], string[]][] = [
    ['a public address', { public: '198.51.100.4', router: null }, ['Over the internet', '198.51.100.4:47017/abcdefgh12345678', 'On this network'], ['Not reachable']],
    [
      'a router that refused the mapping',
      {},
      ['Not reachable from the internet: the router refused the mapping. To let people in from outside, forward TCP port 47017 on your router to 192.168.1.5, and give them your public address in place of the one below.', 'On this network'],
      ['Over the internet'],
    ],
    ['neither address', { lan: null }, ['forward TCP port 47017 on your router to this computer,'], ['On this network', 'Over the internet']],
  ];
  it.each(cases)('%s', (_name, changes, shown, absent) => {
    const html = renderToStaticMarkup(<HostingCodes info={info(changes)} />);
    for (const text of shown) expect(html).toContain(text);
    for (const text of absent) expect(html).not.toContain(text);
  });
});
