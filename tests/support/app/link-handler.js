// A desktop handler for web, mail and phone links that only writes down what it was given: the
// app's link opener reaches it through XDG_DATA_DIRS, so a test sees which links went out.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

// Installs the handler under `folder`; `env` points the app at it, `opened()` answers the links
// handed to it so far, in order.
export function recordingLinkHandler(folder) {
  const opened = join(folder, "opened.txt");
  const applications = join(folder, "applications");
  mkdirSync(applications, { recursive: true });
  const script = join(folder, "record-link");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(script, 0o755);
  const types = ["http", "https", "mailto", "tel"].map((scheme) => `x-scheme-handler/${scheme}`);
  writeFileSync(join(applications, "record-link.desktop"), ["[Desktop Entry]", "Type=Application",
    "Name=Record link", `Exec=${script} %u`, `MimeType=${types.join(";")};`, ""].join("\n"));
  writeFileSync(join(applications, "mimeapps.list"),
    ["[Default Applications]", ...types.map((type) => `${type}=record-link.desktop`), ""].join("\n"));
  return {
    env: { XDG_DATA_DIRS: `${folder}:/usr/share` },
    opened: () => (existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : []),
  };
}
