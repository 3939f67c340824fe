// The real file system, dialogs and container behind the main window's file actions.
import { message } from '../bridge/dialogs';
import { hasScenes } from '../model';
import { isFileError, packDocument, unpackDocument } from './index';
import type { FileIo } from './fileActions';
import { askOpenPath, askSavePath, readFile, writeFile } from './fileFunctions';

export const fileIo: FileIo = {
  readFile,
  writeFile,
  askOpenPath,
  askSavePath,
  message,
  packDocument,
  unpackDocument,
  isFileError,
  hasScenes,
};
