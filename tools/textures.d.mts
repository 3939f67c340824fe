export function greyPng(width: number, height: number, grey: Uint8Array): Buffer;
export function makeTextures(): Record<string, Buffer>;
export function splatterTipAddress(): string;
export function makeIcon(): Uint8Array;
