// The installed API factory: boot puts the desktop-aware client in place once,
// and every getServiceApi call builds a fresh facade over a fresh client.
import { ApiClient } from './client';
import { createServiceApi, type ServiceApi } from './service-api';

type ClientFactory = () => ApiClient;

let factory: ClientFactory | null = null;

export function installApiFactory(next: ClientFactory): void {
  factory = next;
}

export function getServiceApi(): ServiceApi {
  if (factory === null) throw new Error('Lumeno: the API client factory is not installed yet');
  return createServiceApi(factory());
}
