// The API client as the session wires it: service base URL, desktop transport,
// the in-memory access token, and refresh on 401.
import { ApiClient } from '../api/client';
import { installApiFactory } from '../api/get-service-api';
import { apiBaseUrl } from '../config';
import { getAccessToken } from './access-token';
import { desktopFetch } from './desktop-fetch';
import { refreshSession } from './refresh';

export function createSessionClient(): ApiClient {
  return new ApiClient({
    baseUrl: apiBaseUrl(),
    transport: desktopFetch,
    getToken: getAccessToken,
    onUnauthorized: refreshSession,
  });
}

export function installSessionApiFactory(): void {
  installApiFactory(createSessionClient);
}
