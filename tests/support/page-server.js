// The test origin's files, served by a plain HTTP server that the browser reaches as its proxy.
// Answers may be kept in the browser's cache, so a test file loads the page's modules once rather
// than once for every page it opens (requests a test intercepts are never cached).
//   /            the built page (build/page)
//   /src/        the page's source modules, so a test can load single modules or the whole page
//   /test/       test-only documents and modules (tests/support/page)
//   /engine/     the built page's documents with the board started from its source modules
//                (tests/support/page/engine-fixture.js) instead of the bundle
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const repoRoot = resolve(fileURLToPath(import.meta.url), "../../..");
export const pageDir = join(repoRoot, "build/page");
export const origin = "http://trevalo.test";

const roots = [
  ["/src/", join(repoRoot, "page/src")],
  ["/test/", join(repoRoot, "tests/support/page")],
  ["/engine/", pageDir],
  ["/", pageDir],
];
const engineScript = 'import "/test/engine-fixture.js";';

export const contentTypes = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".ttf": "font/ttf",
  ".png": "image/png",
};

// The file under the test origin's `path`, or null when there is none.
export function fileOf(path) {
  const [prefix, root] = roots.find(([p]) => path.startsWith(p));
  const file = join(root, path.slice(prefix.length));
  return file.startsWith(root + sep) ? file : null;
}

async function answer(request, response) {
  const url = new URL(request.url, origin);
  const send = (status, body, type = "text/plain") => {
    // The files do not change while the tests run.
    response.writeHead(status, { "Content-Type": type, "Cache-Control": status === 200 ? "max-age=3600" : "no-store" });
    response.end(body);
  };
  if (url.origin !== origin) return send(502, "only the test origin is served");
  const path = decodeURIComponent(url.pathname);
  if (path === "/engine/main.js") return send(200, engineScript, contentTypes[".js"]);
  const file = fileOf(path);
  try {
    if (!file) throw new Error("outside the served folders");
    send(200, await readFile(file), contentTypes[extname(file)] || "application/octet-stream");
  } catch {
    send(404, "not found");
  }
}

let server;

// The proxy address ("http://127.0.0.1:<port>") of this process's server, started on first use.
export function pageServer() {
  server ??= new Promise((done, fail) => {
    const http = createServer((request, response) => {
      answer(request, response).catch(() => response.destroy());
    });
    // Connections kept alive between requests would otherwise hold the test process open.
    http.unref();
    http.on("connection", (socket) => socket.unref());
    http.once("error", fail);
    // HTTPS and anything else tunnelled is refused.
    http.on("connect", (_request, socket) => socket.end("HTTP/1.1 502 Bad Gateway\r\n\r\n"));
    http.listen(0, "127.0.0.1", () => done(`http://127.0.0.1:${http.address().port}`));
  });
  return server;
}
