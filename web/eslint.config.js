// Lint rules for the web UI: type-aware TypeScript checks, the Rules of React,
// and a fence keeping the shell's injected globals inside the desktop bridge.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import { defineConfig, globalIgnores } from 'eslint/config';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default defineConfig([
  globalIgnores(['dist', 'node_modules']),
  { linterOptions: { reportUnusedDisableDirectives: 'error' } },
  js.configs.recommended,
  tseslint.configs.strictTypeChecked,
  tseslint.configs.stylisticTypeChecked,
  {
    languageOptions: {
      parserOptions: {
        projectService: true,
        tsconfigRootDir: import.meta.dirname,
      },
    },
  },
  {
    files: ['**/*.js'],
    extends: [tseslint.configs.disableTypeChecked],
  },
  {
    // Node scripts that drive a browser: both sets of globals appear in them.
    files: ['tests/**/*.js'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    files: ['**/*.tsx'],
    extends: [reactHooks.configs.flat.recommended],
  },
  {
    // The naming style of CONTRIBUTING.md: camelCase values, PascalCase types and
    // components, UPPER_CASE module constants; wire and style keys keep their own spelling.
    files: ['**/*.{ts,tsx}'],
    rules: {
      '@typescript-eslint/naming-convention': [
        'error',
        { selector: 'default', format: ['camelCase'] },
        { selector: 'import', format: ['camelCase', 'PascalCase'] },
        { selector: 'variable', format: ['camelCase', 'PascalCase', 'UPPER_CASE'] },
        { selector: 'function', format: ['camelCase', 'PascalCase'] },
        { selector: 'parameter', format: ['camelCase', 'PascalCase'], leadingUnderscore: 'allow' },
        { selector: 'typeLike', format: ['PascalCase'] },
        {
          selector: ['objectLiteralProperty', 'objectLiteralMethod', 'typeProperty', 'typeMethod'],
          format: null,
        },
      ],
    },
  },
  {
    files: ['{core,screens,upload}/**/*.{ts,tsx}'],
    ignores: ['core/desktop/bridge.ts', '**/*.test.{ts,tsx}'],
    rules: {
      // One module owns the shell's globals so host differences live in one place.
      'no-restricted-properties': [
        'error',
        {
          object: 'window',
          property: '__LUMENO_IPC__',
          message: 'Use core/desktop/bridge.ts.',
        },
        {
          object: 'window',
          property: '__LUMENO_DESKTOP__',
          message: 'Use core/desktop/bridge.ts.',
        },
        {
          object: 'window',
          property: '__LUMENO_SERVICE__',
          message: 'Use core/desktop/bridge.ts.',
        },
      ],
    },
  },
]);
