// DuckDB doing the benchmark's jobs, every value read as text.
// usage: node duckdb_job.mjs vertical OUT IN...   |   node duckdb_job.mjs join OUT LEFT RIGHT KEY
import { DuckDBInstance } from '@duckdb/node-api';

const [job, out, ...rest] = process.argv.slice(2);
const quote = (s) => `'${s.replaceAll("'", "''")}'`;
const instance = await DuckDBInstance.create(':memory:');
const db = await instance.connect();

if (job === 'vertical') {
  const files = '[' + rest.map(quote).join(', ') + ']';
  await db.run(`COPY (SELECT * FROM read_csv(${files}, union_by_name = true, all_varchar = true))
                TO ${quote(out)} (HEADER, DELIMITER ',')`);
} else if (job === 'join') {
  const [left, right, key] = rest;
  // First row per key on the right, in file order, then a left join that keeps every left row.
  await db.run(`COPY (
      WITH l AS (SELECT * FROM read_csv(${quote(left)}, all_varchar = true)),
           r AS (SELECT * EXCLUDE (rn) FROM (
                   SELECT *, row_number() OVER (PARTITION BY "${key}" ORDER BY file_row) AS rn
                   FROM (SELECT *, row_number() OVER () AS file_row FROM read_csv(${quote(right)}, all_varchar = true)))
                 WHERE rn = 1)
      SELECT l.*, r.* EXCLUDE ("${key}", file_row) FROM l LEFT JOIN r ON l."${key}" = r."${key}")
    TO ${quote(out)} (HEADER, DELIMITER ',')`);
} else {
  console.error(`unknown job ${job}`);
  process.exit(2);
}
