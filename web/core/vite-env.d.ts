// Types of the build-time values the web UI reads from Vite's env.
/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Same meaning as the native build option LUMENO_API_BASE_URL. */
  readonly VITE_LUMENO_API_BASE_URL?: string;
  /** Same meaning as the native build option LUMENO_WEB_ORIGIN. */
  readonly VITE_LUMENO_WEB_ORIGIN?: string;
  /** Where people write for help; without it the screens point to the site's contact page. */
  readonly VITE_LUMENO_SUPPORT_EMAIL?: string;
  /** The maker's web site, behind the brand and the maker's name on the guest pages. */
  readonly VITE_LUMENO_MAKER_SITE?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
