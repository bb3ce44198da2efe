// A small W3C WebDriver client over fetch: enough to drive the real application through
// WebKitWebDriver (sessions, scripts, elements, keys, pointer actions, screenshots).

// The W3C key under which an element reference travels.
const elementKey = "element-6066-11e4-a52e-4f735466cecf";

// The code points WebDriver uses for special keys in sendKeys and key actions.
export const Keys = Object.freeze({
  enter: "\uE007",
  escape: "\uE00C",
  tab: "\uE004",
  backspace: "\uE003",
  control: "\uE009",
  shift: "\uE008",
  arrowLeft: "\uE012",
  arrowUp: "\uE013",
  arrowRight: "\uE014",
  arrowDown: "\uE015",
});

export class WebDriverError extends Error {
  constructor(method, path, status, value) {
    super(`${method} ${path} failed (HTTP ${status}): ${value?.error ?? "unknown"} ${value?.message ?? ""}`.trim());
    this.name = "WebDriverError";
    this.error = value?.error;
  }
}

async function request(baseUrl, method, path, body, timeoutMs = 60_000) {
  const response = await fetch(`${baseUrl}${path}`, {
    method,
    headers: body === undefined ? {} : { "Content-Type": "application/json; charset=utf-8" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const text = await response.text();
  let parsed;
  try {
    parsed = text ? JSON.parse(text) : {};
  } catch {
    throw new WebDriverError(method, path, response.status, { error: "malformed answer", message: text });
  }
  if (!response.ok || parsed.value?.error) throw new WebDriverError(method, path, response.status, parsed.value);
  return parsed.value;
}

// A function or a function's source becomes the body of a WebDriver script; arguments reach it
// as its parameters.
function scriptOf(fn) {
  return typeof fn === "function" ? `return (${fn}).apply(null, arguments);` : fn;
}

export class Element {
  constructor(session, id) {
    this.session = session;
    this.id = id;
  }

  toJSON() {
    return { [elementKey]: this.id };
  }

  click() {
    return this.session.command("POST", `/element/${this.id}/click`, {});
  }

  sendKeys(text) {
    return this.session.command("POST", `/element/${this.id}/value`, { text });
  }

  text() {
    return this.session.command("GET", `/element/${this.id}/text`);
  }

  attribute(name) {
    return this.session.command("GET", `/element/${this.id}/attribute/${encodeURIComponent(name)}`);
  }

  rect() {
    return this.session.command("GET", `/element/${this.id}/rect`);
  }
}

export class Session {
  constructor(baseUrl, id, capabilities) {
    this.baseUrl = baseUrl;
    this.id = id;
    this.capabilities = capabilities;
  }

  static async create(baseUrl, capabilities, { timeoutMs = 60_000 } = {}) {
    const value = await request(baseUrl, "POST", "/session", { capabilities: { alwaysMatch: capabilities } }, timeoutMs);
    return new Session(baseUrl, value.sessionId, value.capabilities);
  }

  command(method, path, body, timeoutMs) {
    return request(this.baseUrl, method, `/session/${this.id}${path}`, body, timeoutMs);
  }

  #wrap(value) {
    if (value && typeof value === "object") {
      if (typeof value[elementKey] === "string") return new Element(this, value[elementKey]);
      if (Array.isArray(value)) return value.map((item) => this.#wrap(item));
    }
    return value;
  }

  async execute(fn, ...args) {
    return this.#wrap(await this.command("POST", "/execute/sync", { script: scriptOf(fn), args }));
  }

  // Runs an async function (or one returning a promise) in the page and answers its result. A
  // rejection comes back as an Error carrying the page's reason in `reason`.
  async executeAsync(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
        .then((value) => done({ value }), (reason) => done({ reason: String(reason && reason.stack || reason) }));`;
    const answer = await this.command("POST", "/execute/async", { script, args });
    if (answer && "reason" in answer) {
      const error = new Error(`page script failed: ${answer.reason}`);
      error.reason = answer.reason;
      throw error;
    }
    return this.#wrap(answer?.value);
  }

  // Polls a page function until it answers something truthy, and answers that.
  async waitFor(fn, { timeoutMs = 10_000, intervalMs = 50, message } = {}, ...args) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.execute(fn, ...args);
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${message ?? fn}`);
      await new Promise((resolve) => setTimeout(resolve, intervalMs));
    }
  }

  async findElement(css) {
    const value = await this.command("POST", "/element", { using: "css selector", value: css });
    return new Element(this, value[elementKey]);
  }

  async findElements(css) {
    const values = await this.command("POST", "/elements", { using: "css selector", value: css });
    return values.map((value) => new Element(this, value[elementKey]));
  }

  navigate(url) {
    return this.command("POST", "/url", { url });
  }

  url() {
    return this.command("GET", "/url");
  }

  title() {
    return this.command("GET", "/title");
  }

  windowHandle() {
    return this.command("GET", "/window");
  }

  // Sends W3C action sequences, e.g. [{ type: "key", id: "keyboard", actions: [...] }].
  performActions(actions) {
    return this.command("POST", "/actions", { actions });
  }

  releaseActions() {
    return this.command("DELETE", "/actions");
  }

  // Presses and releases each key of `keys` in order, holding the modifiers listed in `hold`.
  async pressKeys(keys, { hold = [] } = {}) {
    const actions = [
      ...hold.map((value) => ({ type: "keyDown", value })),
      ...[...keys].flatMap((value) => [{ type: "keyDown", value }, { type: "keyUp", value }]),
      ...hold.toReversed().map((value) => ({ type: "keyUp", value })),
    ];
    await this.performActions([{ type: "key", id: "keyboard", actions }]);
  }

  // The page as a PNG buffer.
  async screenshot() {
    return Buffer.from(await this.command("GET", "/screenshot"), "base64");
  }

  async delete({ timeoutMs = 10_000 } = {}) {
    await request(this.baseUrl, "DELETE", `/session/${this.id}`, undefined, timeoutMs);
  }
}

// Answers once the driver at `baseUrl` accepts sessions, or throws after `timeoutMs`.
export async function waitForDriver(baseUrl, { timeoutMs = 10_000, isAlive = () => true } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const status = await request(baseUrl, "GET", "/status", undefined, 1000);
      if (status?.ready) return;
    } catch {
      // not listening yet
    }
    if (!isAlive()) throw new Error(`the WebDriver at ${baseUrl} ended before it was ready`);
    if (Date.now() > deadline) throw new Error(`the WebDriver at ${baseUrl} did not start`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
