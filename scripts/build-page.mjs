// Writes the served page tree (exactly the page files the host serves) and the GResource
// manifest that embeds them. Usage: node scripts/build-page.mjs <out-dir> <gresource-xml> [version]
// The version (the build's, package.json's without one) is written into the About dialog.
// With `--served` it prints the served paths as JSON instead: the host's table of page files is
// made from them (host/CMakeLists.txt), so the list is kept here only.
import { copyFile, mkdir, readFile, rm, writeFile } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");

const fonts = "/usr/share/fonts/truetype/jetbrains-mono";
const copied = {
  "index.html": "page/index.html",
  "help.html": "page/help.html",
  "styles.css": "page/styles.css",
  "assets/vendor/css/bootstrap.min.css": "node_modules/bootstrap/dist/css/bootstrap.min.css",
  "assets/vendor/css/bootstrap-icons.min.css":
    "node_modules/bootstrap-icons/font/bootstrap-icons.min.css",
  "assets/vendor/css/fonts/bootstrap-icons.woff2":
    "node_modules/bootstrap-icons/font/fonts/bootstrap-icons.woff2",
  "assets/vendor/css/fonts/bootstrap-icons.woff":
    "node_modules/bootstrap-icons/font/fonts/bootstrap-icons.woff",
  "assets/vendor/js/bootstrap.bundle.min.js": "node_modules/bootstrap/dist/js/bootstrap.bundle.min.js",
  "assets/fonts/JetBrainsMono-Regular.ttf": `${fonts}/JetBrainsMono-Regular.ttf`,
  "assets/fonts/JetBrainsMono-Bold.ttf": `${fonts}/JetBrainsMono-Bold.ttf`,
  "assets/img/nome.png": "page/assets/img/nome.png",
};
// The bundle of page/src, beside the copied files.
const bundle = "main.js";
const served = [...Object.keys(copied), bundle].sort();

if (process.argv[2] === "--served") {
  process.stdout.write(JSON.stringify(served));
  process.exit(0);
}
const [outDir, manifestPath] = process.argv.slice(2, 4).map((p) => resolve(p));
const version = process.argv[4] ?? JSON.parse(await readFile(join(root, "package.json"), "utf8")).version;
if (!outDir || !manifestPath) {
  console.error("usage: build-page.mjs <out-dir> <gresource-xml> | --served");
  process.exit(2);
}
const { build } = await import("esbuild");

await rm(outDir, { recursive: true, force: true });
for (const [target, source] of Object.entries(copied)) {
  const to = join(outDir, target);
  await mkdir(dirname(to), { recursive: true });
  await copyFile(source.startsWith("/") ? source : join(root, source), to);
}
const index = join(outDir, "index.html");
await writeFile(index, (await readFile(index, "utf8")).replaceAll("@TREVALO_VERSION@", version));
await build({
  entryPoints: [join(root, "page/src/main.js")],
  outfile: join(outDir, bundle),
  bundle: true,
  format: "esm",
  minify: false,
  target: "es2022",
  logLevel: "warning",
});

const entries = served
  .map((path) => `    <file alias="${path}" compressed="true">${join(outDir, path)}</file>`)
  .join("\n");
await writeFile(
  manifestPath,
  `<?xml version="1.0" encoding="UTF-8"?>
<gresources>
  <gresource prefix="/app/trevalo/page">
${entries}
  </gresource>
</gresources>
`,
);
