/** Joins class names, skipping empty ones; the caller's class comes last. */
export function cx(...names: (string | false | null | undefined)[]): string {
  return names.filter(Boolean).join(' ');
}
