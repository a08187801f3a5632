// Types of the globals the desktop shell injects into its own pages.
// Only desktop/bridge.ts reads them; the rest of the UI goes through that module.
export {};

declare global {
  interface LumenoIpc {
    /** Resolves with the command's JSON result; rejects with the error string. */
    invoke(command: string, args?: Readonly<Record<string, unknown>>): Promise<unknown>;
    /** Resolves once subscribed, with the function that unsubscribes. */
    listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  }

  interface LumenoService {
    /** The service's REST API (ends in "/v1"). */
    readonly apiBaseUrl: string;
    /** The service's web site. */
    readonly webOrigin: string;
  }

  interface Window {
    __LUMENO_IPC__?: LumenoIpc;
    __LUMENO_DESKTOP__?: boolean;
    __LUMENO_SERVICE__?: LumenoService;
  }
}
