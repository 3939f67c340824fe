import { describe, expect, it } from 'vitest';

import { askDestination, type DestinationDialogs, SEQUENCE_FOLDER_TITLE, withExtension } from './exportDestination';

function dialogs(answer: () => Promise<string | null>) {
  const asked: { dialog: string; options: unknown }[] = [];
  const errors: string[] = [];
  const fake: DestinationDialogs = {
    open: (options) => (asked.push({ dialog: 'open', options }), answer()),
    save: (options) => (asked.push({ dialog: 'save', options }), answer()),
    showError: async (text) => void errors.push(text),
  };
  return { fake, asked, errors };
}

describe('where an export goes', () => {
  it.each([
    ['/home/a/walk', 'mp4', '/home/a/walk.mp4'],
    ['/home/a/walk.', 'gif', '/home/a/walk.gif'],
    ['/home/a/walk.mp4', 'mp4', '/home/a/walk.mp4'],
    ['/home/a/walk.png', 'mp4', '/home/a/walk.png'],
    ['/home/a/walk.v2', 'mp4', '/home/a/walk.v2'],
    ['/home/a.b/walk', 'png', '/home/a.b/walk.png'],
    ['/home/a/.walk', 'gif', '/home/a/.walk.gif'],
  ])('%s as %s is written at %s', (chosen, extension, path) => {
    expect(withExtension(chosen, extension)).toBe(path);
  });

  it.each([
    ['video', 'MP4 video', 'Walk.mp4', '/tmp/out/walk.mp4'],
    ['gif', 'GIF', 'Walk.gif', '/tmp/out/walk.gif'],
    ['image', 'PNG image', 'Walk.png', '/tmp/out/walk.png'],
  ] as const)('a %s is saved through the save dialog with the filter %s, offering %s', async (kind, filter, offered, path) => {
    const { fake, asked } = dialogs(async () => '/tmp/out/walk');
    expect(await askDestination(kind, 'Walk', fake)).toBe(path);
    expect(asked).toEqual([{ dialog: 'save', options: { filters: [{ name: filter, extensions: [path.slice(-3)] }], defaultPath: offered } }]);
  });

  it.each([
    ['a saved drawing', '/home/a/art', { directory: true, title: SEQUENCE_FOLDER_TITLE, defaultPath: '/home/a/art' }],
    ['a drawing never saved', null, { directory: true, title: SEQUENCE_FOLDER_TITLE }],
  ])('a sequence of %s goes to one folder, its name as chosen, asked for by name', async (_what, folder, options) => {
    const { fake, asked } = dialogs(async () => '/tmp/out/frames');
    expect(await askDestination('frames', 'Walk', fake, folder)).toBe('/tmp/out/frames');
    expect(asked).toEqual([{ dialog: 'open', options }]);
  });

  it.each(['video', 'frames'] as const)('a %s dialog that picks nothing answers null', async (kind) => {
    const { fake, errors } = dialogs(async () => null);
    expect(await askDestination(kind, 'Walk', fake)).toBeNull();
    expect(errors).toEqual([]);
  });

  it.each(['video', 'gif', 'image', 'frames'] as const)('a %s dialog that fails shows its text and answers null', async (kind) => {
    const { fake, errors } = dialogs(async () => Promise.reject('invalid args `filters` for command `plugin:dialog|save`: not a list'));
    expect(await askDestination(kind, 'Walk', fake)).toBeNull();
    expect(errors).toEqual(['invalid args `filters` for command `plugin:dialog|save`: not a list']);
  });

  it('a failing error message is not a rejection either', async () => {
    const { fake } = dialogs(async () => Promise.reject(new Error('no dialogs')));
    fake.showError = async () => Promise.reject(new Error('no message either'));
    expect(await askDestination('gif', 'Walk', fake)).toBeNull();
  });
});
