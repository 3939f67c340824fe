// The error of files that cannot be read as drawings. Its message is shown to the user as it
// stands; any other error met while opening is unexpected and gets a sentence of the caller's.

export class FileError extends Error {
  override readonly name = 'FileError';
}

export function isFileError(error: unknown): error is FileError {
  return error instanceof FileError;
}

export const NOT_KIVO_OR_DAMAGED = "This file isn't a .kivo file, or it is damaged.";
export const NOT_KIVO = "This file isn't a .kivo file.";
export const DOCUMENT_UNREADABLE = "This .kivo file is damaged: its document can't be read.";
export const NO_SCHEMA = 'This .kivo file is damaged: it has no schema version.';
export const NEWER_VERSION = 'This file was made by a newer version of Kivo. Update Kivo to open it.';

export function damaged(path: string): FileError {
  return new FileError(`This .kivo file is damaged (${path}).`);
}
