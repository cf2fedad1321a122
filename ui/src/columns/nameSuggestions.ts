// Names that plainly mean the same column: equal once letter case, spaces, underscores, hyphens
// and dots are folded away. Nothing is guessed beyond that (no edit distance): "Customer ID",
// "customer_id" and "CustomerID" fold together, "Customer" and "Customer ID" do not.
export function foldName(name: string): string {
  return name.trim().toLowerCase().replace(/[\s_.-]+/g, '');
}

// For each unmatched column that folds to the text of exactly one matched column, that matched
// column: "Same as Customer ID?". A name that folds to nothing is never matched.
export function nameSuggestions(unmatched: string[], matched: string[]): Map<string, string> {
  const byFold = new Map<string, string[]>();
  for (const column of matched) {
    const folded = foldName(column);
    if (folded === '') continue;
    byFold.set(folded, [...(byFold.get(folded) ?? []), column]);
  }
  const suggestions = new Map<string, string>();
  for (const column of unmatched) {
    const candidates = byFold.get(foldName(column)) ?? [];
    if (candidates.length === 1) suggestions.set(column, candidates[0]);
  }
  return suggestions;
}
