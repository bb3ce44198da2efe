// Prints the host's header of the bridge contract (contract/bridge.js): each command's arguments
// and kinds, and the names of the events. host/CMakeLists.txt writes it at configure time.
// Usage: node scripts/bridge-contract.mjs
import { ARGUMENT_KINDS, COMMANDS, EVENTS } from "../contract/bridge.js";

const identifier = (name) => name.replaceAll("-", "_");
const quoted = (text) => JSON.stringify(text);

const lines = [
  "// Written by host/CMakeLists.txt from contract/bridge.js (scripts/bridge-contract.mjs).",
  "#pragma once",
  "",
  "#include <array>",
  "#include <span>",
  "#include <string_view>",
  "",
  "namespace trevalo::contract {",
  "",
  `enum class ArgumentKind { ${ARGUMENT_KINDS.join(", ")} };`,
  "",
  "struct Argument {",
  "  std::string_view name;",
  "  ArgumentKind kind;",
  "};",
  "",
  "struct Command {",
  "  std::string_view name;",
  "  std::span<const Argument> arguments;",
  "};",
  "",
  "// An event's name; made only here, so the host sends no event the page was not told of.",
  "struct Event {",
  "  std::string_view name;",
  "};",
  "",
  "namespace arguments {",
];
for (const [name, { arguments: args }] of Object.entries(COMMANDS)) {
  const list = Object.entries(args).map(([arg, kind]) => {
    if (!ARGUMENT_KINDS.includes(kind)) throw new Error(`${name}: argument ${arg} has no kind "${kind}"`);
    return `{${quoted(arg)}, ArgumentKind::${kind}}`;
  });
  lines.push(`inline constexpr std::array<Argument, ${list.length}> ${name}{${list.length ? `{${list.join(", ")}}` : ""}};`);
}
lines.push("} // namespace arguments", "", "namespace command {");
for (const name of Object.keys(COMMANDS)) {
  lines.push(`inline constexpr Command ${name}{${quoted(name)}, arguments::${name}};`);
}
lines.push("} // namespace command", "");
lines.push(`inline constexpr std::array<Command, ${Object.keys(COMMANDS).length}> commands{{`);
for (const name of Object.keys(COMMANDS)) lines.push(`    command::${name},`);
lines.push("}};", "", "namespace event {");
for (const name of Object.keys(EVENTS)) lines.push(`inline constexpr Event ${identifier(name)}{${quoted(name)}};`);
lines.push("} // namespace event", "");
lines.push(`inline constexpr std::array<Event, ${Object.keys(EVENTS).length}> events{{`);
for (const name of Object.keys(EVENTS)) lines.push(`    event::${identifier(name)},`);
lines.push("}};", "", "} // namespace trevalo::contract", "");
process.stdout.write(lines.join("\n"));
