// Validates CycloneDX 1.6 JSON SBOMs with the CycloneDX library's strict
// validator (no property the schema does not define), and parses every
// license expression in them as SPDX syntax, since the schema takes any
// string. Prints one line per file; exits 1 if any is invalid.
// Usage: node validate.mjs FILE...
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import * as CDX from '@cyclonedx/cyclonedx-library';

const require = createRequire(import.meta.url);
const parseExpression = require('spdx-expression-parse');

function expressions(bom) {
  return [bom.metadata?.component, ...(bom.components ?? [])]
    .flatMap((component) => component?.licenses ?? [])
    .filter((license) => license.expression !== undefined)
    .map((license) => license.expression);
}

const validator = new CDX.Validation.JsonStrictValidator(CDX.Spec.Version.v1dot6);
let failed = false;
for (const file of process.argv.slice(2)) {
  const text = await readFile(file, 'utf8');
  const errors = await validator.validate(text);
  const problems = errors === null ? [] : [JSON.stringify(errors, null, 2)];
  const bom = JSON.parse(text);
  if (bom.specVersion !== '1.6') problems.push(`specVersion ${bom.specVersion}, not 1.6`);
  const found = expressions(bom);
  for (const expression of found) {
    try {
      parseExpression(expression);
    } catch (error) {
      problems.push(`license expression "${expression}": ${error.message}`);
    }
  }
  if (problems.length) {
    failed = true;
    console.log(`${file}: not valid CycloneDX 1.6:\n${problems.join('\n')}`);
  } else {
    console.log(`${file}: valid CycloneDX 1.6, ${found.length} license expressions`);
  }
}
process.exit(failed ? 1 : 0);
