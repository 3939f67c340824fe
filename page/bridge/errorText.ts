// The text a failure shows the user: an Error's own message (native errors arrive as their
// text already), anything else as it prints.
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
