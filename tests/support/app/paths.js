// Where the built application and its test helpers are.
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const repoRoot = resolve(fileURLToPath(import.meta.url), "../../../..");
export const appBinary = join(repoRoot, "build/trevalo");
export const helperDir = join(repoRoot, "build/tests/e2e/helpers");
