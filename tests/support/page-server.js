// The test origin's files, served by a plain HTTP server that the browser reaches as its proxy.
// Answers may be kept in the browser's cache, so a test file loads the page's modules once rather
// than once for every page it opens (requests a test intercepts are never cached).
//   /            the built page (build/page)
//   /src/        the page's source modules, so a test can load single modules or the whole page
//   /contract/   the bridge's contract, which the source modules import
//   /test/       test-only documents and modules (tests/support/page)
//   /engine/     the built page's documents with the board started from its source modules
//                (tests/support/page/engine-fixture.js) instead of the bundle
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

export const repoRoot = resolve(fileURLToPath(import.meta.url), "../../..");
export const pageDir = join(repoRoot, "build/page");
export const origin = "http://trevalo.test";

const roots = [
  ["/src/", join(repoRoot, "page/src")],
  ["/contract/", join(repoRoot, "contract")],
  ["/test/", join(repoRoot, "tests/support/page")],
  ["/engine/", pageDir],
  ["/", pageDir],
];
const engineScript = 'import "/test/engine-fixture.js";';

const contentTypes = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".ttf": "font/ttf",
  ".png": "image/png",
};

// What the test origin answers for `path`: { status, body, contentType }.
export async function answerFor(path) {
  if (path === "/engine/main.js") return { status: 200, body: engineScript, contentType: contentTypes[".js"] };
  const [prefix, root] = roots.find(([p]) => path.startsWith(p));
  const file = join(root, path.slice(prefix.length));
  try {
    if (!file.startsWith(root + sep)) throw new Error("outside the served folders");
    return { status: 200, body: await readFile(file), contentType: contentTypes[extname(file)] || "application/octet-stream" };
  } catch {
    return { status: 404, body: "not found", contentType: "text/plain" };
  }
}

async function answer(request, response) {
  const url = new URL(request.url, origin);
  const { status, body, contentType } = url.origin === origin ? await answerFor(decodeURIComponent(url.pathname))
    : { status: 502, body: "only the test origin is served", contentType: "text/plain" };
  // The files do not change while the tests run.
  response.writeHead(status, { "Content-Type": contentType, "Cache-Control": status === 200 ? "max-age=3600" : "no-store" });
  response.end(body);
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
    // A browser that closes resets the connections it kept; that ends them and nothing more.
    http.on("connection", (socket) => {
      socket.unref();
      socket.on("error", () => socket.destroy());
    });
    http.once("error", fail);
    // HTTPS and anything else tunnelled is refused.
    http.on("connect", (_request, socket) => socket.end("HTTP/1.1 502 Bad Gateway\r\n\r\n"));
    http.listen(0, "127.0.0.1", () => done(`http://127.0.0.1:${http.address().port}`));
  });
  return server;
}
