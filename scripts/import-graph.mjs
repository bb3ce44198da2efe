// The page's import graph, from esbuild's own resolution of the bundle: prints every import
// between the page's modules and fails on a cycle or on an import against the layering (the
// engine and the views know no dialog; the engine knows no view).
// Usage: node scripts/import-graph.mjs
import { build } from "esbuild";
import { dirname, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const source = "page/src/";

const { metafile } = await build({
  entryPoints: [resolve(root, source, "main.js")],
  absWorkingDir: root,
  bundle: true,
  format: "esm",
  write: false,
  metafile: true,
  logLevel: "warning",
});

// Module paths as the page names them, from page/src/.
const name = (path) => relative(source, path);
const edges = [];
for (const [path, input] of Object.entries(metafile.inputs)) {
  for (const { path: target } of input.imports) edges.push([name(path), name(target)]);
}
edges.sort(([a, b], [c, d]) => a.localeCompare(c) || b.localeCompare(d));
for (const [from, to] of edges) console.log(`${from} -> ${to}`);

const layer = (module) => module.split("/")[0];
const forbidden = { engine: ["views", "dialog"], views: ["dialog"] };
const problems = edges
  .filter(([from, to]) => forbidden[layer(from)]?.includes(layer(to)))
  .map(([from, to]) => `${from} imports ${to}: ${layer(from)}/ may not import from ${layer(to)}/`);

// Depth-first search; a module met again while it is still on the path closes a cycle.
const importsOf = new Map();
for (const [from, to] of edges) importsOf.set(from, [...(importsOf.get(from) ?? []), to]);
const done = new Set();
const path = [];
function visit(module) {
  if (done.has(module)) return;
  const at = path.indexOf(module);
  if (at >= 0) {
    problems.push(`cycle: ${[...path.slice(at), module].join(" -> ")}`);
    return;
  }
  path.push(module);
  for (const next of importsOf.get(module) ?? []) visit(next);
  path.pop();
  done.add(module);
}
for (const module of importsOf.keys()) visit(module);

const modules = new Set(edges.flat());
console.log(`${modules.size} modules, ${edges.length} imports`);
if (problems.length) {
  for (const problem of problems) console.error(problem);
  process.exit(1);
}
console.log("no cycles, no imports against the layers");
