// polars (nodejs-polars) doing the benchmark's jobs, every value read as text.
// usage: node polars_job.mjs vertical OUT IN...   |   node polars_job.mjs join OUT LEFT RIGHT KEY
// The jobs vertical-streaming and join-streaming do the same lazily: scanned inputs, the result
// sunk to the file by polars' streaming engine.
import { createRequire } from 'node:module';
const require = createRequire(import.meta.url);
const pl = require('nodejs-polars');

const [job, out, ...rest] = process.argv.slice(2);
// inferSchemaLength 0 reads every column as text.
const read = (path) => pl.readCSV(path, { inferSchemaLength: 0 });
const scan = (path) => pl.scanCSV(path, { inferSchemaLength: 0 });

if (job === 'vertical') {
  pl.concat(rest.map(read), { how: 'diagonal' }).writeCSV(out);
} else if (job === 'join') {
  const [left, right, key] = rest;
  const firstPerKey = read(right).unique({ subset: key, keep: 'first', maintainOrder: true });
  read(left).join(firstPerKey, { on: key, how: 'left' }).writeCSV(out);
} else if (job === 'vertical-streaming') {
  pl.concat(rest.map(scan), { how: 'diagonal' }).sinkCSV(out).collectSync();
} else if (job === 'join-streaming') {
  const [left, right, key] = rest;
  const firstPerKey = scan(right).unique({ subset: key, keep: 'first', maintainOrder: true });
  scan(left).join(firstPerKey, { on: key, how: 'left' }).sinkCSV(out).collectSync();
} else {
  console.error(`unknown job ${job}`);
  process.exit(2);
}
