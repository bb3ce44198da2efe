// What a screenshot shows, read with ImageMagick: its size and how many colours it holds. A blank
// or half-drawn window has a handful; a drawn board or dialog has hundreds.
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { repoRoot } from "./paths.js";

const artifacts = join(repoRoot, "test-artifacts");

// Keeps `picture` (PNG bytes) as test-artifacts/<name> for a person to look at, and answers
// { width, height, colours }.
export function keepPicture(picture, name) {
  mkdirSync(artifacts, { recursive: true });
  const path = join(artifacts, name);
  writeFileSync(path, picture);
  const [width, height, colours] = execFileSync("identify", ["-format", "%w %h %k", path], { encoding: "utf8" })
    .trim().split(" ").map(Number);
  return { width, height, colours };
}
