// Drawings on disk: the .kivo container, its validator and the file error.
export { packDocument, unpackDocument, MIMETYPE, type OpenedDocument } from './container';
export { FileError, isFileError } from './fileError';
export { validateDocument } from './validate';
export { ENTRY_TIME } from './zipWrite';
