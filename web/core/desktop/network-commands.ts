// The proxy the program's own HTTP uses (the service's API and the photo uploads).
import { invoke } from './bridge';

export type ProxyMode = 'system' | 'none' | 'manual';

export interface ProxySettings {
  mode: ProxyMode;
  /** The manual proxy's address; "" otherwise. */
  url: string;
}

export function proxySettings(): Promise<ProxySettings> {
  return invoke<ProxySettings>('proxy_settings_get', {});
}

/** Kept and applied at once; fails with the reason a manual address is refused. */
export function setProxySettings(settings: ProxySettings): Promise<ProxySettings> {
  return invoke<ProxySettings>('proxy_settings_set', { ...settings });
}
