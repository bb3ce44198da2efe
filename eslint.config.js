import js from "@eslint/js";
import globals from "globals";

export default [
  { ignores: ["build/**", "node_modules/**", "test-artifacts/**"] },
  js.configs.recommended,
  {
    files: ["page/src/**/*.js"],
    languageOptions: {
      sourceType: "module",
      globals: { ...globals.browser, bootstrap: "readonly" },
    },
  },
  {
    // Scripts the host injects into the page: classic scripts, not modules.
    files: ["host/**/*.js"],
    languageOptions: {
      sourceType: "script",
      globals: globals.browser,
    },
  },
  {
    files: ["tests/**/*.js", "tests/**/*.mjs", "bench/**/*.js", "bench/**/*.mjs", "scripts/**/*.mjs", "*.js"],
    languageOptions: {
      sourceType: "module",
      globals: { ...globals.node, ...globals.browser },
    },
  },
  {
    rules: {
      "no-implicit-globals": "error",
      "no-var": "error",
      "prefer-const": "error",
      eqeqeq: ["error", "always"],
      "no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
];
