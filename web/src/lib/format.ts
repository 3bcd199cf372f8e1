/** Nearest whole number, halves upward; float noise such as 28.499999999999996 counts as 28.5. */
export function roundHalfUp(x: number): number {
  return Math.floor(Number(x.toPrecision(12)) + 0.5);
}

const MiB = 1048576;
const KiB = 1024;

/** Byte counts as the progress panel and the update overlay show them: "1.5 MB", "2 KB", "512 B". */
export function format_bytes(x: number): string {
  if (x >= MiB) return `${(roundHalfUp((x * 10) / MiB) / 10).toFixed(1)} MB`;
  if (x >= KiB) return `${roundHalfUp(x / KiB)} KB`;
  return `${x} B`;
}

/**
 * The text of a failure: an error object's message, any other value as text (a command's failure
 * is its error text, shown unchanged).
 */
export function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}
