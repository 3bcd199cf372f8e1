export interface SizeRow {
  file: string;
  kind: string | null;
  raw: number;
  stored: number;
  budget: number | null;
}
export const budgets: { kind: string; pattern: RegExp; budget: number | null }[];
export function pageSizes(dist: string): SizeRow[];
export function formatSizes(rows: SizeRow[]): string;
