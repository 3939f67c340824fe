// File I/O for main windows under test that never touch a file: reads answer nothing, writes
// and messages are taken, and every dialog is cancelled.
import type { FileIo } from '../../files/fileActions';
import { hasScenes } from '../../model/document';

export const quietFileIo: FileIo = {
  readFile: async () => new Uint8Array(),
  writeFile: async () => undefined,
  askOpenPath: async () => null,
  askSavePath: async () => null,
  message: async () => undefined,
  packDocument: () => new Uint8Array(),
  unpackDocument: () => {
    throw new Error('not here');
  },
  isFileError: () => false,
  hasScenes,
};
