// What the sign-in calls send as `deviceName`: the webview's user-agent
// string, left out when the page has none. Sessions list it on the settings screens.

export function deviceNameField(): { deviceName?: string } {
  const agent = typeof navigator === 'undefined' ? '' : navigator.userAgent;
  return agent === '' ? {} : { deviceName: agent };
}
