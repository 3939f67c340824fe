export function png(width: number, height: number, channels: 1 | 4, samples: Uint8Array): Buffer;
export function makeTextures(): Record<string, Buffer>;
export function splatterTipAddress(): string;
export function makeIcon(): Uint8Array;
