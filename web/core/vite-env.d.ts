// Types of the build-time values the web UI reads from Vite's env.
/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Same meaning as the native build option LUMENO_API_BASE_URL. */
  readonly VITE_LUMENO_API_BASE_URL?: string;
  /** Same meaning as the native build option LUMENO_WEB_ORIGIN. */
  readonly VITE_LUMENO_WEB_ORIGIN?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
