// The access token of this window: memory only, never stored, so each webview
// holds its own and a reload starts from the shared refresh token.

let accessToken = '';

export function getAccessToken(): string {
  return accessToken;
}

/** True while this window holds a session (it may still be refused when next used). */
export function hasAccessToken(): boolean {
  return accessToken !== '';
}

export function setAccessToken(token: string): void {
  accessToken = token;
}

export function clearAccessToken(): void {
  accessToken = '';
}
